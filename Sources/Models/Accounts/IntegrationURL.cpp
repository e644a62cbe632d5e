#include "Models/Accounts/IntegrationURL.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Models::IntegrationURL {
namespace {

constexpr std::string_view slackSuffix = ".slack.com";
constexpr std::string_view gitHubHosts[] = {"github.com", "www.github.com"};
constexpr std::string_view figmaHosts[] = {"figma.com", "www.figma.com"};

struct ParsedURL {
    std::string host;
    // "/" first when the path is absolute, then each non-empty segment, percent-decoded.
    std::vector<std::string> components;
    boost::urls::url_view view;
};

std::optional<ParsedURL> parse(std::string_view text) {
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
    ParsedURL url{std::string(parsed->encoded_host()), {}, *parsed};
    if (parsed->is_path_absolute()) url.components.emplace_back("/");
    for (auto segment : parsed->segments())
        if (!segment.empty()) url.components.push_back(segment);
    return url;
}

bool isOneOf(std::string_view host, const std::string_view (&hosts)[2]) {
    return host == hosts[0] || host == hosts[1];
}

// Every character has a Unicode numeric type (digits of any script, fractions and other numerals).
bool allNumeric(std::string_view text) {
    std::int32_t offset = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        if (character < 0 || u_getIntPropertyValue(character, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
    }
    return true;
}

// An optional "+" or "-", then one or more of the digits 0 to 9, within the signed 64-bit range.
bool isSignedInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::string number = (negative ? "-" : "") + std::string(text);
    std::int64_t value;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size();
}

}  // namespace

bool isSlack(std::string_view text) {
    auto url = parse(text);
    if (!url || !url->host.ends_with(slackSuffix) || url->host.size() == slackSuffix.size()) return false;
    const auto& components = url->components;
    if (components.size() < 3 || components[1] != "archives" || !components[2].starts_with('C')) return false;
    if (components.size() == 3) return true;
    return components[3].starts_with('p') && allNumeric(std::string_view(components[3]).substr(1));
}

bool isGitHub(std::string_view text) {
    auto url = parse(text);
    if (!url || !isOneOf(url->host, gitHubHosts)) return false;
    const auto& components = url->components;
    if (components.size() > 3)
        return (components[3] == "pull" || components[3] == "issues") && isSignedInteger(components.back());
    return components.size() == 3;
}

bool isFigma(std::string_view text) {
    auto url = parse(text);
    if (!url || !isOneOf(url->host, figmaHosts)) return false;
    bool hasDesign = false;
    for (const std::string& component : url->components) hasDesign = hasDesign || component == "design";
    if (!hasDesign || !url->view.has_query()) return false;
    for (auto item : url->view.params())
        if (item.key == "node-id") return item.has_value;
    return false;
}

bool isSupported(std::string_view url) {
    return isFigma(url) || isGitHub(url) || isSlack(url);
}

}  // namespace quoril::Models::IntegrationURL
