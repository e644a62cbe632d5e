// Regular expressions from outside on texts from outside: only the expression's errors, a search that
// overruns its step limit stops with timeLimitExceeded, and every match lies inside the text, in order,
// with groups inside it.
#include "FuzzSupport.hpp"
#include "Platform/Foundation/NSRegularExpression.hpp"

#include <fuzzer/FuzzedDataProvider.h>

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const unsigned options = provider.ConsumeIntegralInRange<unsigned>(0, 127);
    std::string pattern = provider.ConsumeRandomLengthString(256);
    std::string replacement = provider.ConsumeRandomLengthString(64);
    std::string text = provider.ConsumeRemainingBytesAsString();
    if (!fuzz::isValidUTF8(text)) return 0;

    std::optional<NSRegularExpression> expression;
    try {
        // A small limit, so that patterns that backtrack without end are stopped quickly.
        expression.emplace(pattern, options, 50);
    } catch (const NSRegularExpression::Error& error) {
        FUZZ_REQUIRE(error.errorCase() == NSRegularExpression::Error::Case::invalidPattern);
        return 0;
    }
    try {
        std::vector<NSRegularExpression::TextCheckingResult> matches = expression->matches(text);
        std::size_t end = 0;
        for (const auto& match : matches) {
            FUZZ_REQUIRE(match.numberOfRanges() == expression->numberOfCaptureGroups() + 1);
            const auto whole = match.range(0);
            FUZZ_REQUIRE(whole.has_value());
            FUZZ_REQUIRE(whole->location >= end && whole->location + whole->length <= text.size());
            end = whole->location + whole->length;
            for (std::size_t index = 1; index < match.numberOfRanges(); ++index) {
                if (const auto group = match.range(index)) FUZZ_REQUIRE(group->location + group->length <= text.size());
            }
        }
        std::optional<NSRegularExpression::TextCheckingResult> first = expression->firstMatch(text);
        FUZZ_REQUIRE(first.has_value() == !matches.empty());
        if (first) FUZZ_REQUIRE(first->ranges == matches.front().ranges);
        (void)expression->stringByReplacingMatches(text, replacement);
        std::string escaped = NSRegularExpression::escapedTemplate(replacement);
        if (matches.size() == 1 && matches.front().range(0)->length > 0) {
            // An escaped template stands for itself.
            std::string replaced = expression->stringByReplacingMatches(text, escaped);
            const auto whole = *matches.front().range(0);
            FUZZ_REQUIRE(replaced ==
                         text.substr(0, whole.location) + replacement + text.substr(whole.location + whole.length));
        }
    } catch (const NSRegularExpression::Error& error) {
        FUZZ_REQUIRE(error.errorCase() == NSRegularExpression::Error::Case::timeLimitExceeded);
    }
    return 0;
}
