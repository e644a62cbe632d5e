// JSON round trip: decoding, encoding and decoding again gives an equal value, and the encoding is a fixed
// point (encoding the second value gives the same text).
#include "FuzzSupport.hpp"
#include "JSON/JSON.hpp"

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JSON value;
    try {
        value = JSON::decode(fuzz::text(data, size));
    } catch (const JSON::Error&) {
        return 0;
    }
    std::string encoded = value.encode();
    JSON again = JSON::decode(encoded);
    FUZZ_REQUIRE(again == value);
    FUZZ_REQUIRE(again.hash() == value.hash());
    FUZZ_REQUIRE(again.encode() == encoded);
    return 0;
}
