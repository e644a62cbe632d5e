#include "HTTPClient/Requests/StringHeaderFields.hpp"

namespace quoril::HTTPClient {

std::map<std::string, std::string> stringHeaderFields(const Net::HeaderFields& fields) {
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : fields) {
        auto [entry, inserted] = headers.emplace(name, value);
        if (!inserted) entry->second += ", " + value;
    }
    return headers;
}

}  // namespace quoril::HTTPClient
