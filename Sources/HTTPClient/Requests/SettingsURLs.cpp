#include "HTTPClient/Requests/SettingsURLs.hpp"

namespace quoril::HTTPClient {

URL settingsURL(const LocalEnvironment::SettingsStore::URL& url) {
    const std::string text(url.buffer());
    auto parsed = URL::fromString(text);
    if (!parsed) throw URL::Error(URL::Error::Case::invalidComponent, text);
    return *parsed;
}

}  // namespace quoril::HTTPClient
