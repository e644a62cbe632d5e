#include "Identifier/Identifier.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Platform/Foundation/SecureRandom.hpp"

namespace quoril {
namespace {

const char* errorCaseName(Identifier::Error::Case errorCase) {
    switch (errorCase) {
        case Identifier::Error::Case::invalidBase64URLEncodedString: return "invalidBase64URLEncodedString";
        case Identifier::Error::Case::unsafePathComponent: return "unsafePathComponent";
    }
    return "unknown";
}

}  // namespace

Identifier::Error::Error(Case errorCase, std::string text)
    : quoril::Error("Identifier.Error", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase)),
      errorCase_(errorCase),
      text_(std::move(text)) {}

Identifier Identifier::random(std::size_t byteSize) {
    Data bytes(byteSize);
    fillWithSecureRandomBytes(bytes);
    return Identifier(std::span<const std::uint8_t>(bytes));
}

Identifier::Identifier(std::span<const std::uint8_t> data) : storage_(quoril::base64URLEncodedString(data)) {}

Identifier Identifier::fromBase64URLEncoded(std::string_view text) {
    if (!base64URLDecoded(text)) throw Error(Error::Case::invalidBase64URLEncodedString, std::string(text));
    return Identifier(std::string(text));
}

Data Identifier::data() const {
    // Every way of making an identifier produces or checks a decodable text.
    return *base64URLDecoded(storage_);
}

const std::string& Identifier::pathComponent() const {
    if (!isSafePathComponent(storage_)) throw Error(Error::Case::unsafePathComponent, storage_);
    return storage_;
}

bool Identifier::isSafePathComponent(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace quoril
