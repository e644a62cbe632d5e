#pragma once

#include <boost/url/url.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quoril::LocalEnvironment {

// The settings of one build: where the HTTP API, uploads, share links and the realtime socket live, the
// product's own sites and URL schemes, and the realtime connection's shared secret. All fixed when the
// program is built (CMake cache variables); plain http and ws only for loopback hosts. Never log the
// secret or the websocket URL's query.
struct SettingsStore {
    using URL = boost::urls::url;

    std::function<URL()> httpAPIBaseURL;
    std::function<URL()> httpUploadAPIBaseURL;
    std::function<URL()> shareBaseURL;
    std::function<std::string()> urlScheme;
    std::function<URL()> quorilBaseURL;
    std::function<std::vector<URL>()> quorilBaseURLs;
    std::function<std::string()> quorilURLScheme;
    std::function<std::string()> websocketSharedSecret;
    std::function<URL()> websocketURL;
    std::function<URL()> whatIsNewURL;

    static SettingsStore production();
    static SettingsStore fake();
};

// The build's flags.
struct Platform {
    static constexpr bool isIOS = false;
    static constexpr bool isMacCatalyst = false;
    static constexpr bool isMacOS = false;
    static constexpr bool isSimulator = false;
    static bool isDebug();
    static bool isProduction();
    // No on-device system language model exists here.
    static bool isFoundationModelAvailable() { return false; }
};

// Whether a URL may be used: https or wss, or plain http or ws to a loopback host.
bool isSecureOrLoopback(const boost::urls::url_view_base& url);

}  // namespace quoril::LocalEnvironment
