#pragma once

#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::ApplicationStore {

// The links the application hands out and accepts, in the product site's web form or the application's
// scheme form ("quoril:///a/space/<id>"): direct links to an item, a space or an item in a space, timeline
// links (the key in the fragment, a share code in "sc"), the link that creates a note, and the callback of
// an integration's web sign-in (always in scheme form).
class AppURL {
public:
    struct DirectLinkToItem {
        Identifier itemID;
        friend bool operator==(const DirectLinkToItem&, const DirectLinkToItem&) = default;
    };
    struct DirectLinkToItemInSpace {
        Identifier spaceID;
        Identifier itemID;
        friend bool operator==(const DirectLinkToItemInSpace&, const DirectLinkToItemInSpace&) = default;
    };
    struct DirectLinkToSpace {
        Identifier spaceID;
        friend bool operator==(const DirectLinkToSpace&, const DirectLinkToSpace&) = default;
    };
    struct SignInToIntegration {
        Models::IntegrationCredential credential;
        friend bool operator==(const SignInToIntegration&, const SignInToIntegration&) = default;
    };
    struct TimelineLink {
        Identifier linkID;
        Data privateKey;
        std::optional<std::string> shareCode;
        friend bool operator==(const TimelineLink&, const TimelineLink&) = default;
    };
    struct TimelineLinkToItem {
        Identifier linkID;
        Identifier itemID;
        Data privateKey;
        std::optional<std::string> shareCode;
        friend bool operator==(const TimelineLinkToItem&, const TimelineLinkToItem&) = default;
    };
    struct TimelineLinkCreateNote {
        friend bool operator==(const TimelineLinkCreateNote&, const TimelineLinkCreateNote&) = default;
    };
    using Value = std::variant<DirectLinkToItem, DirectLinkToItemInSpace, DirectLinkToSpace, SignInToIntegration,
                               TimelineLink, TimelineLinkToItem, TimelineLinkCreateNote>;

    template <typename Case>
    requires std::constructible_from<Value, Case> AppURL(Case value) : value_(std::move(value)) {}  // NOLINT

    const Value& value() const noexcept { return value_; }

    // The web form on the product site (the integration callback in scheme form). `now` turns expiry dates
    // into the seconds the callback carries.
    URL url(const LocalEnvironment::SettingsStore& settings, Date now) const;
    URL url(const LocalEnvironment::SettingsStore& settings) const;
    // The scheme form: scheme and empty host in place of the site's, path, query and fragment kept.
    URL urlSchemeURL(const LocalEnvironment::SettingsStore& settings, Date now) const;
    URL urlSchemeURL(const LocalEnvironment::SettingsStore& settings) const;

    // The link a URL denotes, or none for a URL that is not one of the application's links (another origin,
    // a malformed path or identifier, a callback without what its integration needs). Expiry seconds must
    // be finite and within ten years either way, or they count as missing.
    static std::optional<AppURL> from(const URL& url, const LocalEnvironment::SettingsStore& settings, Date now);
    static std::optional<AppURL> from(const URL& url, const LocalEnvironment::SettingsStore& settings);
    static bool isValid(const URL& url, const LocalEnvironment::SettingsStore& settings);

    friend bool operator==(const AppURL&, const AppURL&) = default;

private:
    Value value_;
};

// A number of seconds as a link carries it: a decimal floating-point text, whole, finite and within ten
// years of zero; anything else (hex, "nan", "inf", white space, 1e308) is none.
std::optional<double> linkSeconds(std::string_view text);

}  // namespace quoril::ApplicationStore
