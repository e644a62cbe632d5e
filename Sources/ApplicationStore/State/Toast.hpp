#pragma once

#include "Identifier/Identifier.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace quoril::ApplicationStore {

namespace VoiceRecording {
class Target;
}

// A non-modal banner. Its priority decides whether it replaces the toast on screen or waits behind it.
struct Toast {
    class Kind {
    public:
        struct Error {
            friend bool operator==(const Error&, const Error&) = default;
        };
        struct ConnectivityStatus {
            bool isConnected = false;
            friend bool operator==(const ConnectivityStatus&, const ConnectivityStatus&) = default;
        };
        struct ConfirmationMessage {
            friend bool operator==(const ConfirmationMessage&, const ConfirmationMessage&) = default;
        };
        struct Recording {
            friend bool operator==(const Recording&, const Recording&) = default;
        };
        using Value = std::variant<Error, ConnectivityStatus, ConfirmationMessage, Recording>;

        Kind(Error value) : value_(value) {}
        Kind(ConnectivityStatus value) : value_(value) {}
        Kind(ConfirmationMessage value) : value_(value) {}
        Kind(Recording value) : value_(value) {}

        const Value& value() const noexcept { return value_; }
        bool isRecording() const noexcept { return std::holds_alternative<Recording>(value_); }
        // The presenter may dismiss every toast by itself except a running recording's.
        bool supportsAutomaticDismissal() const noexcept { return !isRecording(); }

        friend bool operator==(const Kind&, const Kind&) = default;
        std::size_t hash() const noexcept;

    private:
        Value value_;
    };

    static constexpr std::int64_t recordingPriority = std::numeric_limits<std::int64_t>::max();

    Identifier id;
    Kind kind;
    std::int64_t priority = 0;
    std::string title;
    std::optional<std::string> message;

    Toast(Identifier id, Kind kind, std::int64_t priority, std::string title, std::optional<std::string> message);
    // A confirmation with that title.
    explicit Toast(std::string message);
    // The error's user-readable title and message (the generic error's when it has neither) and its priority.
    explicit Toast(const std::exception_ptr& error);

    static Toast reachability(bool isConnected);
    static Toast recording(const VoiceRecording::Target& target);
    // The recording toast of a voice note.
    static Toast recording();

    // The title.
    const std::string& description() const noexcept { return title; }

    friend bool operator==(const Toast&, const Toast&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::ApplicationStore
