// Base32 decoding: only Base32::Error on refusal; whatever it accepts is the canonical text of its bytes up
// to letter case and padding, and every byte string comes back.
#include "Base32/Base32.hpp"
#include "FuzzSupport.hpp"

#include <cctype>

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text(data, size);
    try {
        Data decoded = Base32::decode(text);
        std::string canonical(text.substr(0, text.find_last_not_of('=') + 1));
        for (char& character : canonical)
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        std::string reencoded = Base32::encode(decoded);
        FUZZ_REQUIRE(reencoded.size() % 8 == 0);
        FUZZ_REQUIRE(reencoded.substr(0, reencoded.find_last_not_of('=') + 1) == canonical);
    } catch (const Base32::Error&) {
    }

    std::string encoded = Base32::encode(fuzz::bytes(data, size));
    Data back = Base32::decode(encoded);
    FUZZ_REQUIRE(back.size() == size && std::equal(back.begin(), back.end(), data));
    return 0;
}
