#pragma once

#include "Models/Coding/Hashing.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"

#include <string>
#include <string_view>

namespace quoril::Models {

enum class AccountKeyVersion { zero, one };

class AccountKeyError : public Error {
public:
    enum class Case { cannotDecode, incorrectSaltSize, missingSalt };

    explicit AccountKeyError(Case errorCase);
    Case errorCase() const noexcept { return errorCase_; }
    friend bool operator==(const AccountKeyError& left, const AccountKeyError& right) noexcept {
        return left.errorCase_ == right.errorCase_;
    }

private:
    Case errorCase_;
};

// The secret the user keeps for the account. A version-one key is 16 bytes shown as "A1" and 26 Base32
// characters in seven groups of four; an older version-zero key is any bytes shown as base64url.
class AccountKey {
public:
    // A new version-one key of 16 secure random bytes.
    AccountKey();
    // Throws AccountKeyError(cannotDecode) for version-one material that is not 16 bytes: its text would not
    // read back.
    AccountKey(Data data, AccountKeyVersion version);
    // The byte form: 18 bytes beginning "A1" are a version-one key of the other 16; anything else is a
    // version-zero key of all its bytes.
    static AccountKey fromBytes(Data bytes);
    // Either text form. A text of the version-one shape (after upper-casing, removing "-" and trimming blanks)
    // is never read as version zero; its Base32 errors pass through. Otherwise the trimmed text must be
    // base64url, else AccountKeyError(cannotDecode).
    static AccountKey fromText(std::string_view text);

    static Data decodeV1Data(std::string_view text);
    static Data decodeV0Data(std::string_view text);
    // The grouped version-one text; throws AccountKeyError(cannotDecode) unless given 16 bytes.
    static std::string encodeV1Data(const Data& data);

    const Data& data() const noexcept { return data_; }
    AccountKeyVersion version() const noexcept { return version_; }
    std::string encoded() const;

    friend bool operator==(const AccountKey&, const AccountKey&) = default;
    std::size_t hash() const noexcept { return hashFields(data_, static_cast<int>(version_)); }

private:
    Data data_;
    AccountKeyVersion version_;
};

}  // namespace quoril::Models
