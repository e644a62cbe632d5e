#pragma once

#include "Platform/Error/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

// A compiled regular expression in ICU's syntax, which is Foundation's. Texts are UTF-8 and ranges are byte
// offsets into them (Foundation counts UTF-16 units). Every search runs under a time limit, so a pattern
// from outside cannot hold a thread: a search that exceeds it throws Error(timeLimitExceeded). One
// expression may be used from many threads.
class NSRegularExpression {
public:
    class Error : public quoril::Error {
    public:
        enum class Case { invalidPattern = 2048, timeLimitExceeded = 2049 };
        Error(Case errorCase, std::string detail);
        Case errorCase() const noexcept { return errorCase_; }
        const std::string& detail() const noexcept { return detail_; }

    private:
        Case errorCase_;
        std::string detail_;
    };

    enum Options : unsigned {
        caseInsensitive = 1,
        allowCommentsAndWhitespace = 2,
        ignoreMetacharacters = 4,
        dotMatchesLineSeparators = 8,
        anchorsMatchLines = 16,
        useUnixLineSeparators = 32,
        useUnicodeWordBoundaries = 64,
    };

    struct Range {
        std::size_t location;
        std::size_t length;
        bool operator==(const Range&) const = default;
    };

    // One match: range 0 is the whole match, range n the n-th group (absent when the group took no part).
    struct TextCheckingResult {
        std::vector<std::optional<Range>> ranges;

        std::size_t numberOfRanges() const noexcept { return ranges.size(); }
        std::optional<Range> range(std::size_t index) const;
        // The text of a range in the searched text; absent for a group that took no part.
        std::optional<std::string_view> text(std::string_view searched, std::size_t index) const;
    };

    // The limit in ICU's match-engine steps (roughly milliseconds on common hardware).
    static constexpr std::int32_t defaultTimeLimit = 1000;

    // Throws Error(invalidPattern) for a pattern that does not compile.
    explicit NSRegularExpression(std::string_view pattern, unsigned options = 0,
                                 std::int32_t timeLimit = defaultTimeLimit);
    ~NSRegularExpression();
    NSRegularExpression(NSRegularExpression&&) noexcept;
    NSRegularExpression& operator=(NSRegularExpression&&) noexcept;

    std::size_t numberOfCaptureGroups() const;
    std::optional<TextCheckingResult> firstMatch(std::string_view text) const;
    std::vector<TextCheckingResult> matches(std::string_view text) const;
    std::size_t numberOfMatches(std::string_view text) const { return matches(text).size(); }
    // Every match replaced by the template, in which "$n" stands for group n and "\" escapes the next
    // character.
    std::string stringByReplacingMatches(std::string_view text, std::string_view replacementTemplate) const;
    // The template with "\" and "$" escaped, so that it stands for itself.
    static std::string escapedTemplate(std::string_view text);

private:
    struct Compiled;
    std::vector<TextCheckingResult> search(std::string_view text, std::size_t maximum) const;

    std::unique_ptr<Compiled> compiled_;
    std::int32_t timeLimit_;
};

}  // namespace quoril
