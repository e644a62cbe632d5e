#include "ApplicationStore/Commands/CrashReporting.hpp"

#include "ApplicationStore/Helpers/DeviceChannel.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/WebAddress.hpp"
#include "PhoenixClient/DeviceChannelEvents.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Foundation/URL.hpp"


namespace quoril::ApplicationStore {

namespace {

namespace Events = PhoenixClient::DeviceChannelEvents;

const Logger& log() {
    static const Logger made = Logs::makeLog("crash-report-key");
    return made;
}

bool isHTTPSAddress(const std::string& text) {
    const auto url = URL::fromString(text);
    return url && url->scheme() && isWebScheme(*url->scheme(), false);
}

}  // namespace

CrashReportingClient CrashReportingClient::production() {
    return CrashReportingClient{[](const CrashReportingSettings&) {
        // The key is an address that accepts reports: it is not written to the log.
        log().debug("crash reporting started; crashes are kept as core dumps");
    }};
}

std::shared_ptr<CrashReporting> CrashReporting::shared() {
    static const auto made = std::make_shared<CrashReporting>(CrashReportingClient::production());
    return made;
}

void CrashReporting::start(const std::string& key) {
    if (startedKey_ == key) return;
    startedKey_ = key;
    CrashReportingSettings settings;
    settings.reportAddress = key;
    client_.start(settings);
}

Task<void> requestCrashReportKey(Models::CurrentDevice device, LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                 std::shared_ptr<CrashReporting> reporting) {
    JSON reply;
    std::exception_ptr failure;
    try {
        Task<Phoenix::Channel> joining = joinDeviceChannel(std::move(socket), device.id);
        Phoenix::Channel channel = co_await std::move(joining);
        Task<JSON> asking =
            channel.request(std::string(Events::getCrashReportKey), JSON::dictionary({{"platform", JSON("ios")}}));
        reply = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log().error("could not save crash report key", {logPublic("error", errorDescription(failure))});
        co_return;
    }
    const std::string* key = reply.stringValue(Events::crashReportKeyField);
    if (!key || !isHTTPSAddress(*key)) {
        log().error("no valid crash report key", {logPrivate("reply", reply.encode())});
        co_return;
    }
    try {
        secureStore.setCrashReportKey(*key);
    } catch (...) {
        log().error("could not save crash report key", {logPublic("error", errorDescription(std::current_exception()))});
        co_return;
    }
    const std::string started = *key;
    co_await hopTo(mainExecutor());
    reporting->start(started);
}

namespace Command {

void setUpCrashReporting(LocalEnvironment::SecureStore secureStore, const std::shared_ptr<CrashReporting>& reporting) {
    std::optional<std::string> key;
    try {
        key = secureStore.crashReportKey();
    } catch (...) {
        return;
    }
    if (key) reporting->start(*key);
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
