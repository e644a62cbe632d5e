// Base64url decoding: whatever it accepts is exactly one byte string, and every byte string comes back.
#include "Base64URL/Base64URL.hpp"
#include "FuzzSupport.hpp"

#include <string>

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text(data, size);
    std::optional<Data> decoded = base64URLDecoded(text);
    FUZZ_REQUIRE(decoded == base64URLDecoded(fuzz::bytes(data, size)));
    if (decoded) {
        // An accepted text differs from the canonical one only in the standard alphabet's two characters, the
        // padding, and the unused low bits of its last character (which decoding ignores).
        std::string canonical(text.substr(0, text.find_last_not_of('=') + 1));
        for (char& character : canonical) {
            if (character == '+') character = '-';
            if (character == '/') character = '_';
        }
        std::string reencoded = base64URLEncodedString(*decoded);
        FUZZ_REQUIRE(reencoded.size() == canonical.size());
        FUZZ_REQUIRE(reencoded.empty() || reencoded.substr(0, reencoded.size() - 1) ==
                                              std::string_view(canonical).substr(0, canonical.size() - 1));
        FUZZ_REQUIRE(base64URLDecoded(reencoded) == decoded);
    }

    std::string encoded = base64URLEncodedString(fuzz::bytes(data, size));
    FUZZ_REQUIRE(encoded.find('=') == std::string::npos);
    Data encodedData = base64URLEncodedData(fuzz::bytes(data, size));
    FUZZ_REQUIRE(std::string(encodedData.begin(), encodedData.end()) == encoded);
    std::optional<Data> back = base64URLDecoded(encoded);
    FUZZ_REQUIRE(back && std::equal(back->begin(), back->end(), data, data + size) && back->size() == size);
    return 0;
}
