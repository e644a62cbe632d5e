// URL and URLComponents: a text is accepted as it stands or not at all (never a space, control or
// non-ASCII character, never empty), its components agree with it, a reference resolved against a base is
// itself an accepted URL, and query items set on the components read back unchanged.
#include "Platform/Foundation/URL.hpp"
#include "FuzzSupport.hpp"
#include "Platform/Foundation/URLComponents.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

using namespace quoril;

namespace {

bool hasRefusedCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F;
    });
}

void checkAccepted(std::string_view text, const URL& url) {
    FUZZ_REQUIRE(url.absoluteString() == text);
    FUZZ_REQUIRE(!text.empty() && !hasRefusedCharacter(text));
    if (auto port = url.port()) FUZZ_REQUIRE(*port >= 0 && *port <= 65535);
    std::vector<std::string> components = url.pathComponents();
    FUZZ_REQUIRE(url.lastPathComponent() == (components.empty() ? std::string() : components.back()));
    (void)url.host();
    (void)url.pathExtension();
    (void)url.deletingLastPathComponent();

    std::optional<URLComponents> parts = URLComponents::fromString(text);
    FUZZ_REQUIRE(parts.has_value());
    FUZZ_REQUIRE(parts->string() == text);
    FUZZ_REQUIRE(parts->url() == url);
    FUZZ_REQUIRE(parts->scheme() == url.scheme());
    FUZZ_REQUIRE(parts->port() == url.port());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::string baseText = provider.ConsumeRandomLengthString(256);
    std::string name = provider.ConsumeRandomLengthString(64);
    std::string value = provider.ConsumeRandomLengthString(64);
    std::string text = provider.ConsumeRemainingBytesAsString();

    std::optional<URL> url = URL::fromString(text);
    if (url) checkAccepted(text, *url);
    std::optional<URL> base = URL::fromString(baseText);
    if (base) {
        checkAccepted(baseText, *base);
        if (std::optional<URL> resolved = URL::fromString(text, *base)) {
            FUZZ_REQUIRE(base->scheme().has_value());
            std::optional<URL> again = URL::fromString(resolved->absoluteString());
            FUZZ_REQUIRE(again == resolved);
        }

        // Query items of any UTF-8 text are escaped on the way in and come back as they were.
        if (fuzz::isValidUTF8(name) && fuzz::isValidUTF8(value)) {
            URLComponents parts(*base);
            std::vector<URLQueryItem> items{{name, value}, {value, std::nullopt}};
            parts.setQueryItems(items);
            FUZZ_REQUIRE(parts.queryItems() == items);
            FUZZ_REQUIRE(parts.url().has_value());
        }
    }
    return 0;
}
