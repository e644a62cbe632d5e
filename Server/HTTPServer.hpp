#pragma once

#include "Server/UploadRecords.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {

class ActivityLogs;
class DeviceRegistry;
class DevelopmentIntegrations;

// One port for the HTTP API and the realtime socket. The I/O threads run until stop().
class HTTPServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        unsigned short port = 0;  // 0 picks a free port
        std::size_t threads = 2;
        std::size_t maximumBodySize = 1 << 20;
        std::size_t maximumMessageSize = 4 << 20;  // inbound socket messages
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
        // A socket stops reading while more than this waits to be sent to it: a client that sends but
        // never reads cannot grow the server.
        std::size_t maximumQueuedBytes = 1 << 20;
        // A write (or closing handshake) to a socket that makes no progress for this long cuts the socket.
        std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
        // The first pause of the accept loop when the process is out of descriptors; it doubles up to 1 s.
        std::chrono::milliseconds acceptBackoff = std::chrono::milliseconds(50);
        // PEM files; when given, the port speaks TLS only (https and wss).
        struct TLS {
            std::filesystem::path certificateChainFile;
            std::filesystem::path privateKeyFile;
        };
        std::optional<TLS> tls;
        // Where attachment content is kept; empty serves no binary transfers.
        std::filesystem::path binaryDirectory;
        // Stores an upload's record frames (see UploadRecordsApplier), on the storage thread in one transaction,
        // before the content that needs them; without it they are only checked.
        UploadRecordsApplier applyUploadRecords;
        // Records on the storage thread that an upload's content is complete, before the upload is acknowledged.
        UploadCompletion completeUpload;
        // Lets a device fetch content another device uploaded; without it only the uploading device may.
        DownloadAccess downloadAccess;
        // Serves the product site's integration refresh for development; none answers 404 there.
        std::shared_ptr<DevelopmentIntegrations> developmentIntegrations;
        // Development: serves GET /models/<model>.zip from this directory; empty serves none.
        std::filesystem::path modelArchiveDirectory;
    };

    // Without activity logs the socket serves the device's own topic only. Both outlive the server.
    HTTPServer(Options options, DeviceRegistry& registry, ActivityLogs* logs = nullptr);
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Binds and starts the I/O threads; throws when the address cannot be bound or a TLS file cannot be used.
    void start();
    // Stops accepting, closes every connection and joins the threads. Safe to call twice.
    void stop();
    // Blocks until stop() is called from another thread or a signal handler's thread.
    void wait();
    unsigned short port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quoril::Server
