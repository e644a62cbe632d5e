#include "ApplicationStore/Helpers/UserEmoji.hpp"

#include <sodium.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace quoril::ApplicationStore {

namespace {

std::string canonical(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    auto normalized = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

}  // namespace

UserEmoji UserEmoji::custom(std::string text) {
    UserEmoji emoji;
    emoji.custom_ = std::move(text);
    return emoji;
}

UserEmoji UserEmoji::random() {
    if (sodium_init() < 0) return Case::billiardsBall;
    return static_cast<Case>(randombytes_uniform(16));
}

std::string UserEmoji::stringValue() const {
    if (!plain_) return custom_;
    switch (*plain_) {
        case Case::billiardsBall: return "\U0001F3B1";
        case Case::chicken: return "\U0001F414";
        case Case::dog: return "\U0001F436";
        case Case::cat: return "\U0001F431";
        case Case::bear: return "\U0001F43B";
        case Case::lion: return "\U0001F981";
        case Case::panda: return "\U0001F43C";
        case Case::mouse: return "\U0001F42D";
        case Case::koala: return "\U0001F428";
        case Case::dinosaur: return "\U0001F996";
        case Case::shark: return "\U0001F988";
        case Case::dophin: return "\U0001F42C";
        case Case::sun: return "\u2600\uFE0F";
        case Case::star: return "\u2B50\uFE0F";
        case Case::rainbow: return "\U0001F308";
        case Case::palmTree: return "\U0001F334";
    }
    return {};
}

bool operator==(const UserEmoji& left, const UserEmoji& right) {
    if (left.plain_ || right.plain_) return left.plain_ == right.plain_;
    return canonical(left.custom_) == canonical(right.custom_);
}

}  // namespace quoril::ApplicationStore
