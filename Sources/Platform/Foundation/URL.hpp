#pragma once

#include "Platform/Error/Error.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

// A URL: an RFC 3986 URI reference kept as the exact text it was made from. Equality and hashing are those
// of that text (absoluteString), so "http://a/b" and "HTTP://a/b" are two URLs.
//
// Accepted texts: every non-empty text that the RFC 3986 URI-reference grammar reads whole, with a port of
// at most 65535. Refused: the empty text, any space, control or non-ASCII character (an IDN host must come
// in its "xn--" form), a "%" not followed by two hex digits, brackets outside an IP-literal host, and
// anything else the grammar does not allow. Texts are never trimmed, repaired or escaped on the way in.
class URL {
public:
    class Error : public quoril::Error {
    public:
        enum class Case {
            // A file path that is not UTF-8 text or holds a NUL byte: it cannot be carried unchanged.
            invalidFilePath,
            // A component that cannot be put into a URL as given.
            invalidComponent,
        };

        Error(Case errorCase, std::string text);
        Case errorCase() const noexcept { return errorCase_; }
        const std::string& text() const noexcept { return text_; }

    private:
        Case errorCase_;
        std::string text_;
    };

    // The URL of the text, or nothing when the text is refused (see above).
    static std::optional<URL> fromString(std::string_view text);
    // The text resolved against an absolute base (RFC 3986, section 5); nothing when the text is refused or
    // the base has no scheme.
    static std::optional<URL> fromString(std::string_view text, const URL& base);
    // A "file" URL of a path, percent-encoded so that path() gives it back byte for byte. A relative path
    // is taken below the current directory, or below base when one is given (an absolute path ignores the
    // base). A directory URL ends in "/". Throws Error(invalidFilePath) for a path that is not UTF-8 or
    // holds a NUL byte, rather than changing it.
    static URL fileURLWithPath(std::string_view path, bool isDirectory);
    static URL fileURLWithPath(std::string_view path, bool isDirectory, const URL& base);

    const std::string& absoluteString() const noexcept { return text_; }
    const std::string& description() const noexcept { return text_; }

    // The scheme as written (letter case kept); nothing for a relative reference.
    std::optional<std::string> scheme() const;
    // The host, percent-decoded and in its written case, without the brackets of an IP-literal; nothing
    // when the URL has no authority.
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    // The path, percent-decoded, without a trailing "/" (except for the root "/" itself). Decoding that
    // would give bytes that are not UTF-8 leaves the path as written.
    std::string path() const;
    // "/" first when the path begins with "/", then every non-empty segment of path() in order.
    std::vector<std::string> pathComponents() const;
    // The last of pathComponents(); empty for an empty path.
    std::string lastPathComponent() const;
    // The text after the last "." of the last path component; empty when there is none, or when the only
    // "." begins or ends the component.
    std::string pathExtension() const;
    // The query and the fragment as written (percent-encoded); nothing when absent.
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    bool isFileURL() const;
    // Whether the path ends in "/".
    bool hasDirectoryPath() const;

    // The URL with the component (percent-encoded as a path) added after the path's last "/", and a final
    // "/" when isDirectory; query and fragment are kept.
    URL appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    // The URL of the enclosing directory: the path up to and including the "/" before its last component.
    // The root stays the root; a relative path of one component gives "./".
    URL deletingLastPathComponent() const;

    bool operator==(const URL& other) const noexcept { return text_ == other.text_; }

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    // The same URL with another (valid, escaped) path.
    URL replacingPath(std::string_view encodedPath) const;
    friend class URLComponents;

    std::string text_;
};

}  // namespace quoril

template <>
struct std::hash<quoril::URL> {
    std::size_t operator()(const quoril::URL& url) const noexcept {
        return std::hash<std::string>()(url.absoluteString());
    }
};
