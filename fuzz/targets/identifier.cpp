// Identifier parsing: accepted exactly when base64url decoding accepts, the text kept unchanged, and a path
// component only when it is safe as one.
#include "Identifier/Identifier.hpp"
#include "Base64URL/Base64URL.hpp"
#include "FuzzSupport.hpp"

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text(data, size);
    std::optional<Data> decoded = base64URLDecoded(text);
    try {
        Identifier identifier = Identifier::fromBase64URLEncoded(text);
        FUZZ_REQUIRE(decoded.has_value());
        FUZZ_REQUIRE(identifier.base64URLEncodedString() == text);
        FUZZ_REQUIRE(identifier.data() == *decoded);
        FUZZ_REQUIRE(identifier == Identifier::fromBase64URLEncoded(identifier.description()));
        bool safe = Identifier::isSafePathComponent(text);
        FUZZ_REQUIRE(safe == (!text.empty() && text != "." && text != ".." &&
                              text.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos));
        try {
            FUZZ_REQUIRE(identifier.pathComponent() == text);
            FUZZ_REQUIRE(safe);
        } catch (const Identifier::Error& error) {
            FUZZ_REQUIRE(!safe && error.errorCase() == Identifier::Error::Case::unsafePathComponent);
        }
    } catch (const Identifier::Error& error) {
        FUZZ_REQUIRE(!decoded.has_value());
        FUZZ_REQUIRE(error.errorCase() == Identifier::Error::Case::invalidBase64URLEncodedString);
        FUZZ_REQUIRE(error.text() == text);
    }

    Identifier fromBytes(fuzz::bytes(data, size));
    FUZZ_REQUIRE(fromBytes.base64URLEncodedString() == base64URLEncodedString(fuzz::bytes(data, size)));
    FUZZ_REQUIRE(Identifier::fromBase64URLEncoded(fromBytes.base64URLEncodedString()) == fromBytes);
    FUZZ_REQUIRE(fromBytes.data() == Data(data, data + size));
    return 0;
}
