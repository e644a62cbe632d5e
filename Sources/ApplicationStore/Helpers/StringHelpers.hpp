#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text operations that commands, workflows and screens share. Texts are UTF-8; "characters" are grapheme
// clusters, as people see them.
namespace quoril::ApplicationStore {

std::optional<std::string> nonEmptyStringOrNil(std::string_view text);
std::optional<std::string> nonEmptyStringOrNil(const std::optional<std::string>& text);
bool isEmpty(const std::optional<std::string>& text);

// The first line (split at line feeds; a carriage return and line feed stay one character and do not split)
// that is not empty once trimmed of white space and newlines, trimmed.
std::optional<std::string> firstNonEmptyLine(std::string_view text);
// Its first maxLength characters.
std::optional<std::string> firstNonEmptyLine(std::string_view text, std::int64_t maxLength);

// The first 256 characters of the first non-empty line, or the default.
std::string noteName(std::string_view text, std::string_view defaultName);
// The same with the localized "note_default_name" as the default.
std::string noteName(std::string_view text);

// Safe as a file name: trimmed of blanks, ": " and ":" become " - ", "*", "/", "<", "＜", ">", "＞", "|"
// become "_", '"' becomes "'", and newline characters are removed.
std::string normalizedFileName(std::string_view text);
// Trimmed of white space and newlines, then without any newline character.
std::string normalizedLinkName(std::string_view text);

// The whole text matches the e-mail pattern, ignoring case.
bool isValidEmail(std::string_view text);

// "=" appended until the UTF-8 length is a multiple of 4.
std::string addingBase64Padding(std::string_view text);

// Whether the text has more than `count` words (0 or less: whether it is not empty). Stops after count + 1
// words.
bool wordCount(std::string_view text, std::int64_t isGreaterThan);

std::string removingAllNewlines(std::string_view text);
std::string removingAllWhitespaceAndNewlines(std::string_view text);

// Character classes of the helpers above, on a character's first scalar.
bool isNewlineScalar(char32_t scalar) noexcept;

// The first `count` characters of the text (all of it when shorter).
std::string prefixCharacters(std::string_view text, std::int64_t count);

// The text trimmed of spaces and tabs (whitespaces) or also of line breaks, scalar by scalar.
std::string trimmingWhitespaces(std::string_view text);
std::string trimmingWhitespacesAndNewlines(std::string_view text);

}  // namespace quoril::ApplicationStore
