#include "Base64URL/Base64URL.hpp"

#include <array>

namespace quoril {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t invalid = 0xFF;

// Both the URL-safe and the standard characters for 62 and 63 decode; "=" is handled before the table.
constexpr std::array<std::uint8_t, 256> decodingTable = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(invalid);
    for (std::uint8_t value = 0; value < 64; ++value) table[static_cast<std::uint8_t>(alphabet[value])] = value;
    table['+'] = 62;
    table['/'] = 63;
    return table;
}();

std::size_t encodedLength(std::size_t byteCount) {
    return (byteCount * 8 + 5) / 6;
}

template <typename Output>
void encode(std::span<const std::uint8_t> data, Output* out) {
    const std::uint8_t* in = data.data();
    std::size_t fullGroups = data.size() / 3;
    for (std::size_t group = 0; group < fullGroups; ++group, in += 3, out += 4) {
        std::uint32_t bits = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
        out[0] = alphabet[bits >> 18];
        out[1] = alphabet[(bits >> 12) & 63];
        out[2] = alphabet[(bits >> 6) & 63];
        out[3] = alphabet[bits & 63];
    }
    switch (data.size() % 3) {
        case 1: {
            std::uint32_t bits = std::uint32_t(in[0]) << 16;
            out[0] = alphabet[bits >> 18];
            out[1] = alphabet[(bits >> 12) & 63];
            break;
        }
        case 2: {
            std::uint32_t bits = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8);
            out[0] = alphabet[bits >> 18];
            out[1] = alphabet[(bits >> 12) & 63];
            out[2] = alphabet[(bits >> 6) & 63];
            break;
        }
    }
}

std::optional<Data> decode(const std::uint8_t* text, std::size_t length) {
    // Reads as standard base64 after completing the padding to a multiple of four: at most two "=" in
    // all, and only at the end.
    std::size_t trailingPadding = 0;
    while (trailingPadding < length && text[length - 1 - trailingPadding] == '=') ++trailingPadding;
    std::size_t addedPadding = (4 - length % 4) % 4;
    if (trailingPadding + addedPadding > 2) return std::nullopt;
    std::size_t characters = length - trailingPadding;
    std::size_t fullGroups = characters / 4;
    std::size_t rest = characters % 4;  // 0, 2 or 3 here
    Data bytes(fullGroups * 3 + (rest == 0 ? 0 : rest - 1));

    const std::uint8_t* in = text;
    std::uint8_t* out = bytes.data();
    for (std::size_t group = 0; group < fullGroups; ++group, in += 4, out += 3) {
        std::uint8_t a = decodingTable[in[0]], b = decodingTable[in[1]], c = decodingTable[in[2]],
                     d = decodingTable[in[3]];
        if ((a | b | c | d) & 0x80) return std::nullopt;
        std::uint32_t bits = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        out[0] = static_cast<std::uint8_t>(bits >> 16);
        out[1] = static_cast<std::uint8_t>(bits >> 8);
        out[2] = static_cast<std::uint8_t>(bits);
    }
    if (rest != 0) {
        std::uint8_t a = decodingTable[in[0]], b = decodingTable[in[1]];
        std::uint8_t c = rest == 3 ? decodingTable[in[2]] : 0;
        if ((a | b | c) & 0x80) return std::nullopt;
        std::uint32_t bits = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
        out[0] = static_cast<std::uint8_t>(bits >> 16);
        if (rest == 3) out[1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return bytes;
}

}  // namespace

std::string base64URLEncodedString(std::span<const std::uint8_t> data) {
    std::string text(encodedLength(data.size()), '\0');
    encode(data, text.data());
    return text;
}

Data base64URLEncodedData(std::span<const std::uint8_t> data) {
    Data text(encodedLength(data.size()));
    encode(data, text.data());
    return text;
}

std::optional<Data> base64URLDecoded(std::string_view text) {
    return decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::optional<Data> base64URLDecoded(std::span<const std::uint8_t> text) {
    return decode(text.data(), text.size());
}

}  // namespace quoril
