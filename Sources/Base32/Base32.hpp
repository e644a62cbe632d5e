#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// RFC 4648 Base32 ("A"-"Z", "2"-"7", "=" padding to groups of eight): the text form of the account key.
namespace quoril::Base32 {

class Error : public quoril::Error {
public:
    enum class Case {
        incompleteBlock,       // the length cannot be that of a Base32 text
        nonAlphabetCharacter,  // a character outside the alphabet, or not ASCII
        strayBits,             // the last character has bits set that belong to no byte
    };

    explicit Error(Case errorCase);
    Case errorCase() const noexcept { return errorCase_; }
    bool operator==(const Error& other) const noexcept { return errorCase_ == other.errorCase_; }

private:
    Case errorCase_;
};

// The padded text; its length is a multiple of eight.
std::string encode(std::span<const std::uint8_t> data);
// Accepts lower case and missing or partial padding; throws Error and gives no partial result.
Data decode(std::string_view text);

}  // namespace quoril::Base32
