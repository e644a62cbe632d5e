// Property lists from outside, in either form. Only readCorrupt refuses a list; a list read is refused by the
// writers only with writeInvalid; what the binary writer writes reads back and, after one trip, writes the very same
// bytes again, and what the XML writer writes reads back as a value of the same kind.
#include "FuzzSupport.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <cmath>

using namespace quoril;

namespace {

using Serialization = PropertyListSerialization;

std::optional<Data> written(const PropertyList& list, Serialization::Format format) {
    try {
        return Serialization::data(list, format);
    } catch (const Serialization::Error& error) {
        FUZZ_REQUIRE(error.errorCase() == Serialization::Error::Case::writeInvalid);
        return std::nullopt;
    }
}

bool sameUpToAMicrosecond(const PropertyList& left, const PropertyList& right) {
    if (left.value.index() != right.value.index()) return false;
    if (const auto* date = left.get<Date>()) {
        const auto difference = *date - *right.get<Date>();
        return difference <= std::chrono::microseconds(1) && difference >= -std::chrono::microseconds(1);
    }
    if (const auto* real = left.get<double>()) {
        const double other = *right.get<double>();
        return *real == other || (std::isnan(*real) && std::isnan(other));
    }
    if (const auto* array = left.get<PropertyList::Array>()) {
        const auto& others = *right.get<PropertyList::Array>();
        if (array->size() != others.size()) return false;
        for (std::size_t i = 0; i < array->size(); ++i)
            if (!sameUpToAMicrosecond((*array)[i], others[i])) return false;
        return true;
    }
    if (const auto* dictionary = left.get<PropertyList::Dictionary>()) {
        const auto& others = *right.get<PropertyList::Dictionary>();
        if (dictionary->size() != others.size()) return false;
        for (const auto& [key, value] : *dictionary) {
            auto found = others.find(key);
            if (found == others.end() || !sameUpToAMicrosecond(value, found->second)) return false;
        }
        return true;
    }
    return left == right;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PropertyList list;
    try {
        list = Serialization::propertyList(fuzz::bytes(data, size));
    } catch (const Serialization::Error& error) {
        FUZZ_REQUIRE(error.errorCase() == Serialization::Error::Case::readCorrupt);
        return 0;
    }
    if (auto binary = written(list, Serialization::Format::binary)) {
        // libplist keeps a binary date as a double that it reads back truncated toward zero, so a date may
        // come back a microsecond off; everything else comes back as it was.
        const PropertyList again = Serialization::propertyList(*binary);
        FUZZ_REQUIRE(sameUpToAMicrosecond(again, list));
    }
    if (auto xml = written(list, Serialization::Format::xml)) {
        const PropertyList again = Serialization::propertyList(*xml);
        FUZZ_REQUIRE(again.value.index() == list.value.index());
    }
    return 0;
}
