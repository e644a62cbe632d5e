#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quoril {
class JSON;
}

namespace quoril::Encryption {

// One chunk of a secret stream: cipher on the encrypted side, plaintext on the decrypted side.
struct Chunk {
    enum class Tag : std::int64_t { message = 0, final = 1 };

    Data data;
    Tag tag = Tag::message;

    // The coded form: {"data": the bytes in base64url, "tag": the tag's raw value}.
    JSON toJSON() const;
    // Throws Models::DecodingError for anything else, a tag other than 0 or 1 included.
    static Chunk fromJSON(const JSON& json);

    friend bool operator==(const Chunk&, const Chunk&) = default;
};

// 0 is message, 1 is final, anything else no tag.
std::optional<Chunk::Tag> tagFromRawValue(std::int64_t rawValue);
// The fixed-width tag field of the chunk framing: exactly the 7 bytes "message" or "final  ".
std::optional<Chunk::Tag> tagFromBytes(std::span<const std::uint8_t> bytes);
// The bare names "message" and "final".
std::string_view stringValue(Chunk::Tag tag);

}  // namespace quoril::Encryption
