#pragma once

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Phoenix/Channel.hpp"
#include "Phoenix/Message.hpp"
#include "Phoenix/Socket.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Error/Error.hpp"
#include "Synchronized/Locked.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::PhoenixClient {

// The realtime channel of the signed-in device: at most one socket, made at sign-in and dropped at
// sign-out; every channel operation goes to it, and those that need it fail with Error(signedOut) while
// signed out. The settings (websocket URL and shared secret) are passed in by the caller at sign-in.
class PhoenixClient {
public:
    class Error : public quoril::Error {
    public:
        enum class Case { signedOut };
        Error() : quoril::Error("PhoenixClient.Error", 0, "signedOut") {}
        bool operator==(const Error&) const noexcept { return true; }
    };

    using NonceProducer = std::function<std::string()>;
    using MakeSocket = std::function<Phoenix::Socket(std::string webSocketURL, Identifier deviceID,
                                                     std::string webSocketSecret, NonceProducer connectNonce)>;

    static std::shared_ptr<PhoenixClient> make(MakeSocket makeSocket, std::shared_ptr<Clock> clock = Clock::continuous());
    // Sockets made with Socket::system, frames coded by Message::decode and Push::encode, 64 MiB messages.
    static std::shared_ptr<PhoenixClient> production(std::shared_ptr<Clock> clock = Clock::continuous());

    // Makes the socket; does not connect. Ignored while signed in.
    void signIn(Identifier deviceID, std::string webSocketURL, std::string webSocketSecret, NonceProducer connectNonce);
    // Ends every isConnected wait, removes every channel and disconnects.
    Task<void> signOut();
    Task<void> connect();
    Task<void> disconnect();
    Task<Phoenix::Channel> channel(std::string topic, JSON joinPayload);
    Task<void> remove(std::string topic);
    Task<void> send(std::string topic, Phoenix::Event event, JSON payload);
    Task<Phoenix::Message> request(std::string topic, Phoenix::Event event, JSON payload);
    Task<AsyncStream<Phoenix::Message>> messages();
    // Returns once connected; TimeoutError after `timeout` seconds, CancellationError on sign-out.
    Task<void> isConnected(double timeout);
    Task<AnyPublisher<bool, Never>> isConnectedPublisher();

    // The URL of a connection: the setting's URL with device_id, shared_secret, a fresh connect_nonce and
    // version=2 appended. It carries secrets: never log it.
    static std::string webSocketURL(const std::string& url, const Identifier& deviceID, const std::string& secret,
                                    const std::string& nonce);

private:
    struct SignedIn {
        Phoenix::Socket socket;
        std::shared_ptr<AsyncExtensions::AsyncThrowingFuture<void>> signal;
    };

    PhoenixClient(MakeSocket makeSocket, std::shared_ptr<Clock> clock)
        : makeSocket_(std::move(makeSocket)), clock_(std::move(clock)) {}
    std::optional<SignedIn> current() const;
    Phoenix::Socket socketOrThrow() const;

    const MakeSocket makeSocket_;
    const std::shared_ptr<Clock> clock_;
    Locked<std::optional<SignedIn>> state_{std::nullopt};
};

// Error tests on a channel's refusal: true only for a PhoenixError(channelErrorWithResponse) whose
// response has a numeric "code" of 403, 404, 409, 410, 422 or 1000.
bool isForbiddenError(const std::exception_ptr& error) noexcept;
bool isNotFoundError(const std::exception_ptr& error) noexcept;
bool isConflictError(const std::exception_ptr& error) noexcept;
bool isGoneError(const std::exception_ptr& error) noexcept;
bool isIncorrectGenerationError(const std::exception_ptr& error) noexcept;
bool isDuplicateError(const std::exception_ptr& error) noexcept;

// URL helpers. addQueryItems appends form-encoded items after the existing ones.
std::string addQueryItems(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items);
// The value of the first query item of that name; absent without one or without a value.
std::optional<std::string> valueForQuery(const std::string& url, const std::string& name);
// The path's components without the "/" separators.
std::vector<std::string> pathComponents(const std::string& url);

}  // namespace quoril::PhoenixClient
