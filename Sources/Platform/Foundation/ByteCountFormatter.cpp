#include "Platform/Foundation/ByteCountFormatter.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/numberformatter.h>

#include <cmath>

namespace quoril {
namespace {

struct Unit {
    unsigned flag;
    const char* name;
    int fractionDigits;
};

constexpr Unit units[] = {
    {ByteCountFormatter::useBytes, "bytes", 0}, {ByteCountFormatter::useKB, "KB", 0}, {ByteCountFormatter::useMB, "MB", 1},
    {ByteCountFormatter::useGB, "GB", 2},       {ByteCountFormatter::useTB, "TB", 2}, {ByteCountFormatter::usePB, "PB", 2},
    {ByteCountFormatter::useEB, "EB", 2},
};

}  // namespace

std::string ByteCountFormatter::string(std::int64_t byteCount) const {
    const double base = (countStyle_ == CountStyle::memory || countStyle_ == CountStyle::binary) ? 1024.0 : 1000.0;
    unsigned allowed = (allowedUnits_ & useAll) ? allowedUnits_ : static_cast<unsigned>(useAll);
    const double magnitude = std::fabs(static_cast<double>(byteCount));

    int chosen = -1;
    for (int index = 0; index < static_cast<int>(std::size(units)); ++index) {
        if (!(allowed & units[index].flag)) continue;
        if (chosen < 0 || magnitude >= std::pow(base, index)) chosen = index;
    }
    if (chosen < 0) chosen = 1;
    const Unit& unit = units[chosen];
    if (byteCount == 0) return std::string("Zero ") + unit.name;

    double value = static_cast<double>(byteCount) / std::pow(base, chosen);
    UErrorCode status = U_ZERO_ERROR;
    auto text = icu::number::NumberFormatter::withLocale(icuSupport::locale(locale_))
                    .precision(icu::number::Precision::maxFraction(unit.fractionDigits))
                    .roundingMode(UNUM_ROUND_HALFUP)
                    .formatDouble(value, status)
                    .toString(status);
    if (U_FAILURE(status)) return {};
    std::string number = icuSupport::utf8(text);
    if (chosen == 0 && (byteCount == 1 || byteCount == -1)) return number + " byte";
    return number + " " + unit.name;
}

}  // namespace quoril
