#pragma once

#include <string>
#include <string_view>

namespace quoril {

// A locale named by its identifier ("en_US_POSIX", "de_DE"); formats and calendars take their conventions
// from ICU's data for it.
class Locale {
public:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}
    // The process's locale, read anew at each call: LC_ALL, then LC_TIME, then LANG, without an encoding
    // or modifier ("de_DE.UTF-8" gives "de_DE"); unset, "C" and "POSIX" give "en_US_POSIX".
    static Locale current();

    const std::string& identifier() const noexcept { return identifier_; }

    bool operator==(const Locale&) const = default;

private:
    std::string identifier_;
};

}  // namespace quoril
