#include "ApplicationStore/Helpers/StringHelpers.hpp"

#include "Localization/Localization.hpp"
#include "Platform/Foundation/NSRegularExpression.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

namespace quoril::ApplicationStore {

namespace {

// One character: its byte range and first scalar.
struct Character {
    std::size_t begin;
    std::size_t end;
    char32_t first;
};

// The characters of a UTF-8 text by ICU's grapheme rules. Invalid bytes stand for U+FFFD.
std::vector<Character> characters(std::string_view text) {
    std::vector<Character> result;
    if (text.empty()) return result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        return result;
    }
    iterator->setText(utext, status);
    std::int32_t begin = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; begin = end, end = iterator->next()) {
        UChar32 scalar = 0;
        std::int32_t offset = begin;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, static_cast<std::int32_t>(text.size()),
                scalar);
        result.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end),
                          scalar < 0 ? char32_t(0xFFFD) : static_cast<char32_t>(scalar)});
    }
    utext_close(utext);
    return result;
}

bool isWhitespaceScalar(char32_t scalar) noexcept {
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

// Foundation's "whitespaces": the space separators and the tab.
bool isBlankScalar(char32_t scalar) noexcept {
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

// Foundation's "whitespacesAndNewlines": the separators, the tab, U+000A to U+000D and U+0085.
bool isBlankOrNewlineScalar(char32_t scalar) noexcept {
    if (scalar >= 0x0A && scalar <= 0x0D) return true;
    if (scalar == 0x85) return true;
    auto type = u_charType(static_cast<UChar32>(scalar));
    return scalar == U'\t' || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

template <typename Test>
std::string trimming(std::string_view text, Test test) {
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 scalar = 0;
        U8_NEXT(bytes, next, length, scalar);
        if (scalar < 0 || !test(static_cast<char32_t>(scalar))) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 scalar = 0;
        U8_PREV(bytes, begin, previous, scalar);
        if (scalar < 0 || !test(static_cast<char32_t>(scalar))) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t position = 0;
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, position)) {
        result.append(text, position, found - position);
        result += to;
        position = found + from.size();
    }
    result.append(text, position);
    return result;
}

template <typename Keep>
std::string keepingCharacters(std::string_view text, Keep keep) {
    std::string result;
    result.reserve(text.size());
    for (const auto& character : characters(text)) {
        if (keep(character.first)) result.append(text.substr(character.begin, character.end - character.begin));
    }
    return result;
}

// The e-mail pattern, exactly as specified; compiled once, matched whole and ignoring case.
constexpr std::string_view emailPattern =
    R"rx((?:[\p{L}0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[\p{L}0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[\p{L}0-9](?:[a-z0-9-]*[\p{L}0-9])?\.)+[\p{L}0-9](?:[\p{L}0-9-]*[\p{L}0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[\p{L}0-9-]*[\p{L}0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))rx";

}  // namespace

bool isNewlineScalar(char32_t scalar) noexcept {
    switch (scalar) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029: return true;
        default: return false;
    }
}

std::optional<std::string> nonEmptyStringOrNil(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> nonEmptyStringOrNil(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

std::string trimmingWhitespaces(std::string_view text) {
    return trimming(text, isBlankScalar);
}

std::string trimmingWhitespacesAndNewlines(std::string_view text) {
    return trimming(text, isBlankOrNewlineScalar);
}

std::string prefixCharacters(std::string_view text, std::int64_t count) {
    if (count <= 0) return {};
    auto all = characters(text);
    if (static_cast<std::int64_t>(all.size()) <= count) return std::string(text);
    return std::string(text.substr(0, all[static_cast<std::size_t>(count)].begin));
}

std::optional<std::string> firstNonEmptyLine(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t index = 0; index <= text.size(); ++index) {
        bool split = index == text.size() || (text[index] == '\n' && (index == 0 || text[index - 1] != '\r'));
        if (!split) continue;
        auto line = trimmingWhitespacesAndNewlines(text.substr(start, index - start));
        if (!line.empty()) return line;
        start = index + 1;
    }
    return std::nullopt;
}

std::optional<std::string> firstNonEmptyLine(std::string_view text, std::int64_t maxLength) {
    auto line = firstNonEmptyLine(text);
    if (!line) return std::nullopt;
    return prefixCharacters(*line, maxLength);
}

std::string noteName(std::string_view text, std::string_view defaultName) {
    if (auto line = firstNonEmptyLine(text, 256)) return *line;
    return std::string(defaultName);
}

std::string noteName(std::string_view text) {
    if (auto line = firstNonEmptyLine(text, 256)) return *line;
    return Localization::localized("note_default_name");
}

std::string normalizedFileName(std::string_view text) {
    auto name = trimmingWhitespaces(text);
    name = replacingAll(std::move(name), ": ", " - ");
    name = replacingAll(std::move(name), ":", " - ");
    for (std::string_view from : {"*", "/", "<", "\xEF\xBC\x9C", ">", "\xEF\xBC\x9E", "|"}) {
        name = replacingAll(std::move(name), from, "_");
    }
    name = replacingAll(std::move(name), "\"", "'");
    return removingAllNewlines(name);
}

std::string normalizedLinkName(std::string_view text) {
    return removingAllNewlines(trimmingWhitespacesAndNewlines(text));
}

bool isValidEmail(std::string_view text) {
    static const NSRegularExpression expression = [] {
        std::string whole = "\\A(?:";
        whole.append(emailPattern);
        whole.append(")\\z");
        return NSRegularExpression(whole, NSRegularExpression::caseInsensitive);
    }();
    try {
        return expression.firstMatch(text).has_value();
    } catch (const NSRegularExpression::Error&) {
        return false;
    }
}

std::string addingBase64Padding(std::string_view text) {
    std::string result(text);
    while (result.size() % 4 != 0) result += '=';
    return result;
}

bool wordCount(std::string_view text, std::int64_t isGreaterThan) {
    if (isGreaterThan <= 0) return !text.empty();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        return false;
    }
    iterator->setText(utext, status);
    std::int64_t remaining = isGreaterThan;
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE && remaining >= 0;
         end = iterator->next()) {
        if (iterator->getRuleStatus() != UBRK_WORD_NONE) --remaining;
    }
    utext_close(utext);
    return remaining < 0;
}

std::string removingAllNewlines(std::string_view text) {
    return keepingCharacters(text, [](char32_t first) { return !isNewlineScalar(first); });
}

std::string removingAllWhitespaceAndNewlines(std::string_view text) {
    return keepingCharacters(text,
                             [](char32_t first) { return !isNewlineScalar(first) && !isWhitespaceScalar(first); });
}

}  // namespace quoril::ApplicationStore
