#include "Platform/Foundation/URLComponents.hpp"

#include "Platform/Foundation/PercentEncoding.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <cctype>

namespace quoril {
namespace {

boost::urls::url parsed(const std::string& text) {
    // Empty components hold the empty text, which is a valid relative reference.
    return boost::urls::url(boost::urls::parse_uri_reference(text).value());
}

std::string decodedOrWritten(std::string_view text) {
    auto decoded = percentDecodedUTF8(text);
    return decoded ? *decoded : std::string(text);
}

std::vector<URLQueryItem> splitQuery(std::string_view query) {
    std::vector<URLQueryItem> items;
    if (query.empty()) return items;
    std::size_t start = 0;
    while (true) {
        std::size_t end = std::min(query.find('&', start), query.size());
        std::string_view piece = query.substr(start, end - start);
        std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            items.push_back({std::string(piece), std::nullopt});
        else
            items.push_back({std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1))});
        if (end == query.size()) break;
        start = end + 1;
    }
    return items;
}

std::string joinQuery(const std::vector<URLQueryItem>& items) {
    std::string query;
    for (const auto& item : items) {
        if (&item != &items.front()) query += '&';
        query += item.name;
        if (item.value) query += '=' + *item.value;
    }
    return query;
}

// Whether an escaped name or value can stand in a query unchanged.
bool isEncodedQueryText(std::string_view text, bool isName) {
    if (!percentDecoded(text)) return false;
    return std::all_of(text.begin(), text.end(), [isName](char c) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~%+").find(c) != std::string_view::npos)
            return true;
        if (c == '=') return !isName;
        return urlQueryItemAllowed.find(c) != std::string_view::npos;
    });
}

bool isScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

std::optional<URLComponents> URLComponents::fromString(std::string_view text) {
    auto url = URL::fromString(text);
    if (!url) return std::nullopt;
    return URLComponents(*url);
}

std::optional<std::string> URLComponents::scheme() const { return URL(text_).scheme(); }

void URLComponents::setScheme(const std::optional<std::string>& scheme) {
    auto url = parsed(text_);
    if (!scheme) {
        url.remove_scheme();
    } else {
        if (!isScheme(*scheme)) throw URL::Error(URL::Error::Case::invalidComponent, *scheme);
        url.set_scheme(*scheme);
    }
    text_ = url.buffer();
}

std::optional<std::string> URLComponents::host() const { return URL(text_).host(); }

void URLComponents::setHost(const std::optional<std::string>& host) {
    auto url = parsed(text_);
    if (!host)
        url.remove_authority();
    else
        url.set_host(*host);
    text_ = url.buffer();
}

std::optional<int> URLComponents::port() const { return URL(text_).port(); }

std::string URLComponents::path() const { return decodedOrWritten(percentEncodedPath()); }

std::string URLComponents::percentEncodedPath() const { return std::string(parsed(text_).encoded_path()); }

void URLComponents::setPath(std::string_view path) {
    auto url = parsed(text_);
    std::string encoded = percentEncoded(path, urlPathAllowed);
    // Keep the text one URL reference: a path after a host begins with "/", a path without a host never
    // begins with "//", and a first segment with ":" cannot pass for a scheme.
    if (url.has_authority() && !encoded.empty() && encoded.front() != '/') encoded.insert(0, "/");
    if (!url.has_authority() && encoded.starts_with("//")) encoded.insert(0, "/.");
    if (!url.has_scheme() && encoded.find(':') < encoded.find('/')) encoded.insert(0, "./");
    text_ = URL(text_).replacingPath(encoded).text_;
}

std::optional<std::string> URLComponents::percentEncodedQuery() const { return URL(text_).query(); }

std::optional<std::vector<URLQueryItem>> URLComponents::percentEncodedQueryItems() const {
    auto query = percentEncodedQuery();
    if (!query) return std::nullopt;
    return splitQuery(*query);
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    auto items = percentEncodedQueryItems();
    if (!items) return std::nullopt;
    for (auto& item : *items) {
        item.name = decodedOrWritten(item.name);
        if (item.value) item.value = decodedOrWritten(*item.value);
    }
    return items;
}

void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) return setPercentEncodedQueryItems(std::nullopt);
    std::vector<URLQueryItem> encoded;
    for (const auto& item : *items) {
        encoded.push_back({percentEncoded(item.name, urlQueryItemAllowed), std::nullopt});
        if (item.value) encoded.back().value = percentEncoded(*item.value, urlQueryItemAllowed);
    }
    setPercentEncodedQueryItems(encoded);
}

void URLComponents::setPercentEncodedQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    auto url = parsed(text_);
    if (!items) {
        url.remove_query();
    } else {
        for (const auto& item : *items) {
            if (!isEncodedQueryText(item.name, true) || (item.value && !isEncodedQueryText(*item.value, false)))
                throw URL::Error(URL::Error::Case::invalidComponent, item.name);
        }
        url.set_encoded_query(joinQuery(*items));
    }
    text_ = url.buffer();
}

std::optional<std::string> URLComponents::fragment() const {
    auto fragment = percentEncodedFragment();
    if (!fragment) return std::nullopt;
    return decodedOrWritten(*fragment);
}

std::optional<std::string> URLComponents::percentEncodedFragment() const { return URL(text_).fragment(); }

void URLComponents::setFragment(const std::optional<std::string>& fragment) {
    auto url = parsed(text_);
    if (!fragment)
        url.remove_fragment();
    else
        url.set_encoded_fragment(percentEncoded(*fragment, urlFragmentAllowed));
    text_ = url.buffer();
}

}  // namespace quoril
