#include "Phoenix/Push.hpp"

#include "Phoenix/PhoenixError.hpp"

namespace quoril::Phoenix {
namespace {

std::string refText(const std::optional<Ref>& ref) {
    return ref ? ref->description() : "nil";
}

JSON refJSON(const std::optional<Ref>& ref) {
    return ref ? JSON(ref->rawValue) : JSON();
}

}  // namespace

std::optional<Ref> Push::joinRef() const {
    return refs_.access([](const Refs& refs) { return refs.joinRef; });
}

std::optional<Ref> Push::ref() const {
    return refs_.access([](const Refs& refs) { return refs.ref; });
}

Push::Refs Push::refs() const {
    return refs_.access([](const Refs& refs) { return refs; });
}

void Push::setRef(Ref ref, std::optional<Ref> joinRef) {
    refs_.access([&](Refs& refs) {
        refs.ref = ref;
        refs.joinRef = joinRef;
    });
}

std::string Push::description() const {
    const auto current = refs();
    return "[" + topic_ + ", " + event_.description() + ", " + refText(current.joinRef) + ", " +
           refText(current.ref) + "]";
}

WebSocket::WebSocketMessage Push::encode(const Push& push) {
    const auto refs = push.refs();
    if (!refs.ref) throw PhoenixError::couldNotEncodePush();
    auto frame = JSON::array({
        refJSON(refs.joinRef),
        refJSON(refs.ref),
        JSON(push.topic_),
        JSON(push.event_.stringValue()),
        push.payload_.isObject() ? push.payload_ : JSON(),
    });
    return WebSocket::WebSocketMessage::text(frame.encode());
}

}  // namespace quoril::Phoenix
