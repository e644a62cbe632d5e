#include "ApplicationStore/State/StateText.hpp"

namespace quoril::ApplicationStore::StateText {

std::string identifiers(const std::vector<Identifier>& values) {
    std::string text = "[";
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) text += ", ";
        text += values[index].base64URLEncodedString();
    }
    return text + "]";
}

std::string optional(const std::optional<Identifier>& value) {
    return value ? value->base64URLEncodedString() : std::string(absent);
}

std::string optional(const std::optional<Models::DayDate>& value) {
    return value ? value->stringValue() : std::string(absent);
}

std::string withPayload(std::string_view name, const std::string& payload) {
    if (payload.empty()) return std::string(name);
    return std::string(name) + "(" + payload + ")";
}

}  // namespace quoril::ApplicationStore::StateText
