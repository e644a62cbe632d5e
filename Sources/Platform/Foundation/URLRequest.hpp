#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quoril {

// A request to a URL as the network layers take it: the URL's text, header fields sent with it, and the
// seconds it may take.
struct URLRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headerFields;
    double timeoutInterval = 60;

    bool operator==(const URLRequest&) const = default;
};

}  // namespace quoril
