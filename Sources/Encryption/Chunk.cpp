#include "Encryption/Chunk.hpp"

#include "JSON/JSON.hpp"
#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONReader.hpp"

#include <string>

namespace quoril::Encryption {

std::optional<Chunk::Tag> tagFromRawValue(std::int64_t rawValue) {
    if (rawValue == 0) return Chunk::Tag::message;
    if (rawValue == 1) return Chunk::Tag::final;
    return std::nullopt;
}

std::optional<Chunk::Tag> tagFromBytes(std::span<const std::uint8_t> bytes) {
    // Both forms are ASCII, so comparing bytes is comparing the UTF-8 text: anything else is no tag.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text == "message") return Chunk::Tag::message;
    if (text == "final  ") return Chunk::Tag::final;
    return std::nullopt;
}

JSON Chunk::toJSON() const {
    return JSON::dictionary({{"data", Models::toJSON(data)}, {"tag", static_cast<std::int64_t>(tag)}});
}

Chunk Chunk::fromJSON(const JSON& json) {
    const Models::JSONReader reader(json);
    Data data = reader.decode<Data>("data");
    const auto rawValue = reader.decode<std::int64_t>("tag");
    const auto tag = tagFromRawValue(rawValue);
    if (!tag) {
        throw Models::DecodingError(Models::DecodingError::Case::dataCorrupted, {"tag"},
                                    "Cannot initialize Tag from invalid Int value " + std::to_string(rawValue));
    }
    return Chunk{std::move(data), *tag};
}

std::string_view stringValue(Chunk::Tag tag) {
    return tag == Chunk::Tag::final ? "final" : "message";
}

}  // namespace quoril::Encryption
