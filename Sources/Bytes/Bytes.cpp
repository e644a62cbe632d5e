#include "Bytes/Bytes.hpp"

#include "Platform/Foundation/SecureRandom.hpp"

#include <array>
#include <string_view>

namespace quoril {
namespace {

constexpr char digits[] = "0123456789abcdef";
constexpr std::uint8_t notHex = 0xFF;

constexpr std::array<std::uint8_t, 256> hexValues = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(notHex);
    for (int value = 0; value < 16; ++value) table[static_cast<std::uint8_t>(digits[value])] = value;
    for (int value = 10; value < 16; ++value) table['A' + value - 10] = value;
    return table;
}();

}  // namespace

Bytes::DecodingError::DecodingError(Case errorCase, std::string text)
    : Error("Bytes.DecodingError", static_cast<std::int64_t>(errorCase), "cannotDecodeHex"),
      errorCase_(errorCase),
      text_(std::move(text)) {}

std::string hexEncodedString(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.size() * 2, '\0');
    char* out = text.data();
    for (std::uint8_t byte : bytes) {
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 15];
    }
    return text;
}

std::string Bytes::hexEncodedString() const {
    return quoril::hexEncodedString(rawValue_);
}

Bytes Bytes::fromHexEncoded(std::string_view text) {
    auto fail = [&] { return DecodingError(DecodingError::Case::cannotDecodeHex, std::string(text)); };
    if (text.size() % 2 != 0) throw fail();
    std::vector<std::uint8_t> bytes(text.size() / 2);
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t i = 0; i < bytes.size(); ++i, in += 2) {
        std::uint8_t high = hexValues[in[0]], low = hexValues[in[1]];
        if ((high | low) > 15) throw fail();
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return Bytes(std::move(bytes));
}

Bytes Bytes::random(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    fillWithSecureRandomBytes(bytes);
    return Bytes(std::move(bytes));
}

}  // namespace quoril

std::size_t std::hash<quoril::Bytes>::operator()(const quoril::Bytes& bytes) const noexcept {
    const auto& raw = bytes.rawValue();
    std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
    return std::hash<std::string_view>()(view);
}
