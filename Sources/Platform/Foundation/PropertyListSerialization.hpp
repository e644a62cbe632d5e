#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/PropertyList.hpp"

#include <cstdint>
#include <span>

namespace quoril {

// Property lists to and from their XML and binary forms, on libplist.
class PropertyListSerialization {
public:
    class Error : public quoril::Error {
    public:
        // Foundation's codes in the Cocoa domain.
        enum class Case { readCorrupt = 3840, writeInvalid = 3851 };
        explicit Error(Case errorCase);
        Case errorCase() const noexcept { return errorCase_; }

    private:
        Case errorCase_;
    };

    enum class Format { xml, binary };

    // Reads either form. Throws Error(readCorrupt) for bytes that are neither, for nesting deeper than 512
    // levels, and for values this type cannot hold (keyed-archive UIDs).
    // Integers are read as their signed 64-bit pattern (libplist keeps no sign).
    static PropertyList propertyList(std::span<const std::uint8_t> data);
    // Throws Error(writeInvalid) for what the form cannot carry: a text or key that is not UTF-8, a
    // negative integer (libplist writes integers unsigned), a date outside 1933-2069 (libplist keeps dates as
    // 32-bit seconds from 2001) or more than 4 GB of output. The XML form keeps dates to the second.
    static Data data(const PropertyList& propertyList, Format format);
};

}  // namespace quoril
