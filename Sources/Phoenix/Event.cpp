#include "Phoenix/Event.hpp"

#include <array>

namespace quoril::Phoenix {
namespace {

struct Name {
    std::string_view wire;
    std::string_view caseName;
};

constexpr std::array<Name, 6> names = {{
    {"phx_join", "join"},
    {"phx_leave", "leave"},
    {"phx_close", "close"},
    {"phx_reply", "reply"},
    {"phx_error", "error"},
    {"heartbeat", "heartbeat"},
}};

}  // namespace

Event::Event(std::string_view wireString) {
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index].wire == wireString) {
            kind_ = static_cast<Kind>(index);
            return;
        }
    }
    custom_ = std::string(wireString);
}

Event::Event(Kind kind) : kind_(kind) {}

Event Event::custom(std::string name) {
    Event event(Kind::custom);
    event.custom_ = std::move(name);
    return event;
}

std::string_view Event::stringValue() const noexcept {
    if (kind_ == Kind::custom) return custom_;
    return names[static_cast<std::size_t>(kind_)].wire;
}

std::string Event::description() const {
    if (kind_ == Kind::custom) return "custom(\"" + custom_ + "\")";
    return std::string(names[static_cast<std::size_t>(kind_)].caseName);
}

}  // namespace quoril::Phoenix
