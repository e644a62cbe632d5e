#include "Phoenix/PhoenixError.hpp"

#include <array>
#include <functional>

namespace quoril::Phoenix {
namespace {

constexpr std::array<const char*, 7> caseNames = {
    "channelError",   "channelErrorWithResponse", "channelNotJoined", "couldNotDecodeMessage",
    "couldNotEncodePush", "invalidReply",         "leavingChannel",
};

}  // namespace

PhoenixError::PhoenixError(Case errorCase, std::string topic, std::string event, JSON response)
    : Error("Phoenix.PhoenixError", static_cast<std::int64_t>(errorCase), caseNames[static_cast<std::size_t>(errorCase)]),
      case_(errorCase),
      topic_(std::move(topic)),
      event_(std::move(event)),
      response_(std::move(response)) {}

PhoenixError PhoenixError::channelErrorWithResponse(std::string topic, std::string event, JSON response) {
    return PhoenixError(Case::channelErrorWithResponse, std::move(topic), std::move(event), std::move(response));
}

PhoenixError PhoenixError::channelNotJoined(std::string topic) {
    return PhoenixError(Case::channelNotJoined, std::move(topic));
}

std::size_t PhoenixError::hash() const noexcept {
    std::size_t seed = static_cast<std::size_t>(case_);
    const auto mix = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>()(topic_));
    mix(std::hash<std::string>()(event_));
    mix(response_.hash());
    return seed;
}

}  // namespace quoril::Phoenix
