#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Error/Error.hpp"

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace quoril::Models {

// A calendar day: a civil date with no time of day or time zone. Fields are plain values that nothing
// range-checks. Ordered by year, then month, then day.
struct DayDate {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;

    class InitializationError : public Error {
    public:
        enum class Case {
            invalidFormat,          // text: the whole input
            missingDateComponents,  // components: the calendar fields a calendar could not give
        };

        static InitializationError invalidFormat(std::string text);
        static InitializationError missingDateComponents(std::set<std::string> components);

        Case errorCase() const noexcept { return errorCase_; }
        const std::string& text() const noexcept { return text_; }
        const std::set<std::string>& components() const noexcept { return components_; }
        friend bool operator==(const InitializationError& left, const InitializationError& right) noexcept {
            return left.errorCase_ == right.errorCase_ && left.text_ == right.text_ &&
                   left.components_ == right.components_;
        }

    private:
        InitializationError(Case errorCase, std::string text, std::set<std::string> components);

        Case errorCase_;
        std::string text_;
        std::set<std::string> components_;
    };

    // Reads the text form: the text is split at every "-", the parts that are whole base-10 integers
    // (an optional "+", then ASCII digits, within 64 bits) are kept and the others skipped, and exactly
    // three must remain: year, month, day. Throws InitializationError(invalidFormat) with the text.
    static DayDate fromString(std::string_view text);
    // "%04d-%02d-%02d" on the 64-bit fields; a wider number is written in full.
    std::string stringValue() const;

    // Coded form: one string. A string that is no day throws InitializationError itself.
    JSON toJSON() const { return JSON(stringValue()); }
    static DayDate fromJSON(const JSON& value);

    friend bool operator==(const DayDate&, const DayDate&) = default;
    friend auto operator<=>(const DayDate&, const DayDate&) = default;
    std::size_t hash() const noexcept { return hashFields(year, month, day); }
};

}  // namespace quoril::Models
