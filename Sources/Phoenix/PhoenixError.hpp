#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Error/Error.hpp"

#include <cstddef>
#include <string>

namespace quoril::Phoenix {

// The error of the Phoenix layer: frames, pushes and channels.
class PhoenixError : public Error {
public:
    enum class Case {
        channelError,              // phx_error while joining
        channelErrorWithResponse,  // a reply whose status is not "ok": topic, event and the reply's response
        channelNotJoined,          // a push on a channel never asked to join: topic
        couldNotDecodeMessage,
        couldNotEncodePush,
        invalidReply,
        leavingChannel,
    };

    static PhoenixError channelError() { return PhoenixError(Case::channelError); }
    static PhoenixError channelErrorWithResponse(std::string topic, std::string event, JSON response);
    static PhoenixError channelNotJoined(std::string topic);
    static PhoenixError couldNotDecodeMessage() { return PhoenixError(Case::couldNotDecodeMessage); }
    static PhoenixError couldNotEncodePush() { return PhoenixError(Case::couldNotEncodePush); }
    static PhoenixError invalidReply() { return PhoenixError(Case::invalidReply); }
    static PhoenixError leavingChannel() { return PhoenixError(Case::leavingChannel); }

    Case phoenixCase() const noexcept { return case_; }
    const std::string& topic() const noexcept { return topic_; }
    const std::string& event() const noexcept { return event_; }
    const JSON& response() const noexcept { return response_; }

    bool operator==(const PhoenixError& other) const noexcept {
        return case_ == other.case_ && topic_ == other.topic_ && event_ == other.event_ &&
               response_ == other.response_;
    }
    std::size_t hash() const noexcept;

private:
    explicit PhoenixError(Case errorCase, std::string topic = {}, std::string event = {}, JSON response = {});

    Case case_;
    std::string topic_;
    std::string event_;
    JSON response_;
};

}  // namespace quoril::Phoenix
