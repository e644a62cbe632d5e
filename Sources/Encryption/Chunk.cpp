#include "Encryption/Chunk.hpp"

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

std::string_view stringValue(Chunk::Tag tag) {
    return tag == Chunk::Tag::final ? "final" : "message";
}

}  // namespace quoril::Encryption
