#pragma once

#include "Platform/Foundation/Locale.hpp"

#include <cstdint>
#include <string>

namespace quoril {

// Byte counts for people ("1.5 MB"): the largest allowed unit that the count reaches (the smallest
// allowed one below that), with Foundation's adaptive digits (none for bytes and KB, one for MB, two from
// GB up, trailing zeros dropped) and the locale's decimal mark; 0 is "Zero" and the unit.
class ByteCountFormatter {
public:
    // file and decimal count 1,000 bytes to the KB; memory and binary 1,024.
    enum class CountStyle { file, memory, decimal, binary };
    enum Units : unsigned {
        useBytes = 1,
        useKB = 2,
        useMB = 4,
        useGB = 8,
        useTB = 16,
        usePB = 32,
        useEB = 64,
        useAll = 0xFFFF,
    };

    ByteCountFormatter() : locale_(Locale::current()) {}

    void setCountStyle(CountStyle style) { countStyle_ = style; }
    void setAllowedUnits(unsigned units) { allowedUnits_ = units; }
    void setLocale(Locale locale) { locale_ = std::move(locale); }

    std::string string(std::int64_t byteCount) const;

private:
    CountStyle countStyle_ = CountStyle::file;
    unsigned allowedUnits_ = useAll;
    Locale locale_;
};

}  // namespace quoril
