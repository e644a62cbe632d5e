#include "Models/Coding/WireWriter.hpp"

#include "Models/Coding/JSONCoders.hpp"

namespace quoril::Models {

WireWriter& WireWriter::put(std::string_view key, JSON value) {
    members_.emplace_back(std::string(key), std::move(value));
    return *this;
}

WireWriter& WireWriter::put(std::string_view key, const Identifier& identifier) {
    return put(key, toJSON(identifier));
}

WireWriter& WireWriter::put(std::string_view key, Date date) {
    return put(key, toJSON(date));
}

WireWriter& WireWriter::put(std::string_view key, const Data& bytes) {
    return put(key, toJSON(std::span<const std::uint8_t>(bytes)));
}

JSON WireWriter::json() && {
    return JSON::dictionary(JSON::Dictionary(std::move(members_)));
}

}  // namespace quoril::Models
