#include "ApplicationStore/Helpers/LinkExtractor.hpp"

#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Platform/Foundation/NSRegularExpression.hpp"

#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quoril::ApplicationStore {

namespace {

// What may follow a link's start: anything but white space, control characters, the characters RFC 3986
// never allows, and CJK punctuation (an ideographic full stop ends a link as a space does).
constexpr std::string_view linkBody = R"([^\s\p{Cc}<>"`\{\}|\\^\x{3000}-\x{303F}])";

// At one position the alternatives are tried in order: a link with a scheme (group 1), a mailto address, a
// bare e-mail address (so that a "www." inside one is not taken for a link), a "www." name (group 2). None
// starts inside a run of its own characters, which keeps the search linear; a link may follow other scripts
// directly, as they are written without spaces.
const NSRegularExpression& linkExpression() {
    static const NSRegularExpression expression(
        std::string(R"(((?<![A-Za-z0-9+.\-])[A-Za-z][A-Za-z0-9+.\-]*://)") + std::string(linkBody) + "+)" +
        R"(|(?<![\p{L}\p{N}.])[Mm][Aa][Ii][Ll][Tt][Oo]:)" + std::string(linkBody) + "+" +
        R"(|(?<![\p{L}\p{N}._%+\-])[\p{L}\p{N}._%+\-]+@[\p{L}\p{N}\-]+(?:\.[\p{L}\p{N}\-]+)+)" +
        R"(|((?<![A-Za-z0-9.@/\-])[Ww][Ww][Ww]\.[\p{L}\p{N}])" + std::string(linkBody) + "*)");
    return expression;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowercasedASCII(std::string_view text) {
    std::string lowered(text);
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// Whether the last scalar is punctuation that ends a sentence rather than a link: ASCII ".,:;!?'" and, beyond
// ASCII, other, initial and final punctuation ("…", "”", "»").
bool endsWithTrailingPunctuation(std::string_view text, std::size_t& scalarBegin) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
        scalarBegin = text.size() - 1;
        return std::string_view(".,:;!?'").find(static_cast<char>(last)) != std::string_view::npos;
    }
    auto offset = static_cast<std::int32_t>(text.size());
    UChar32 scalar = 0;
    U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, offset, scalar);
    scalarBegin = static_cast<std::size_t>(offset);
    if (scalar < 0) return false;
    const auto type = u_charType(scalar);
    return type == U_OTHER_PUNCTUATION || type == U_INITIAL_PUNCTUATION || type == U_FINAL_PUNCTUATION ||
           type == U_END_PUNCTUATION;
}

// The match without what a reader would not take for part of the link: sentence punctuation after it, and a
// closing bracket that closes nothing inside it ("(see https://a.example/x)", but ".../Foo_(bar)" keeps its own).
std::string_view trimmedLink(std::string_view match) {
    while (!match.empty()) {
        const char last = match.back();
        if (last == ')' || last == ']' || last == '}') {
            const char open = last == ')' ? '(' : last == ']' ? '[' : '{';
            if (std::count(match.begin(), match.end(), last) > std::count(match.begin(), match.end(), open)) {
                match.remove_suffix(1);
                continue;
            }
            break;
        }
        std::size_t scalarBegin = 0;
        if (!endsWithTrailingPunctuation(match, scalarBegin)) break;
        match = match.substr(0, scalarBegin);
    }
    return match;
}

// The host in its ASCII form: unchanged when it is ASCII, else by IDNA (UTS #46, nontransitional); nothing
// when IDNA refuses it.
std::optional<std::string> asciiHost(std::string_view host) {
    if (isASCII(host)) return std::string(host);
    UErrorCode status = U_ZERO_ERROR;
    static const std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, status));
    if (!idna) return std::nullopt;
    std::string ascii;
    icu::StringByteSink<std::string> sink(&ascii);
    icu::IDNAInfo info;
    idna->nameToASCII_UTF8(icu::StringPiece(host.data(), static_cast<std::int32_t>(host.size())), sink, info, status);
    if (U_FAILURE(status) || info.hasErrors() || ascii.empty()) return std::nullopt;
    return ascii;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The text with what a URL cannot hold as written percent-encoded: bytes beyond ASCII, a "%" that starts no
// escape, brackets, the given extra delimiters, and every "#" after the first when keepFirstHash is set.
std::string escaped(std::string_view text, std::string_view extra, bool keepFirstHash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    bool hashSeen = !keepFirstHash;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const auto byte = static_cast<unsigned char>(c);
        bool escape = byte >= 0x80 || c == '[' || c == ']' || extra.find(c) != std::string_view::npos;
        if (c == '%') escape = index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2]);
        if (c == '#') {
            escape = hashSeen;
            hashSeen = true;
        }
        if (!escape) {
            result += c;
            continue;
        }
        result += '%';
        result += hex[byte >> 4];
        result += hex[byte & 0x0F];
    }
    return result;
}

// The web URL a link's text stands for: scheme in lower case (RFC 3986's canonical form), host in ASCII, the
// rest escaped. Nothing for another scheme, a link without host, or a text that stays no URL.
std::optional<URL> webURL(std::string_view link) {
    const auto separator = link.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const auto scheme = lowercasedASCII(link.substr(0, separator));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const auto rest = link.substr(separator + 3);
    const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const auto authority = rest.substr(0, authorityEnd);
    const auto at = authority.rfind('@');
    const auto userInfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
    const auto hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);

    std::string host, port;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const auto close = hostAndPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = hostAndPort.substr(0, close + 1);
        port = hostAndPort.substr(close + 1);
    } else {
        const auto colon = std::min(hostAndPort.find(':'), hostAndPort.size());
        auto ascii = asciiHost(hostAndPort.substr(0, colon));
        if (!ascii) return std::nullopt;
        host = std::move(*ascii);
        port = hostAndPort.substr(colon);
    }
    if (host.empty()) return std::nullopt;

    std::string text = scheme + "://";
    if (!userInfo.empty()) text += escaped(userInfo.substr(0, userInfo.size() - 1), "@", false) + "@";
    text += host + port + escaped(rest.substr(authorityEnd), "", true);
    auto url = URL::fromString(text);
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    return url;
}

struct Found {
    std::size_t begin;
    std::size_t end;
    URL url;
};

std::vector<Found> webLinks(std::string_view text) {
    std::vector<Found> found;
    for (const auto& match : linkExpression().matches(text)) {
        // Addresses of other kinds are matched only so that no link is found inside them.
        const bool withScheme = match.range(1).has_value();
        const bool bareName = match.range(2).has_value();
        if (!withScheme && !bareName) continue;
        const auto range = *match.range(0);
        const auto link = trimmedLink(text.substr(range.location, range.length));
        if (link.empty()) continue;
        // A "www." name is taken as an http link, as people type it.
        auto url = webURL(bareName ? "http://" + std::string(link) : std::string(link));
        if (url) found.push_back({range.location, range.location + link.size(), std::move(*url)});
    }
    return found;
}

LinkExtractor::Extraction extractLinks(const std::string& text) {
    std::vector<Found> found;
    try {
        found = webLinks(text);
    } catch (const NSRegularExpression::Error&) {
        // A text too long to search in time stays whole: it becomes a note, and nothing of it is lost.
        return {{}, text};
    }
    if (found.empty()) return {{}, text};
    LinkExtractor::Extraction extraction;
    for (const auto& link : found) extraction.links.push_back(link.url);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.begin > b.begin; });
    auto rest = text;
    for (const auto& link : found) rest.erase(link.begin, link.end - link.begin);
    auto trimmed = trimmingWhitespacesAndNewlines(rest);
    if (!trimmed.empty()) extraction.leftover = std::move(trimmed);
    return extraction;
}

}  // namespace

LinkExtractor LinkExtractor::production() {
    return LinkExtractor{
        .extract = [](std::string text) -> Task<Extraction> { co_return extractLinks(text); },
    };
}

LinkExtractor LinkExtractor::noop() {
    return LinkExtractor{
        .extract = [](std::string text) -> Task<Extraction> {
            co_return Extraction{{}, std::move(text)};
        },
    };
}

}  // namespace quoril::ApplicationStore
