#include "Models/Accounts/DeviceColor.hpp"

#include "Platform/Foundation/SecureRandom.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/EnumTable.hpp"

namespace quoril::Models {
namespace {

using V1 = DeviceColor::V1;

constexpr EnumTable<V1, 12> palette{{{
    {V1::red, "red.1"},
    {V1::yellow, "yellow.1"},
    {V1::lightGreen, "light-green.1"},
    {V1::green, "green.1"},
    {V1::blue, "blue.1"},
    {V1::pink, "pink.1"},
    {V1::peach, "peach.1"},
    {V1::lightBlue, "light-blue.1"},
    {V1::black, "black.1"},
    {V1::grey, "grey.1"},
    {V1::purple, "purple.1"},
    {V1::teal, "teal.1"},
}}};

constexpr std::array<V1, 12> allCases = palette.allCases();

}  // namespace

const std::array<V1, 12>& DeviceColor::allV1Cases() noexcept {
    return allCases;
}

std::string_view DeviceColor::rawValue(V1 color) noexcept {
    return palette.rawValue(color);
}

std::optional<V1> DeviceColor::v1FromRawValue(std::string_view text) noexcept {
    return palette.value(text);
}

std::optional<DeviceColor> DeviceColor::fromStringValue(std::string_view text) noexcept {
    auto color = palette.value(text);
    if (!color) return std::nullopt;
    return DeviceColor{*color};
}

DeviceColor DeviceColor::random() noexcept {
    return DeviceColor{allCases[secureRandomIndex(allCases.size())]};
}

DeviceColor DeviceColor::fromJSON(const JSON& value) {
    const std::string* text = value.stringValue();
    if (!text) throw Models::DecodingError(Models::DecodingError::Case::typeMismatch, {}, "Expected to decode String.");
    auto color = fromStringValue(*text);
    if (!color) throw DecodingError(*text);
    return *color;
}

}  // namespace quoril::Models
