#include "Platform/Foundation/URL.hpp"

#include "Platform/Foundation/PercentEncoding.hpp"
#include "Platform/Foundation/UTF8.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>
#include <filesystem>

namespace quoril {
namespace {

const char* errorCaseName(URL::Error::Case errorCase) {
    switch (errorCase) {
        case URL::Error::Case::invalidFilePath: return "invalidFilePath";
        case URL::Error::Case::invalidComponent: return "invalidComponent";
    }
    return "unknown";
}

// Every URL holds a text that parsed when it was made, so parsing it again cannot fail.
boost::urls::url_view view(const std::string& text) { return boost::urls::parse_uri_reference(text).value(); }

std::optional<int> portNumber(std::string_view text) {
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port > 65535)
        return std::nullopt;
    return port;
}

bool isAccepted(std::string_view text) {
    if (text.empty()) return false;
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) return false;
    return !parsed->has_port() || parsed->port().empty() || portNumber(parsed->port());
}

std::string encodedPath(std::string_view path) { return percentEncoded(path, urlPathAllowed); }

URL fileURLFromAbsolutePath(std::string_view path, bool isDirectory) {
    std::string text = "file://" + encodedPath(path);
    if (isDirectory && text.back() != '/') text += '/';
    return *URL::fromString(text);
}

void checkFilePath(std::string_view path) {
    if (!isValidUTF8(path) || path.find('\0') != std::string_view::npos)
        throw URL::Error(URL::Error::Case::invalidFilePath, std::string(path));
}

}  // namespace

URL::Error::Error(Case errorCase, std::string text)
    : quoril::Error("URL.Error", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase)),
      errorCase_(errorCase),
      text_(std::move(text)) {}

std::optional<URL> URL::fromString(std::string_view text) {
    if (!isAccepted(text)) return std::nullopt;
    return URL(std::string(text));
}

std::optional<URL> URL::fromString(std::string_view text, const URL& base) {
    if (!isAccepted(text)) return std::nullopt;
    auto baseView = view(base.text_);
    if (!baseView.has_scheme()) return std::nullopt;
    boost::urls::url resolved;
    auto result = boost::urls::resolve(baseView, boost::urls::parse_uri_reference(text).value(), resolved);
    if (!result) return std::nullopt;
    // RFC 3986 drops ".." segments that would climb above the root; Boost.URL 1.81 keeps them.
    std::string path(resolved.encoded_path());
    std::size_t climbing = 0;
    while (path.compare(climbing, 3, "/..") == 0 && (path.size() == climbing + 3 || path[climbing + 3] == '/'))
        climbing += 3;
    if (climbing > 0) path = path.size() == climbing ? std::string("/") : path.substr(climbing);
    // Without an authority, a path that now begins with "//" would be read back as one ("s:/..//h:1/" is not
    // "s://h:1/"): "/." in front keeps it a path.
    if (!resolved.has_authority() && path.compare(0, 2, "//") == 0) path = "/." + path;
    std::string written = resolved.has_scheme() ? std::string(resolved.scheme()) + ":" : std::string();
    if (resolved.has_authority()) written += "//" + std::string(resolved.encoded_authority());
    written += path;
    if (resolved.has_query()) written += "?" + std::string(resolved.encoded_query());
    if (resolved.has_fragment()) written += "#" + std::string(resolved.encoded_fragment());
    return fromString(written);
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory) {
    checkFilePath(path);
    if (!path.empty() && path.front() == '/') return fileURLFromAbsolutePath(path, isDirectory);
    std::string directory = std::filesystem::current_path().string();
    checkFilePath(directory);
    return fileURLWithPath(path, isDirectory, fileURLFromAbsolutePath(directory, true));
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory, const URL& base) {
    checkFilePath(path);
    if (!path.empty() && path.front() == '/') return fileURLFromAbsolutePath(path, isDirectory);
    std::string relative = path.empty() ? std::string("./") : encodedPath(path);
    // A first segment with ":" would read as a scheme.
    if (relative.find(':') < relative.find('/')) relative = "./" + relative;
    if (isDirectory && (relative.empty() || relative.back() != '/')) relative += '/';
    auto resolved = fromString(relative, base);
    if (!resolved) throw Error(Error::Case::invalidComponent, base.text_);
    return *resolved;
}

std::optional<std::string> URL::scheme() const {
    auto url = view(text_);
    if (!url.has_scheme()) return std::nullopt;
    return std::string(url.scheme());
}

std::optional<std::string> URL::host() const {
    auto url = view(text_);
    if (!url.has_authority()) return std::nullopt;
    std::string_view host = url.encoded_host();
    if (url.host_type() == boost::urls::host_type::ipv6 || url.host_type() == boost::urls::host_type::ipvfuture)
        return std::string(host.substr(1, host.size() - 2));
    auto decoded = percentDecodedUTF8(host);
    return decoded ? *decoded : std::string(host);
}

std::optional<int> URL::port() const {
    auto url = view(text_);
    if (!url.has_port()) return std::nullopt;
    return portNumber(url.port());
}

std::string URL::path() const {
    std::string_view encoded = view(text_).encoded_path();
    auto decoded = percentDecodedUTF8(encoded);
    std::string path = decoded ? *decoded : std::string(encoded);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::vector<std::string> URL::pathComponents() const {
    std::string path = this->path();
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/') components.emplace_back("/");
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string URL::lastPathComponent() const {
    auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    std::size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

std::optional<std::string> URL::query() const {
    auto url = view(text_);
    if (!url.has_query()) return std::nullopt;
    return std::string(url.encoded_query());
}

std::optional<std::string> URL::fragment() const {
    auto url = view(text_);
    if (!url.has_fragment()) return std::nullopt;
    return std::string(url.encoded_fragment());
}

bool URL::isFileURL() const {
    auto url = view(text_);
    return url.has_scheme() && url.scheme_id() == boost::urls::scheme::file;
}

bool URL::hasDirectoryPath() const {
    std::string_view path = view(text_).encoded_path();
    return !path.empty() && path.back() == '/';
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    auto url = view(text_);
    std::string path(url.encoded_path());
    if ((path.empty() && url.has_authority()) || (!path.empty() && path.back() != '/')) path += '/';
    path += encodedPath(component);
    if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
    return replacingPath(path);
}

URL URL::deletingLastPathComponent() const {
    auto url = view(text_);
    std::string path(url.encoded_path());
    if (path == "/") return *this;
    if (path.empty()) return replacingPath(url.has_authority() ? "/" : "./");
    if (!path.empty() && path.back() == '/') path.pop_back();
    std::size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    return replacingPath(path);
}

URL URL::replacingPath(std::string_view encodedPath) const {
    std::string_view path = view(text_).encoded_path();
    auto start = static_cast<std::size_t>(path.data() - text_.data());
    return URL(text_.substr(0, start) + std::string(encodedPath) + text_.substr(start + path.size()));
}

}  // namespace quoril
