// JSON decoding: only JSON::Error(dataCorrupted) on refusal, and what it accepts nests no deeper than
// JSON::maximumDepth and encodes without error.
#include "FuzzSupport.hpp"
#include "JSON/JSON.hpp"

using namespace quoril;

namespace {

// Arrays and dictionaries on the deepest path; the decoder's limit keeps this recursion short.
std::size_t nesting(const JSON& value) {
    std::size_t deepest = 0;
    if (const JSON::Array* array = value.arrayValue()) {
        for (const JSON& element : *array) deepest = std::max(deepest, nesting(element));
        return deepest + 1;
    }
    if (const JSON::Dictionary* dictionary = value.dictionaryValue()) {
        for (const auto& [key, element] : *dictionary) deepest = std::max(deepest, nesting(element));
        return deepest + 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JSON value;
    try {
        value = JSON::decode(fuzz::text(data, size));
    } catch (const JSON::Error& error) {
        FUZZ_REQUIRE(error.errorCase() == JSON::Error::Case::dataCorrupted);
        return 0;
    }
    FUZZ_REQUIRE(nesting(value) <= JSON::maximumDepth);
    JSON copy = value;
    FUZZ_REQUIRE(copy == value && copy.hash() == value.hash());
    FUZZ_REQUIRE(!value.encode().empty());
    FUZZ_REQUIRE(!value.description().empty());
    return 0;
}
