#include "Platform/Foundation/NSRegularExpression.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cctype>

namespace quoril {
namespace {

const char* errorCaseName(NSRegularExpression::Error::Case errorCase) {
    switch (errorCase) {
        case NSRegularExpression::Error::Case::invalidPattern: return "invalidPattern";
        case NSRegularExpression::Error::Case::timeLimitExceeded: return "timeLimitExceeded";
    }
    return "unknown";
}

std::uint32_t icuFlags(unsigned options) {
    std::uint32_t flags = 0;
    if (options & NSRegularExpression::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & NSRegularExpression::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & NSRegularExpression::ignoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & NSRegularExpression::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & NSRegularExpression::anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & NSRegularExpression::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & NSRegularExpression::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

void checkSearch(UErrorCode status) {
    // A search that fills the matcher's backtracking stack has run out of its budget as surely as one that
    // runs out of steps (an empty group repeated possessively does so on any text).
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        throw NSRegularExpression::Error(NSRegularExpression::Error::Case::timeLimitExceeded, u_errorName(status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU regular expression: ") + u_errorName(status));
}

// A UTF-8 text for ICU, read in place, so that match offsets are byte offsets.
struct UTF8Text {
    explicit UTF8Text(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        // An empty UTF-8 text leaves ICU's chunk without storage, which its matcher then reads (a line anchor
        // before a word boundary did): the empty text is given as an empty run of UTF-16 units instead.
        static constexpr UChar empty[1] = {0};
        handle = text.empty() ? utext_openUChars(nullptr, empty, 0, &status)
                              : utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
        checkSearch(status);
    }
    ~UTF8Text() { utext_close(handle); }
    UTF8Text(const UTF8Text&) = delete;
    UTF8Text& operator=(const UTF8Text&) = delete;

    UText* handle = nullptr;
};

}  // namespace

NSRegularExpression::Error::Error(Case errorCase, std::string detail)
    : quoril::Error("NSCocoaErrorDomain", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase)),
      errorCase_(errorCase),
      detail_(std::move(detail)) {}

struct NSRegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;

    std::unique_ptr<icu::RegexMatcher> matcher(std::int32_t timeLimit) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
        checkSearch(status);
        matcher->setTimeLimit(timeLimit, status);
        checkSearch(status);
        return matcher;
    }
};

NSRegularExpression::NSRegularExpression(std::string_view pattern, unsigned options, std::int32_t timeLimit)
    : compiled_(std::make_unique<Compiled>()), timeLimit_(timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    compiled_->pattern.reset(icu::RegexPattern::compile(icuSupport::unicode(pattern), icuFlags(options), where, status));
    if (U_FAILURE(status) || !compiled_->pattern)
        throw Error(Error::Case::invalidPattern, std::string(u_errorName(status)) + " at offset " + std::to_string(where.offset));
}

NSRegularExpression::~NSRegularExpression() = default;
NSRegularExpression::NSRegularExpression(NSRegularExpression&&) noexcept = default;
NSRegularExpression& NSRegularExpression::operator=(NSRegularExpression&&) noexcept = default;

std::size_t NSRegularExpression::numberOfCaptureGroups() const {
    return static_cast<std::size_t>(compiled_->matcher(timeLimit_)->groupCount());
}

std::optional<NSRegularExpression::Range> NSRegularExpression::TextCheckingResult::range(std::size_t index) const {
    return index < ranges.size() ? ranges[index] : std::nullopt;
}

std::optional<std::string_view> NSRegularExpression::TextCheckingResult::text(std::string_view searched,
                                                                              std::size_t index) const {
    auto found = range(index);
    if (!found) return std::nullopt;
    return searched.substr(found->location, found->length);
}

std::optional<NSRegularExpression::TextCheckingResult> NSRegularExpression::firstMatch(std::string_view text) const {
    auto found = search(text, 1);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<NSRegularExpression::TextCheckingResult> NSRegularExpression::matches(std::string_view text) const {
    return search(text, SIZE_MAX);
}

std::vector<NSRegularExpression::TextCheckingResult> NSRegularExpression::search(std::string_view text,
                                                                                 std::size_t maximum) const {
    UTF8Text input(text);
    auto matcher = compiled_->matcher(timeLimit_);
    UErrorCode status = U_ZERO_ERROR;
    matcher->reset(input.handle);
    std::vector<TextCheckingResult> results;
    const std::int32_t groups = matcher->groupCount();
    while (results.size() < maximum && matcher->find(status)) {
        TextCheckingResult result;
        for (std::int32_t group = 0; group <= groups; ++group) {
            std::int64_t start = matcher->start64(group, status);
            std::int64_t end = matcher->end64(group, status);
            if (start < 0) {
                result.ranges.emplace_back();
                continue;
            }
            result.ranges.push_back(Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
        }
        results.push_back(std::move(result));
    }
    checkSearch(status);
    return results;
}

std::string NSRegularExpression::stringByReplacingMatches(std::string_view text,
                                                          std::string_view replacementTemplate) const {
    // The template is expanded here rather than by ICU, whose expansion fails on a reference to a group the
    // expression does not have. "\" takes the next character as it is; "$" and digits name a group, taking
    // digits only while the number stays within the expression's groups; a "$" without a digit is itself. A
    // group that took no part in the match, or that the expression does not have, gives nothing.
    const std::size_t groups = numberOfCaptureGroups();
    std::string result;
    std::size_t copied = 0;
    for (const TextCheckingResult& match : search(text, SIZE_MAX)) {
        const Range whole = *match.range(0);
        result.append(text.substr(copied, whole.location - copied));
        copied = whole.location + whole.length;
        for (std::size_t i = 0; i < replacementTemplate.size(); ++i) {
            const char c = replacementTemplate[i];
            if (c == '\\' && i + 1 < replacementTemplate.size()) {
                result += replacementTemplate[++i];
            } else if (c == '$' && i + 1 < replacementTemplate.size() &&
                       std::isdigit(static_cast<unsigned char>(replacementTemplate[i + 1]))) {
                std::size_t group = static_cast<std::size_t>(replacementTemplate[++i] - '0');
                while (group <= groups && i + 1 < replacementTemplate.size() &&
                       std::isdigit(static_cast<unsigned char>(replacementTemplate[i + 1])) &&
                       group * 10 + static_cast<std::size_t>(replacementTemplate[i + 1] - '0') <= groups)
                    group = group * 10 + static_cast<std::size_t>(replacementTemplate[++i] - '0');
                if (auto part = match.text(text, group)) result.append(*part);
            } else {
                result += c;
            }
        }
    }
    result.append(text.substr(copied));
    return result;
}

std::string NSRegularExpression::escapedTemplate(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '$') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace quoril
