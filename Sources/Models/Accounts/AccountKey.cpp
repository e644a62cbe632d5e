#include "Models/Accounts/AccountKey.hpp"

#include "Base32/Base32.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Platform/Foundation/SecureRandom.hpp"

#include <algorithm>
#include <array>

namespace quoril::Models {
namespace {

constexpr std::size_t v1Size = 16;
constexpr std::string_view v1Prefix = "A1";
constexpr std::size_t v1TextLength = 28;  // the prefix and 26 Base32 characters

const char* keyErrorName(AccountKeyError::Case errorCase) {
    switch (errorCase) {
        case AccountKeyError::Case::cannotDecode: return "cannotDecode";
        case AccountKeyError::Case::incorrectSaltSize: return "incorrectSaltSize";
        case AccountKeyError::Case::missingSalt: return "missingSalt";
    }
    return "unknown";
}

// The blanks trimmed from a key text: the Unicode space separators and the tab, not line breaks.
constexpr std::array<std::string_view, 18> blanks{"\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001",
                                                  "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
                                                  "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

std::string_view trimBlanks(std::string_view text) {
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (std::string_view blank : blanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                trimmed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::string normalizedV1Text(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (char character : text) {
        if (character == '-') continue;
        normalized.push_back(character >= 'a' && character <= 'z' ? char(character - 'a' + 'A') : character);
    }
    return std::string(trimBlanks(normalized));
}

// Characters, not bytes: a non-ASCII character counts once.
std::size_t characterCount(std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xC0) != 0x80; });
}

bool hasV1Shape(std::string_view normalized) {
    return normalized.starts_with(v1Prefix) && characterCount(normalized) == v1TextLength;
}

}  // namespace

AccountKeyError::AccountKeyError(Case errorCase)
    : Error("Models.AccountKeyError", static_cast<std::int64_t>(errorCase), keyErrorName(errorCase)),
      errorCase_(errorCase) {}

AccountKey::AccountKey() : data_(v1Size), version_(AccountKeyVersion::one) {
    fillWithSecureRandomBytes(data_);
}

AccountKey::AccountKey(Data data, AccountKeyVersion version) : data_(std::move(data)), version_(version) {
    if (version_ == AccountKeyVersion::one && data_.size() != v1Size)
        throw AccountKeyError(AccountKeyError::Case::cannotDecode);
}

AccountKey AccountKey::fromBytes(Data bytes) {
    if (bytes.size() == v1Prefix.size() + v1Size && bytes[0] == 'A' && bytes[1] == '1')
        return AccountKey(Data(bytes.begin() + 2, bytes.end()), AccountKeyVersion::one);
    return AccountKey(std::move(bytes), AccountKeyVersion::zero);
}

AccountKey AccountKey::fromText(std::string_view text) {
    if (hasV1Shape(normalizedV1Text(text))) return AccountKey(decodeV1Data(text), AccountKeyVersion::one);
    auto data = base64URLDecoded(trimBlanks(text));
    if (!data) throw AccountKeyError(AccountKeyError::Case::cannotDecode);
    return AccountKey(std::move(*data), AccountKeyVersion::zero);
}

Data AccountKey::decodeV1Data(std::string_view text) {
    std::string normalized = normalizedV1Text(text);
    if (!hasV1Shape(normalized)) throw AccountKeyError(AccountKeyError::Case::cannotDecode);
    return Base32::decode(std::string_view(normalized).substr(v1Prefix.size()));
}

Data AccountKey::decodeV0Data(std::string_view text) {
    auto data = base64URLDecoded(trimBlanks(text));
    if (!data) throw AccountKeyError(AccountKeyError::Case::cannotDecode);
    return std::move(*data);
}

std::string AccountKey::encodeV1Data(const Data& data) {
    if (data.size() != v1Size) throw AccountKeyError(AccountKeyError::Case::cannotDecode);
    std::string plain = std::string(v1Prefix) + Base32::encode(data);
    plain.erase(std::find(plain.begin(), plain.end(), '='), plain.end());
    std::string grouped;
    for (std::size_t index = 0; index < plain.size(); ++index) {
        if (index > 0 && index % 4 == 0) grouped.push_back('-');
        grouped.push_back(plain[index]);
    }
    return grouped;
}

std::string AccountKey::encoded() const {
    if (version_ == AccountKeyVersion::one) return encodeV1Data(data_);
    return base64URLEncodedString(data_);
}

}  // namespace quoril::Models
