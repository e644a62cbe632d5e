#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quoril {

// The identifier of every record: the base64url text of some bytes, kept exactly as made or received.
// Equality, hashing and ordering are those of the text (byte order of its ASCII characters).
class Identifier {
public:
    class Error : public quoril::Error {
    public:
        enum class Case {
            invalidBase64URLEncodedString,
            // The text cannot name a file or folder: see pathComponent().
            unsafePathComponent,
        };

        Error(Case errorCase, std::string text);
        Case errorCase() const noexcept { return errorCase_; }
        const std::string& text() const noexcept { return text_; }

    private:
        Case errorCase_;
        std::string text_;
    };

    // A new identifier from `byteSize` secure random bytes (every caller passes 16: 22 characters).
    static Identifier random(std::size_t byteSize);
    // The unpadded base64url text of the bytes; a UUID gives its 16 raw bytes in written order.
    explicit Identifier(std::span<const std::uint8_t> data);
    // Accepts any text the base64url decoder reads, unchanged (so "+", "/" and "=" may appear);
    // throws Error(invalidBase64URLEncodedString) otherwise.
    static Identifier fromBase64URLEncoded(std::string_view text);

    const std::string& base64URLEncodedString() const noexcept { return storage_; }
    const std::string& description() const noexcept { return storage_; }
    // The bytes the text stands for.
    Data data() const;

    // The text for use as one file or folder name. An identifier from outside may hold "/" ("AA//" is valid
    // base64), so the text is refused (Error(unsafePathComponent)) when isSafePathComponent rejects it.
    const std::string& pathComponent() const;
    // Whether a name can be used as one path component: not empty, ".", or "..", and without "/" or NUL.
    static bool isSafePathComponent(std::string_view name) noexcept;

    bool operator==(const Identifier&) const = default;
    std::strong_ordering operator<=>(const Identifier&) const = default;

private:
    explicit Identifier(std::string text) : storage_(std::move(text)) {}

    std::string storage_;
};

}  // namespace quoril

template <>
struct std::hash<quoril::Identifier> {
    std::size_t operator()(const quoril::Identifier& identifier) const noexcept {
        return std::hash<std::string>()(identifier.base64URLEncodedString());
    }
};
