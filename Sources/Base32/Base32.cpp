#include "Base32/Base32.hpp"

#include <array>

namespace quoril::Base32 {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::uint8_t notInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(notInAlphabet);
    for (std::uint8_t value = 0; value < 32; ++value) {
        char character = alphabet[value];
        table[static_cast<std::uint8_t>(character)] = value;
        if (character >= 'A' && character <= 'Z') table[static_cast<std::uint8_t>(character - 'A' + 'a')] = value;
    }
    return table;
}();

const char* errorCaseName(Error::Case errorCase) {
    switch (errorCase) {
        case Error::Case::incompleteBlock: return "incompleteBlock";
        case Error::Case::nonAlphabetCharacter: return "nonAlphabetCharacter";
        case Error::Case::strayBits: return "strayBits";
    }
    return "unknown";
}

// Bytes of a final group of r characters, and how many low bits of its last character belong to no byte.
struct FinalGroup {
    std::size_t bytes;
    unsigned unusedBits;
};

bool finalGroup(std::size_t characters, FinalGroup& group) {
    switch (characters) {
        case 0: group = {0, 0}; return true;
        case 2: group = {1, 2}; return true;
        case 4: group = {2, 4}; return true;
        case 5: group = {3, 1}; return true;
        case 7: group = {4, 3}; return true;
        default: return false;
    }
}

}  // namespace

Error::Error(Case errorCase)
    : quoril::Error("Base32.Error", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase)),
      errorCase_(errorCase) {}

std::string encode(std::span<const std::uint8_t> data) {
    std::size_t groups = (data.size() + 4) / 5;
    std::string text(groups * 8, '=');
    for (std::size_t group = 0; group < groups; ++group) {
        std::size_t start = group * 5;
        std::size_t count = std::min<std::size_t>(5, data.size() - start);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 5; ++i) bits = bits << 8 | (i < count ? data[start + i] : 0);
        std::size_t characters = (count * 8 + 4) / 5;
        for (std::size_t i = 0; i < characters; ++i) text[group * 8 + i] = alphabet[(bits >> (35 - 5 * i)) & 31];
    }
    return text;
}

Data decode(std::string_view text) {
    for (char character : text)
        if (static_cast<unsigned char>(character) >= 0x80) throw Error(Error::Case::nonAlphabetCharacter);
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);

    FinalGroup last;
    if (!finalGroup(text.size() % 8, last)) throw Error(Error::Case::incompleteBlock);
    std::size_t fullGroups = text.size() / 8;
    Data bytes(fullGroups * 5 + last.bytes);

    auto decodeGroup = [&](std::size_t group, std::size_t characters, std::size_t byteCount, unsigned unusedBits) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < characters; ++i) {
            std::uint8_t value = values[static_cast<std::uint8_t>(text[group * 8 + i])];
            if (value == notInAlphabet) throw Error(Error::Case::nonAlphabetCharacter);
            bits = bits << 5 | value;
        }
        if (bits & ((1u << unusedBits) - 1)) throw Error(Error::Case::strayBits);
        bits >>= unusedBits;
        for (std::size_t i = 0; i < byteCount; ++i)
            bytes[group * 5 + i] = static_cast<std::uint8_t>(bits >> (8 * (byteCount - 1 - i)));
    };
    for (std::size_t group = 0; group < fullGroups; ++group) decodeGroup(group, 8, 5, 0);
    if (last.bytes != 0) decodeGroup(fullGroups, text.size() % 8, last.bytes, last.unusedBits);
    return bytes;
}

}  // namespace quoril::Base32
