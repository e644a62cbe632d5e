#include "ApplicationClient/SupportMail.hpp"

#include <array>
#include <cctype>

namespace quoril::ApplicationClient {

std::string percentEncodeUnreserved(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
            continue;
        }
        encoded += '%';
        encoded += hex[c >> 4];
        encoded += hex[c & 0x0f];
    }
    return encoded;
}

std::vector<std::string> supportMailLinks(std::string_view address, std::string_view subject) {
    static constexpr std::array<std::string_view, 4> prefixes{
        "googlegmail:///co?to=",
        "readdle-spark://compose?recipient=",
        "fastmail://mail/compose?to=",
        "mailto:?to=",
    };
    auto encodedSubject = percentEncodeUnreserved(subject);
    std::vector<std::string> links;
    for (auto prefix : prefixes) {
        links.push_back(std::string(prefix) + std::string(address) + "&subject=" + encodedSubject);
    }
    return links;
}

}  // namespace quoril::ApplicationClient
