#include "ApplicationStore/Helpers/WebAddress.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace quoril::ApplicationStore {

bool isWebScheme(std::string_view scheme, bool allowsPlainHTTP) {
    std::string lowered(scheme);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return lowered == "https" || (allowsPlainHTTP && lowered == "http");
}

}  // namespace quoril::ApplicationStore
