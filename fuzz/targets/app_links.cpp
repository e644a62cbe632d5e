// Application links from outside: a URL the application reads as one of its links builds its web form and
// its scheme form, both read back as the same link and build the same texts again; the expiry dates of a
// sign-in callback are within ten years of now, so no out-of-range number reaches a date.
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "FuzzSupport.hpp"
#include "Platform/Foundation/URL.hpp"

using namespace quoril;
using namespace quoril::ApplicationStore;
using namespace std::chrono_literals;

namespace {

const Date now = Date(std::chrono::seconds(1'700'000'000));
// Ten years of 365.25 days, and a second for rounding.
constexpr auto tenYears = std::chrono::seconds(315'576'001);

const LocalEnvironment::SettingsStore& settings() {
    static const LocalEnvironment::SettingsStore store = [] {
        auto store = LocalEnvironment::SettingsStore::fake();
        store.quorilBaseURL = [] { return boost::urls::url("https://site.example"); };
        store.quorilBaseURLs = [] {
            return std::vector<boost::urls::url>{boost::urls::url("https://site.example"),
                                                 boost::urls::url("https://alpha.example")};
        };
        store.quorilURLScheme = [] { return std::string("quoril"); };
        return store;
    }();
    return store;
}

void checkDate(const std::optional<Date>& date) {
    if (date) FUZZ_REQUIRE(*date >= now - tenYears && *date <= now + tenYears);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<URL> url = URL::fromString(fuzz::text(data, size));
    if (!url) return 0;
    std::optional<AppURL> link = AppURL::from(*url, settings(), now);
    if (!link) return 0;
    if (const auto* signIn = std::get_if<AppURL::SignInToIntegration>(&link->value())) {
        if (const auto* credential = signIn->credential.data()) {
            checkDate(credential->expiresAt);
            checkDate(credential->refreshTokenExpiresAt);
        }
    }
    for (const URL& built : {link->url(settings(), now), link->urlSchemeURL(settings(), now)}) {
        FUZZ_REQUIRE(URL::fromString(built.absoluteString()) == built);
        std::optional<AppURL> again = AppURL::from(built, settings(), now);
        FUZZ_REQUIRE(again == link);
        FUZZ_REQUIRE(again->url(settings(), now) == link->url(settings(), now));
        FUZZ_REQUIRE(again->urlSchemeURL(settings(), now) == link->urlSchemeURL(settings(), now));
    }
    return 0;
}
