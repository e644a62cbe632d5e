#include "JSON/UnicodeText.hpp"

#include "Platform/Foundation/UTF8.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quoril::UnicodeText {
namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The NFC form, or nothing when the text is not valid UTF-8 (or longer than ICU takes).
std::optional<std::string> composed(std::string_view text) {
    if (text.size() > INT32_MAX || !isValidUTF8(text)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
    if (nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    std::string result;
    icu::StringByteSink<std::string> sink(&result);
    nfc->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) return std::nullopt;
    return result;
}

}  // namespace

bool canonicallyEqual(std::string_view left, std::string_view right) {
    if (left == right) return true;
    // ASCII is its own normal form; a non-ASCII text may still equal an ASCII one (KELVIN SIGN is "K").
    if (isASCII(left) && isASCII(right)) return false;
    auto composedLeft = composed(left);
    auto composedRight = composed(right);
    return composedLeft && composedRight && *composedLeft == *composedRight;
}

std::size_t canonicalHash(std::string_view text) {
    std::hash<std::string_view> hash;
    if (isASCII(text)) return hash(text);
    auto composedText = composed(text);
    return composedText ? hash(*composedText) : hash(text);
}

}  // namespace quoril::UnicodeText
