// Hex decoding: only Bytes::DecodingError (carrying the whole text) on refusal; whatever it accepts is the
// lower-case text of its bytes up to letter case, and every byte string comes back.
#include "Bytes/Bytes.hpp"
#include "FuzzSupport.hpp"

#include <cctype>

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text(data, size);
    try {
        Bytes decoded = Bytes::fromHexEncoded(text);
        FUZZ_REQUIRE(decoded.rawValue().size() * 2 == size);
        std::string lower(text);
        for (char& character : lower)
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        FUZZ_REQUIRE(decoded.hexEncodedString() == lower);
    } catch (const Bytes::DecodingError& error) {
        FUZZ_REQUIRE(error.text() == text);
    }

    Bytes original(std::vector<std::uint8_t>(data, data + size));
    std::string encoded = original.hexEncodedString();
    FUZZ_REQUIRE(encoded == hexEncodedString(fuzz::bytes(data, size)));
    FUZZ_REQUIRE(Bytes::fromHexEncoded(encoded) == original);
    return 0;
}
