// Three-way merge and union of texts: only TextMergeError on failure. With well-formed UTF-8, a merge where
// one side kept the base gives the other side, and a union holds each text's characters in their order.
#include "FuzzSupport.hpp"
#include "TextMerge/TextMerge.hpp"

#include <fuzzer/FuzzedDataProvider.h>

using namespace quoril;

namespace {

bool isSubsequence(std::string_view part, std::string_view whole) {
    std::size_t position = 0;
    for (char character : part) {
        position = whole.find(character, position);
        if (position == std::string_view::npos) return false;
        ++position;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::string oldText = provider.ConsumeRandomLengthString();
    std::string newText = provider.ConsumeRandomLengthString();
    std::string base = provider.ConsumeRemainingBytesAsString();
    const bool wellFormed = fuzz::isValidUTF8(oldText) && fuzz::isValidUTF8(newText) && fuzz::isValidUTF8(base);

    try {
        std::string merged = TextMerge::threeWayMerge(oldText, newText, base);
        if (wellFormed) {
            FUZZ_REQUIRE(fuzz::isValidUTF8(merged));
            if (oldText == base) FUZZ_REQUIRE(merged == newText);
            if (newText == base) FUZZ_REQUIRE(merged == oldText);
        }
    } catch (const TextMerge::TextMergeError&) {
    }

    std::string united = TextMerge::additiveUnionText(oldText, newText);
    if (wellFormed) {
        FUZZ_REQUIRE(fuzz::isValidUTF8(united));
        FUZZ_REQUIRE(isSubsequence(oldText, united));
        FUZZ_REQUIRE(isSubsequence(newText, united));
    }
    return 0;
}
