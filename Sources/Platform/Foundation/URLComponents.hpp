#pragma once

#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

// One name and value of a URL's query; an item written without "=" has no value.
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const URLQueryItem&) const = default;
};

// A URL taken apart into its parts, changed part by part and put back together. Getters without
// "percentEncoded" in their name give decoded texts (texts whose escapes do not decode to UTF-8 come back as
// written); setters of decoded texts escape what the part cannot hold.
class URLComponents {
public:
    // Empty components: the URL "" (which url() refuses).
    URLComponents() = default;
    // The components of a URL text that URL::fromString accepts, or nothing.
    static std::optional<URLComponents> fromString(std::string_view text);
    explicit URLComponents(const URL& url) : text_(url.absoluteString()) {}

    std::optional<std::string> scheme() const;
    // Throws URL::Error(invalidComponent) for a text that is not a scheme (a letter, then letters, digits,
    // "+", "-" or ".").
    void setScheme(const std::optional<std::string>& scheme);
    std::optional<std::string> host() const;
    void setHost(const std::optional<std::string>& host);
    std::optional<int> port() const;
    std::string path() const;
    std::string percentEncodedPath() const;
    void setPath(std::string_view path);

    std::optional<std::string> percentEncodedQuery() const;
    // The query split at "&", each piece at its first "="; nothing without a query, no items for "?".
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    std::optional<std::vector<URLQueryItem>> percentEncodedQueryItems() const;
    // Nothing removes the query. Names and values are escaped, "&", "=", "+" and "#" included.
    void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);
    // Takes texts that are already escaped; throws URL::Error(invalidComponent) for a name or value with a
    // character a query item cannot hold ("&", "=" in a name, "#", a space, a bad escape...).
    void setPercentEncodedQueryItems(const std::optional<std::vector<URLQueryItem>>& items);

    std::optional<std::string> fragment() const;
    std::optional<std::string> percentEncodedFragment() const;
    void setFragment(const std::optional<std::string>& fragment);

    // The URL of the parts, or nothing when they make no URL text that URL::fromString accepts.
    std::optional<URL> url() const { return URL::fromString(text_); }
    const std::string& string() const noexcept { return text_; }

    bool operator==(const URLComponents&) const = default;

private:
    explicit URLComponents(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace quoril
