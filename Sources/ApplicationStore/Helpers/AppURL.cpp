#include "ApplicationStore/Helpers/AppURL.hpp"

#include "ApplicationStore/Helpers/URLAndTypeHelpers.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Models/Coding/Overloaded.hpp"
#include "Platform/Foundation/URLComponents.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace quoril::ApplicationStore {

namespace {

using Models::IntegrationCredential;
using Models::IntegrationType;
using Settings = LocalEnvironment::SettingsStore;

// Ten years of 365.25 days.
constexpr double maximumLinkSeconds = 10 * 365.25 * 24 * 60 * 60;

Date systemNow() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return result;
}

std::optional<Identifier> identifier(std::string_view text) {
    try {
        return Identifier::fromBase64URLEncoded(text);
    } catch (const Identifier::Error&) {
        return std::nullopt;
    }
}

// The settings hold Boost.URL values; links are built on ours.
URL siteURL(const Settings::URL& url) {
    return URL::fromString(std::string(url.buffer())).value_or(*URL::fromString("about:blank"));
}

std::vector<URL> siteURLs(const Settings& settings) {
    std::vector<URL> sites;
    for (const auto& site : settings.quorilBaseURLs()) sites.push_back(siteURL(site));
    return sites;
}

URL appending(URL url, std::initializer_list<std::string_view> segments) {
    for (auto segment : segments) url = url.appendingPathComponent(segment);
    return url;
}

std::string secondsText(Date date, Date now) {
    double seconds = std::chrono::duration<double>(date - now).count();
    std::array<char, 32> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    return std::string(buffer.data(), end);
}

URL timelineURL(URL url, const Data& privateKey, const std::optional<std::string>& shareCode) {
    URLComponents components(url);
    if (shareCode) {
        auto items = components.queryItems().value_or(std::vector<URLQueryItem>{});
        items.push_back(URLQueryItem{"sc", *shareCode});
        components.setQueryItems(items);
    }
    components.setFragment(base64URLEncodedString(privateKey));
    return components.url().value_or(url);
}

URL integrationCallback(const IntegrationCredential& credential, const Settings& settings, Date now) {
    auto text =
        settings.quorilURLScheme() + ":///integrations/" + std::string(credential.type().rawValue()) + "/signin";
    auto components = URLComponents::fromString(text);
    const auto* data = credential.data();
    if (!components || !data) return *URL::fromString(text);
    std::vector<URLQueryItem> items{URLQueryItem{"accessToken", data->accessToken}};
    if (data->userID) items.push_back(URLQueryItem{"userId", *data->userID});
    if (data->expiresAt) items.push_back(URLQueryItem{"expiresIn", secondsText(*data->expiresAt, now)});
    if (data->refreshToken) items.push_back(URLQueryItem{"refreshToken", *data->refreshToken});
    if (data->refreshTokenExpiresAt) {
        items.push_back(URLQueryItem{"refreshTokenExpiresIn", secondsText(*data->refreshTokenExpiresAt, now)});
    }
    components->setQueryItems(items);
    return components->url().value_or(*URL::fromString(text));
}

// Moves a host word of the scheme form into the path: quoril://a/space/X reads as quoril:///a/space/X.
std::optional<URLComponents> normalised(URLComponents components, const Settings& settings) {
    auto scheme = components.scheme();
    auto host = components.host();
    if (!scheme || *scheme != settings.quorilURLScheme() || !host) return components;
    auto word = lowercased(*host);
    if (word != "a" && word != "s" && word != "integrations" && word != "note") return components;
    auto text = *scheme + ":///" + word + components.percentEncodedPath();
    if (auto query = components.percentEncodedQuery()) text += "?" + *query;
    if (auto fragment = components.percentEncodedFragment()) text += "#" + *fragment;
    return URLComponents::fromString(text);
}

bool hasAcceptedOrigin(const URLComponents& components, const Settings& settings) {
    auto scheme = components.scheme();
    if (!scheme) return false;
    auto bases = siteURLs(settings);
    bool schemeAccepted =
        *scheme == settings.quorilURLScheme() ||
        std::any_of(bases.begin(), bases.end(), [&](const URL& base) { return base.scheme() == scheme; });
    auto host = components.host().value_or("");
    bool hostAccepted = host.empty() || std::any_of(bases.begin(), bases.end(),
                                                    [&](const URL& base) { return base.host().value_or("") == host; });
    return schemeAccepted && hostAccepted;
}

std::optional<AppURL> timelineLink(const std::vector<std::string>& rest, const URLComponents& components) {
    std::optional<std::string> shareCode;
    if (auto items = components.queryItems()) {
        auto found = std::find_if(items->begin(), items->end(),
                                  [](const URLQueryItem& item) { return lowercased(item.name) == "sc"; });
        if (found != items->end()) shareCode = found->value;
    }
    auto key = base64URLDecoded(components.fragment().value_or(""));
    if (!key) return std::nullopt;
    if (rest.size() == 3 || rest.size() == 4) {
        auto link = identifier(rest[0]);
        auto item = identifier(rest[2]);
        if (!link || lowercased(rest[1]) != "items" || !item) return std::nullopt;
        return AppURL::TimelineLinkToItem{*link, *item, *key, shareCode};
    }
    if (rest.size() == 1) {
        auto link = identifier(rest[0]);
        if (!link) return std::nullopt;
        return AppURL::TimelineLink{*link, *key, shareCode};
    }
    return std::nullopt;
}

std::optional<AppURL> directLink(const std::vector<std::string>& rest) {
    if (rest.size() == 2) {
        auto id = identifier(rest[1]);
        if (!id) return std::nullopt;
        auto word = lowercased(rest[0]);
        if (word == "space") return AppURL::DirectLinkToSpace{*id};
        if (word == "items") return AppURL::DirectLinkToItem{*id};
        return std::nullopt;
    }
    if (rest.size() == 4) {
        auto space = identifier(rest[1]);
        auto item = identifier(rest[3]);
        if (lowercased(rest[0]) != "space" || lowercased(rest[2]) != "items" || !space || !item) return std::nullopt;
        return AppURL::DirectLinkToItemInSpace{*space, *item};
    }
    return std::nullopt;
}

std::optional<Date> expiry(const std::optional<std::string>& text, Date now) {
    if (!text) return std::nullopt;
    auto seconds = linkSeconds(*text);
    if (!seconds) return std::nullopt;
    return now + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*seconds));
}

std::optional<AppURL> integrationCallback(const std::vector<std::string>& rest, const URLComponents& components,
                                          Date now) {
    auto items = components.queryItems();
    if (rest.size() != 2 || rest[1] != "signin" || !items || items->empty()) return std::nullopt;
    std::map<std::string, std::optional<std::string>, std::less<>> values;
    for (const auto& item : *items) {
        if (item.name == "accessToken" || item.name == "userId" || item.name == "expiresIn" ||
            item.name == "refreshToken" || item.name == "refreshTokenExpiresIn") {
            values[item.name] = item.value;
        }
    }
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(name);
        return found == values.end() ? std::nullopt : found->second;
    };
    auto accessToken = value("accessToken");
    if (!accessToken) return std::nullopt;
    auto expiresAt = expiry(value("expiresIn"), now);
    auto refreshTokenExpiresAt = expiry(value("refreshTokenExpiresIn"), now);
    const auto& service = rest[0];
    if (service == "figma") {
        auto userID = value("userId");
        auto refreshToken = value("refreshToken");
        if (!userID || !expiresAt || !refreshToken) return std::nullopt;
        return AppURL::SignInToIntegration{
            IntegrationCredential::Data{IntegrationType::figma, userID, *accessToken, refreshToken, expiresAt}};
    }
    if (service == "github") {
        auto refreshToken = value("refreshToken");
        if (!expiresAt || !refreshToken || !refreshTokenExpiresAt) return std::nullopt;
        return AppURL::SignInToIntegration{IntegrationCredential::Data{
            IntegrationType::github, std::nullopt, *accessToken, refreshToken, expiresAt, refreshTokenExpiresAt}};
    }
    if (service == "slack") {
        return AppURL::SignInToIntegration{
            IntegrationCredential::Data{IntegrationType::slack, std::nullopt, *accessToken}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> linkSeconds(std::string_view text) {
    // A decimal reader takes one sign; from_chars takes only "-".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    double seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(seconds) || std::fabs(seconds) > maximumLinkSeconds) return std::nullopt;
    return seconds;
}

URL AppURL::url(const Settings& settings, Date now) const {
    auto base = [&] { return siteURL(settings.quorilBaseURL()); };
    return std::visit(
        Models::Overloaded{
            [&](const DirectLinkToItem& link) {
                return appending(base(), {"a", "items", link.itemID.base64URLEncodedString()});
            },
            [&](const DirectLinkToSpace& link) {
                return appending(base(), {"a", "space", link.spaceID.base64URLEncodedString()});
            },
            [&](const DirectLinkToItemInSpace& link) {
                return appending(base(), {"a", "space", link.spaceID.base64URLEncodedString(), "items",
                                          link.itemID.base64URLEncodedString()});
            },
            [&](const TimelineLink& link) {
                return timelineURL(appending(base(), {"s", link.linkID.base64URLEncodedString()}), link.privateKey,
                                   link.shareCode);
            },
            [&](const TimelineLinkToItem& link) {
                return timelineURL(appending(base(), {"s", link.linkID.base64URLEncodedString(), "items",
                                                      link.itemID.base64URLEncodedString()}),
                                   link.privateKey, link.shareCode);
            },
            [&](const TimelineLinkCreateNote&) { return appending(base(), {"note"}); },
            [&](const SignInToIntegration& link) { return integrationCallback(link.credential, settings, now); },
        },
        value_);
}

URL AppURL::url(const Settings& settings) const {
    return url(settings, systemNow());
}

URL AppURL::urlSchemeURL(const Settings& settings, Date now) const {
    URLComponents components(url(settings, now));
    auto text = settings.quorilURLScheme() + "://" + components.percentEncodedPath();
    if (auto query = components.percentEncodedQuery()) text += "?" + *query;
    if (auto fragment = components.percentEncodedFragment()) text += "#" + *fragment;
    return URL::fromString(text).value_or(url(settings, now));
}

URL AppURL::urlSchemeURL(const Settings& settings) const {
    return urlSchemeURL(settings, systemNow());
}

std::optional<AppURL> AppURL::from(const URL& url, const Settings& settings, Date now) {
    auto parsed = URLComponents::fromString(url.absoluteString());
    if (!parsed) return std::nullopt;
    auto components = normalised(*parsed, settings);
    if (!components || !hasAcceptedOrigin(*components, settings)) return std::nullopt;
    auto parts = pathComponents(*components);
    if (parts.size() == 1 && parts[0] == "note") return TimelineLinkCreateNote{};
    if (parts.empty()) return std::nullopt;
    auto first = lowercased(parts[0]);
    std::vector<std::string> rest(parts.begin() + 1, parts.end());
    if (components->fragment() && first == "s") return timelineLink(rest, *components);
    if (first == "a") return directLink(rest);
    if (first == "integrations") return integrationCallback(rest, *components, now);
    return std::nullopt;
}

std::optional<AppURL> AppURL::from(const URL& url, const Settings& settings) {
    return from(url, settings, systemNow());
}

bool AppURL::isValid(const URL& url, const Settings& settings) {
    return from(url, settings).has_value();
}

}  // namespace quoril::ApplicationStore
