#include "PhoenixClient/PhoenixClient.hpp"

#include "Phoenix/Conversions.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Phoenix/Push.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace quoril::PhoenixClient {
namespace {

constexpr std::int64_t maximumMessageSize = 67'108'864;

bool hasCode(const std::exception_ptr& error, std::int64_t code) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const Phoenix::PhoenixError& phoenixError) {
        if (phoenixError.phoenixCase() != Phoenix::PhoenixError::Case::channelErrorWithResponse) return false;
        const auto* value = phoenixError.response().find("code");
        return value && value->integerValue() == code;
    } catch (...) {
        return false;
    }
}

// Resolves on the first true of the connection flag, or fails at the time-out.
Task<void> untilConnected(AnyPublisher<bool, Never> isConnected, double timeout, std::shared_ptr<Clock> clock) {
    auto connected = AsyncExtensions::AsyncThrowingFuture<void>::make(timeout, std::move(clock));
    auto subscription = isConnected | sink([connected](bool isOpen) {
                            if (isOpen) connected->resolve();
                        });
    auto waiting = connected->result();
    auto outcome = co_await std::move(waiting);
    subscription.cancel();
    outcome.get();
}

Task<void> untilSignedOut(std::shared_ptr<AsyncExtensions::AsyncThrowingFuture<void>> signal) {
    auto waiting = signal->value();
    co_await std::move(waiting);
}

}  // namespace

std::shared_ptr<PhoenixClient> PhoenixClient::make(MakeSocket makeSocket, std::shared_ptr<Clock> clock) {
    return std::shared_ptr<PhoenixClient>(new PhoenixClient(std::move(makeSocket), std::move(clock)));
}

std::shared_ptr<PhoenixClient> PhoenixClient::production(std::shared_ptr<Clock> clock) {
    auto makeSocket = [clock](std::string url, Identifier deviceID, std::string secret, NonceProducer nonce) {
        auto provider = [url = std::move(url), deviceID = std::move(deviceID), secret = std::move(secret),
                         nonce = std::move(nonce)] { return webSocketURL(url, deviceID, secret, nonce()); };
        return Phoenix::Socket::system(std::move(provider), Phoenix::Message::decode,
                                       [](const Phoenix::Push& push) { return Phoenix::Push::encode(push); },
                                       maximumMessageSize, clock);
    };
    return make(std::move(makeSocket), std::move(clock));
}

std::string PhoenixClient::webSocketURL(const std::string& url, const Identifier& deviceID, const std::string& secret,
                                        const std::string& nonce) {
    return addQueryItems(url, {{"device_id", deviceID.base64URLEncodedString()},
                               {"shared_secret", secret},
                               {"connect_nonce", nonce},
                               {"version", "2"}});
}

void PhoenixClient::signIn(Identifier deviceID, std::string webSocketURL, std::string webSocketSecret,
                           NonceProducer connectNonce) {
    state_.access([&](std::optional<SignedIn>& state) {
        if (state) return;
        state = SignedIn{makeSocket_(std::move(webSocketURL), std::move(deviceID), std::move(webSocketSecret),
                                     std::move(connectNonce)),
                         AsyncExtensions::AsyncThrowingFuture<void>::make()};
    });
}

Task<void> PhoenixClient::signOut() {
    auto signedIn = state_.access([](std::optional<SignedIn>& state) { return std::exchange(state, std::nullopt); });
    if (!signedIn) co_return;
    signedIn->signal->fail(std::make_exception_ptr(CancellationError()));
    auto removing = signedIn->socket.removeAll();
    co_await std::move(removing);
    auto disconnecting = signedIn->socket.disconnect();
    co_await std::move(disconnecting);
}

std::optional<PhoenixClient::SignedIn> PhoenixClient::current() const {
    return state_.access([](const std::optional<SignedIn>& state) { return state; });
}

Phoenix::Socket PhoenixClient::socketOrThrow() const {
    auto signedIn = current();
    if (!signedIn) throw Error();
    return signedIn->socket;
}

Task<void> PhoenixClient::connect() {
    const auto socket = socketOrThrow();
    auto connecting = socket.connect();
    co_await std::move(connecting);
}

Task<void> PhoenixClient::disconnect() {
    const auto signedIn = current();
    if (!signedIn) co_return;
    auto disconnecting = signedIn->socket.disconnect();
    co_await std::move(disconnecting);
}

Task<Phoenix::Channel> PhoenixClient::channel(std::string topic, JSON joinPayload) {
    const auto socket = socketOrThrow();
    auto making = socket.channel(std::move(topic), std::move(joinPayload));
    auto channel = co_await std::move(making);
    co_return channel;
}

Task<void> PhoenixClient::remove(std::string topic) {
    const auto signedIn = current();
    if (!signedIn) co_return;
    auto removing = signedIn->socket.remove(std::move(topic));
    co_await std::move(removing);
}

Task<void> PhoenixClient::send(std::string topic, Phoenix::Event event, JSON payload) {
    const auto socket = socketOrThrow();
    auto sending = socket.send(std::move(topic), std::move(event), std::move(payload));
    co_await std::move(sending);
}

Task<Phoenix::Message> PhoenixClient::request(std::string topic, Phoenix::Event event, JSON payload) {
    const auto socket = socketOrThrow();
    auto requesting = socket.request(std::move(topic), std::move(event), std::move(payload));
    auto reply = co_await std::move(requesting);
    co_return reply;
}

Task<AsyncStream<Phoenix::Message>> PhoenixClient::messages() {
    const auto socket = socketOrThrow();
    auto making = socket.messages();
    auto stream = co_await std::move(making);
    co_return stream;
}

Task<AnyPublisher<bool, Never>> PhoenixClient::isConnectedPublisher() {
    const auto socket = socketOrThrow();
    auto making = socket.isConnected();
    auto publisher = co_await std::move(making);
    co_return publisher;
}

Task<void> PhoenixClient::isConnected(double timeout) {
    const auto signedIn = current();
    if (!signedIn) throw Error();
    auto making = signedIn->socket.isConnected();
    auto publisher = co_await std::move(making);
    auto racing = race(untilConnected(std::move(publisher), timeout, clock_), untilSignedOut(signedIn->signal));
    co_await std::move(racing);
}

bool isForbiddenError(const std::exception_ptr& error) noexcept {
    return hasCode(error, 403);
}
bool isNotFoundError(const std::exception_ptr& error) noexcept {
    return hasCode(error, 404);
}
bool isConflictError(const std::exception_ptr& error) noexcept {
    return hasCode(error, 409);
}
bool isGoneError(const std::exception_ptr& error) noexcept {
    return hasCode(error, 410);
}
bool isIncorrectGenerationError(const std::exception_ptr& error) noexcept {
    return hasCode(error, 422);
}
bool isDuplicateError(const std::exception_ptr& error) noexcept {
    return hasCode(error, 1000);
}

std::string addQueryItems(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items) {
    return Phoenix::appendingQueryItems(url, items);
}

std::optional<std::string> valueForQuery(const std::string& url, const std::string& name) {
    auto parsed = boost::urls::parse_uri_reference(url);
    if (!parsed || !parsed->has_query()) return std::nullopt;
    for (const auto& param : parsed->params()) {
        if (param.key != name) continue;
        if (!param.has_value) return std::nullopt;
        return param.value;
    }
    return std::nullopt;
}

std::vector<std::string> pathComponents(const std::string& url) {
    std::vector<std::string> components;
    auto parsed = boost::urls::parse_uri_reference(url);
    if (!parsed) return components;
    for (const auto& segment : parsed->segments()) {
        if (!segment.empty()) components.push_back(segment);
    }
    return components;
}

}  // namespace quoril::PhoenixClient
