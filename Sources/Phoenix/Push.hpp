#pragma once

#include "JSON/JSON.hpp"
#include "Phoenix/Event.hpp"
#include "Phoenix/Ref.hpp"
#include "Platform/Async/Clock.hpp"
#include "Synchronized/Locked.hpp"
#include "WebSocket/WebSocketMessage.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quoril::Phoenix {

// One outgoing frame on its way to the server, with its absolute deadline. The socket stamps its refs
// just before writing it. Pushes are compared by identity.
class Push {
public:
    struct Refs {
        std::optional<Ref> joinRef;
        std::optional<Ref> ref;
    };

    static std::shared_ptr<Push> make(std::string topic, Event event, JSON payload, Clock::Instant timeout) {
        return std::shared_ptr<Push>(new Push(std::move(topic), std::move(event), std::move(payload), timeout));
    }
    Push(const Push&) = delete;
    Push& operator=(const Push&) = delete;

    const std::string& topic() const noexcept { return topic_; }
    const Event& event() const noexcept { return event_; }
    const JSON& payload() const noexcept { return payload_; }
    Clock::Instant timeout() const noexcept { return timeout_; }
    bool isJoin() const { return event_.stringValue() == "phx_join"; }

    std::optional<Ref> joinRef() const;
    std::optional<Ref> ref() const;
    Refs refs() const;
    void setRef(Ref ref, std::optional<Ref> joinRef);

    // [topic, event, joinRef, ref] for logs; an absent ref is "nil".
    std::string description() const;

    // The frame as a text message: [join_ref|null, ref, topic, event, payload|null], compact with sorted
    // keys. Throws PhoenixError(couldNotEncodePush) for a push without a ref.
    static WebSocket::WebSocketMessage encode(const Push& push);

private:
    Push(std::string topic, Event event, JSON payload, Clock::Instant timeout)
        : topic_(std::move(topic)), event_(std::move(event)), payload_(std::move(payload)), timeout_(timeout) {}

    const std::string topic_;
    const Event event_;
    const JSON payload_;
    const Clock::Instant timeout_;
    Locked<Refs> refs_{Refs{}};
};

}  // namespace quoril::Phoenix
