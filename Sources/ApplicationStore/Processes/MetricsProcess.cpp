#include "ApplicationStore/Processes/MetricsProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Database.hpp"
#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Errors/HTTPError.hpp"
#include "Platform/Async/AsyncCombineLatest.hpp"
#include "Platform/Async/AsyncThrottleSequence.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Map.hpp"


namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("metrics-process");
    return logger;
}

// The body as UTF-8 text without its line breaks (U+000A to U+000D, U+0085, U+2028, U+2029), so that the
// server's answer stays on one log line; empty when the body is not UTF-8.
std::string oneLine(const Data& body) {
    const std::string text(body.begin(), body.end());
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return {};
        std::uint32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return {};
            point = (point << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 2 && point < 0x80) || (length == 3 && point < 0x800) ||
                              (length == 4 && (point < 0x10000 || point > 0x10FFFF));
        if (overlong || (point >= 0xD800 && point <= 0xDFFF)) return {};
        const bool lineBreak = (point >= 0x0A && point <= 0x0D) || point == 0x85 || point == 0x2028 || point == 0x2029;
        if (!lineBreak) result.append(text, i, length);
        i += length;
    }
    return result;
}

}  // namespace

MetricsProcess::MetricsProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<MetricsProcess> MetricsProcess::make(Dependencies dependencies) {
    auto process = std::shared_ptr<MetricsProcess>(new MetricsProcess(std::move(dependencies)));
    std::weak_ptr<const MetricsProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser user) -> Task<void> {
            if (auto self = weak.lock()) {
                self->tasks_->storedTask("metrics", std::nullopt, [weak, user]() -> Task<void> {
                    auto self = weak.lock();
                    if (!self) co_return;
                    auto reporting = self->report(user);
                    co_await std::move(reporting);
                });
            }
            co_return;
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) self->tasks_->cancelAll();
            co_return;
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = false}, process->dependencies_.delay,
                          RunningState::noop()));
    process->state_->follow();
    return process;
}

std::string MetricsProcess::body(const Database::Metrics& counts, const std::string& deviceModel,
                                 const std::string& osVersion) {
    return JSON::dictionary({{"counts", counts.toJSON()}, {"device_model", JSON(deviceModel)}, {"os_version", JSON(osVersion)}})
        .encode();
}

Task<void> MetricsProcess::post(Database::Metrics counts) const {
    const auto url = dependencies_.http.httpAPIBaseURL()
                         .appendingPathComponent("api")
                         .appendingPathComponent("v1")
                         .appendingPathComponent("ma");
    const auto text = body(counts, dependencies_.application.deviceModel(), dependencies_.application.osVersion());
    Net::Request request;
    request.method = "POST";
    request.url = url.absoluteString();
    request.headers = {{"Content-Type", "application/json"}};
    request.body = Data(text.begin(), text.end());
    request.idleTimeout = requestTimeout;
    request.totalTimeout = requestTimeout;
    auto sending = dependencies_.http.dataForRequest(std::move(request));
    auto [data, response] = co_await std::move(sending);
    const std::int64_t statusCode = response.http ? response.http->statusCode : 0;
    if (statusCode == 201) {
        log().debug("post success");
        co_return;
    }
    log().error("post error response",
                {{"statusCode", std::to_string(statusCode), true}, {"error", oneLine(data), true}});
    std::optional<JSON> value;
    try {
        value = JSON::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (...) {
    }
    throw HTTPClient::HTTPClientError::httpError(HTTPClient::HTTPError::make(statusCode).value_or(HTTPClient::HTTPError::unknown()),
                                                 std::move(value), {});
}

Task<void> MetricsProcess::report(Models::CurrentUser user) const {
    if (user.account() && user.account()->isVelmoraEmployee()) co_return;
    auto counted = Database::UsageData::metricsPublisher(*dependencies_.database) |
                   map([](const Database::Metrics& metrics) { return !metrics.isEmpty(); }) |
                   filter([](bool some) { return some; });
    auto reachable = dependencies_.reachability.isConnectedPublisher | filter([](bool connected) { return connected; });
    auto counts = AnyAsyncSequence<bool>(AnyPublisher<bool>(std::move(counted)) | AsyncExtensions::allAsyncValues());
    auto network =
        AnyAsyncSequence<bool>(AnyPublisher<bool, Never>(std::move(reachable)) | AsyncExtensions::allAsyncValues());
    auto combined = AnyAsyncSequence<std::pair<bool, bool>>(combineLatest(std::move(counts), std::move(network)));
    auto triggers = throttle(std::move(combined), throttleInterval, dependencies_.clock);
    auto iterator = triggers.makeAsyncIterator();
    for (;;) {
        auto trigger = co_await iterator.next();
        if (!trigger) co_return;
        TaskBase::checkCancellation();
        const auto metrics = Database::UsageData::getMetrics(*dependencies_.database);
        if (metrics.isEmpty()) continue;
        std::exception_ptr failure;
        try {
            auto posting = post(metrics);
            co_await std::move(posting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            try {
                Database::UsageData::decrementMetrics(metrics, *dependencies_.database);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) log().error("post error", {{"error", errorDescription(failure), true}});
        TaskBase::checkCancellation();
    }
}

}  // namespace quoril::ApplicationStore
