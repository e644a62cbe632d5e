#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quoril::Phoenix {

// What a frame is about: one of the protocol's six events or an application event. Events are equal when
// their wire strings are, so a custom "phx_join" equals join.
class Event {
public:
    enum class Kind { join, leave, close, reply, error, heartbeat, custom };

    // The six wire strings, compared exactly, give their fixed events; every other string is custom.
    Event(std::string_view wireString);
    Event(const char* wireString) : Event(std::string_view(wireString)) {}
    Event(const std::string& wireString) : Event(std::string_view(wireString)) {}
    explicit Event(Kind kind);

    static Event join() { return Event(Kind::join); }
    static Event leave() { return Event(Kind::leave); }
    static Event close() { return Event(Kind::close); }
    static Event reply() { return Event(Kind::reply); }
    static Event error() { return Event(Kind::error); }
    static Event heartbeat() { return Event(Kind::heartbeat); }
    // An application event carried as is, even when it spells a reserved name.
    static Event custom(std::string name);

    Kind kind() const noexcept { return kind_; }
    std::string_view stringValue() const noexcept;
    // For logs: the case name, or custom("name").
    std::string description() const;

    friend bool operator==(const Event& left, const Event& right) noexcept {
        return left.stringValue() == right.stringValue();
    }

private:
    Kind kind_ = Kind::custom;
    std::string custom_;
};

}  // namespace quoril::Phoenix

template <>
struct std::hash<quoril::Phoenix::Event> {
    std::size_t operator()(const quoril::Phoenix::Event& event) const noexcept {
        return std::hash<std::string_view>()(event.stringValue());
    }
};
