#pragma once

#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

// A raw byte string (an account key, for one) with lower-case hex text and secure random generation.
class Bytes {
public:
    // A text that is not hexadecimal; it carries the whole rejected text.
    class DecodingError : public Error {
    public:
        enum class Case { cannotDecodeHex };

        DecodingError(Case errorCase, std::string text);
        Case errorCase() const noexcept { return errorCase_; }
        const std::string& text() const noexcept { return text_; }

    private:
        Case errorCase_;
        std::string text_;
    };

    Bytes() = default;
    explicit Bytes(std::vector<std::uint8_t> rawValue) : rawValue_(std::move(rawValue)) {}
    // Either case; throws DecodingError for an odd length or any character that is not an ASCII hex digit.
    static Bytes fromHexEncoded(std::string_view text);
    // `size` bytes from the secure random source (see SecureRandom.hpp).
    static Bytes random(std::size_t size);

    const std::vector<std::uint8_t>& rawValue() const noexcept { return rawValue_; }
    std::span<const std::uint8_t> span() const noexcept { return rawValue_; }

    // Two lower-case hex digits per byte, no separator or prefix.
    std::string hexEncodedString() const;
    std::string description() const { return hexEncodedString(); }

    bool operator==(const Bytes&) const = default;

private:
    std::vector<std::uint8_t> rawValue_;
};

// Lower-case hex text of any bytes (what Bytes::hexEncodedString writes).
std::string hexEncodedString(std::span<const std::uint8_t> bytes);

}  // namespace quoril

template <>
struct std::hash<quoril::Bytes> {
    std::size_t operator()(const quoril::Bytes& bytes) const noexcept;
};
