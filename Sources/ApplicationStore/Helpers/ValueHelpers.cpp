#include "ApplicationStore/Helpers/ValueHelpers.hpp"

#include "Encryption/PasswordHash.hpp"
#include "Platform/Foundation/ByteCountFormatter.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

namespace quoril::ApplicationStore {

namespace {

using AccountV1 = Models::AccountColor::V1;
using DeviceV1 = Models::DeviceColor::V1;

}  // namespace

RGBColor color(Models::AccountColor color) {
    switch (color.v1) {
        case AccountV1::red: return RGBColor::hex(0xE5484D);
        case AccountV1::yellow: return RGBColor::hex(0xF5C518);
        case AccountV1::violet: return RGBColor::hex(0x8E4EC6);
        case AccountV1::green: return RGBColor::hex(0x30A46C);
        case AccountV1::blue: return RGBColor::hex(0x0090FF);
        case AccountV1::pink: return RGBColor::hex(0xD6409F);
        case AccountV1::peach: return RGBColor::hex(0xF4A27A);
        case AccountV1::lightBlue: return RGBColor::hex(0x70C8F0);
        case AccountV1::black: return RGBColor::hex(0x1B1C1F);
        case AccountV1::grey: return RGBColor::hex(0x8E959D);
        case AccountV1::purple: return RGBColor::hex(0x6E56CF);
        case AccountV1::teal: return RGBColor::hex(0x12A594);
    }
    return RGBColor::hex(0x0090FF);
}

Models::AccountColor accountColor(RGBColor value) {
    static constexpr std::array<AccountV1, 12> order{AccountV1::black, AccountV1::blue,      AccountV1::green,
                                                     AccountV1::grey,  AccountV1::lightBlue, AccountV1::peach,
                                                     AccountV1::pink,  AccountV1::purple,    AccountV1::red,
                                                     AccountV1::teal,  AccountV1::violet,    AccountV1::yellow};
    for (auto candidate : order) {
        if (color(Models::AccountColor{candidate}) == value) return Models::AccountColor{candidate};
    }
    return Models::AccountColor{AccountV1::blue};
}

RGBColor color(Models::DeviceColor color) {
    switch (color.v1) {
        case DeviceV1::red: return RGBColor::hex(0xE5484D);
        case DeviceV1::yellow: return RGBColor::hex(0xF5C518);
        case DeviceV1::lightGreen: return RGBColor::hex(0x8FD0A4);
        case DeviceV1::green: return RGBColor::hex(0x30A46C);
        case DeviceV1::blue: return RGBColor::hex(0x0090FF);
        case DeviceV1::pink: return RGBColor::hex(0xD6409F);
        case DeviceV1::peach: return RGBColor::hex(0xF4A27A);
        case DeviceV1::lightBlue: return RGBColor::hex(0x70C8F0);
        case DeviceV1::black: return RGBColor::hex(0x1B1C1F);
        case DeviceV1::grey: return RGBColor::hex(0x8E959D);
        case DeviceV1::purple: return RGBColor::hex(0x6E56CF);
        case DeviceV1::teal: return RGBColor::hex(0x12A594);
    }
    return RGBColor::hex(0x0090FF);
}

Data key(const Models::AccountKey& accountKey, const std::optional<Data>& salt) {
    if (accountKey.version() == Models::AccountKeyVersion::zero) return accountKey.data();
    if (!salt) throw Models::AccountKeyError(Models::AccountKeyError::Case::missingSalt);
    if (salt->size() != Encryption::PasswordHash::saltSize)
        throw Models::AccountKeyError(Models::AccountKeyError::Case::incorrectSaltSize);
    return Encryption::PasswordHash::expand(accountKey.data(), *salt);
}

std::string bytesText(std::int64_t byteCount) {
    if (byteCount <= 0) return {};
    ByteCountFormatter formatter;
    formatter.setCountStyle(ByteCountFormatter::CountStyle::binary);
    formatter.setAllowedUnits(ByteCountFormatter::useKB | ByteCountFormatter::useMB | ByteCountFormatter::useGB);
    return formatter.string(byteCount);
}

bool isEmoji(std::string_view character) {
    if (character.empty()) return false;
    auto bytes = reinterpret_cast<const std::uint8_t*>(character.data());
    auto length = static_cast<std::int32_t>(character.size());
    std::int32_t offset = 0;
    UChar32 first = 0;
    U8_NEXT(bytes, offset, length, first);
    if (first < 0 || !u_hasBinaryProperty(first, UCHAR_EMOJI)) return false;
    if (offset < length) return true;
    bool regionalIndicator = first >= 0x1F1E6 && first <= 0x1F1FF;
    return first >= 0x238D && !regionalIndicator;
}

}  // namespace quoril::ApplicationStore
