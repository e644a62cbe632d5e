#include "Platform/Log/Logger.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DescriptorLimit.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/ItemEvents.hpp"
#include "Server/SQLiteItemStorage.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/DevelopmentIntegrations.hpp"
#include "Server/DeviceChannelEvents.hpp"
#include "Server/IdentityTokens.hpp"
#include "Server/SignInEvents.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Server/TimelineLinks.hpp"
#include "Server/ServerOptions.hpp"
#include "Server/UploadRecords.hpp"

#include <atomic>
#include <csignal>
#include <iostream>
#include <span>

using namespace quoril::Server;

int main(int argc, char** argv) {
    ServerOptions options;
    try {
        options = ServerOptions::parse(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    } catch (const std::exception& error) {
        std::cerr << "quoril-server: " << error.what() << "\n\n" << ServerOptions::usage();
        return 2;
    }
    if (options.showHelp) {
        std::cout << ServerOptions::usage();
        return 0;
    }

    // Signals are taken by a waiting thread, so no handler runs on an I/O thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Every socket costs a descriptor: serve as many as the system allows.
    raiseDescriptorLimit();

    try {
        std::string secret = readSharedSecret(options.sharedSecretFile);
        std::filesystem::create_directories(options.dataDirectory);
        std::filesystem::permissions(options.dataDirectory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        SQLiteServerStorage storage((options.dataDirectory / "server.db").string());
        DeviceRegistry registry(storage, {secret, options.nonceWindow, 600, {}});
        SQLiteSyncStorage logStorage(storage);
        auto now = [] {
            return std::chrono::time_point_cast<quoril::Date::duration>(std::chrono::system_clock::now());
        };
        SQLiteItemStorage itemStorage(storage);
        ItemEvents items(logStorage, itemStorage, now);
        ActivityLogs logs(storage, logStorage, now, &items);
        std::optional<IdentityTokens> identityTokens;
        SignInEvents::Options signInOptions;
        if (options.developmentEmailOutbox) {
            signInOptions.emailOutbox = options.dataDirectory / "email-outbox";
            std::cout << "development switch on: e-mail codes go to " << signInOptions.emailOutbox.string() << std::endl;
        }
        if (options.developmentIdentityTokens) {
            signInOptions.identityTokens = &identityTokens.emplace();
            std::cout << "development switch on: identity tokens of the built-in issuer are trusted" << std::endl;
        }
        SQLiteSpaceStorage spaceStorage(storage);
        signInOptions.spaces = &spaceStorage;
        SignInEvents signIn(storage, logStorage, logs, signInOptions);
        logs.addEvents([&signIn](const std::string& device, const std::string& topic, const std::string& event,
                                 const quoril::JSON& payload) { return signIn.handle(device, topic, event, payload); });
        DeviceChannelEvents::Options deviceOptions;
        deviceOptions.crashReportKey = options.crashReportKey;
        // The port is known once the server has started; the storage thread reads it.
        std::atomic<unsigned short> servedPort{0};
        deviceOptions.publicBaseURL = [&servedPort, tls = !options.tlsCertificateFile.empty()] {
            return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(servedPort.load());
        };
        if (!options.developmentModelArchives.empty()) {
            deviceOptions.modelArchiveDirectory = options.developmentModelArchives;
            std::cout << "development switch on: model archives are served from "
                      << options.developmentModelArchives.string() << std::endl;
        }
        DeviceChannelEvents deviceEvents(storage, deviceOptions);
        logs.addEvents([&deviceEvents](const std::string& device, const std::string& topic, const std::string& event,
                                       const quoril::JSON& payload) {
            return deviceEvents.handle(device, topic, event, payload);
        });
        SpaceEvents spaceEvents(storage, logStorage, spaceStorage, now);
        logs.setSpaceEvents(&spaceEvents);
        TimelineLinks timelineLinks(storage, logStorage, spaceStorage, spaceEvents, now);
        logs.setTimelineLinks(&timelineLinks);
        HTTPServer::Options serverOptions;
        serverOptions.port = options.port;
        serverOptions.binaryDirectory = options.dataDirectory / "blobs";
        // An upload's records go through the channel's own events, in the upload's transaction.
        serverOptions.applyUploadRecords = activityLogsApplier(logs);
        serverOptions.completeUpload = itemEventsCompletion(items);
        serverOptions.downloadAccess = itemEventsAccess(items);
        if (options.developmentIntegrations) {
            serverOptions.developmentIntegrations = std::make_shared<DevelopmentIntegrations>();
        }
        if (!options.tlsCertificateFile.empty()) {
            serverOptions.tls = HTTPServer::Options::TLS{options.tlsCertificateFile, options.tlsKeyFile};
        }
        serverOptions.modelArchiveDirectory = options.developmentModelArchives;
        HTTPServer server(serverOptions, registry, &logs);
        server.start();
        servedPort.store(server.port());
        std::cout << "quoril-server listening on 127.0.0.1:" << server.port() << (serverOptions.tls ? " (TLS)" : "")
                  << std::endl;
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "quoril-server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
