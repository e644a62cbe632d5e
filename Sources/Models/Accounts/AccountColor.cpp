#include "Models/Accounts/AccountColor.hpp"

#include "Platform/Foundation/SecureRandom.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/EnumTable.hpp"

namespace quoril::Models {
namespace {

using V1 = AccountColor::V1;

constexpr EnumTable<V1, 12> palette{{{
    {V1::red, "red.1"},
    {V1::yellow, "yellow.1"},
    {V1::violet, "violet.1"},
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

const std::array<V1, 12>& AccountColor::allV1Cases() noexcept {
    return allCases;
}

std::string_view AccountColor::rawValue(V1 color) noexcept {
    return palette.rawValue(color);
}

std::optional<V1> AccountColor::v1FromRawValue(std::string_view text) noexcept {
    // An older writer spelled violet with a space; it is read, never written.
    if (text == "violet. 1") return V1::violet;
    return palette.value(text);
}

std::optional<AccountColor> AccountColor::fromStringValue(std::string_view text) noexcept {
    auto color = v1FromRawValue(text);
    if (!color) return std::nullopt;
    return AccountColor{*color};
}

AccountColor AccountColor::random() noexcept {
    return AccountColor{allCases[secureRandomIndex(allCases.size())]};
}

AccountColor AccountColor::fromJSON(const JSON& value) {
    const std::string* text = value.stringValue();
    if (!text) throw Models::DecodingError(Models::DecodingError::Case::typeMismatch, {}, "Expected to decode String.");
    auto color = fromStringValue(*text);
    if (!color) throw DecodingError(*text);
    return *color;
}

const std::vector<std::string>& AccountEmoji::all() {
    static const std::vector<std::string> emoji{"\U0001F436", "\U0001F431", "\U0001F42D",
                                                "\U0001F439", "\U0001F430", "\U0001F98A",
                                                "\U0001F43B", "\U0001F43C", "\U0001F43B\u200D\u2744\uFE0F",
                                                "\U0001F428", "\U0001F42F", "\U0001F981",
                                                "\U0001F42E", "\U0001F437", "\U0001F438",
                                                "\U0001F435", "\U0001F414", "\U0001F427",
                                                "\U0001F426", "\U0001F424", "\U0001F425",
                                                "\U0001F986", "\U0001F989", "\U0001F987",
                                                "\U0001F43A", "\U0001F417", "\U0001F434",
                                                "\U0001F984", "\U0001F41D", "\U0001F41B",
                                                "\U0001F98B", "\U0001F40C", "\U0001F41E",
                                                "\U0001F422", "\U0001F40D", "\U0001F996",
                                                "\U0001F995", "\U0001F419", "\U0001F991",
                                                "\U0001F990", "\U0001F99E", "\U0001F980"};
    return emoji;
}

const std::string& AccountEmoji::random() {
    return all()[secureRandomIndex(all().size())];
}

}  // namespace quoril::Models
