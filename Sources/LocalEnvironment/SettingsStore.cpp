#include "LocalEnvironment/SettingsStore.hpp"

#include "LocalEnvironment/BuildSettings.hpp"

#include <boost/url/parse.hpp>

#include <stdexcept>

namespace quoril::LocalEnvironment {

namespace {

using URL = SettingsStore::URL;

URL parse(std::string_view text) {
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) throw std::logic_error("a build setting is not a URL: " + std::string(text));
    return URL(*parsed);
}

template <typename Value>
std::function<Value()> constant(Value value) {
    return [value = std::move(value)] { return value; };
}

bool isLoopbackHost(const boost::urls::url_view_base& url) {
    switch (url.host_type()) {
        case boost::urls::host_type::ipv4: return url.host_ipv4_address().is_loopback();
        case boost::urls::host_type::ipv6: return url.host_ipv6_address().is_loopback();
        case boost::urls::host_type::name: return url.host_name() == "localhost";
        default: return false;
    }
}

}  // namespace

bool isSecureOrLoopback(const boost::urls::url_view_base& url) {
    auto scheme = url.scheme();
    if (scheme == "https" || scheme == "wss") return url.has_authority() && !url.host().empty();
    return (scheme == "http" || scheme == "ws") && isLoopbackHost(url);
}

SettingsStore SettingsStore::production() {
    URL api = parse(BuildSettings::httpAPIBaseURL);
    std::vector<URL> sites;
    for (auto text : BuildSettings::quorilBaseURLs) sites.push_back(parse(text));
    URL whatIsNew = sites.front();
    whatIsNew.set_path("/api/whatsnew/posts");
    // The socket lives on the API's host; a loopback server speaks plain ws.
    URL socket = api;
    socket.set_scheme(api.scheme() == "https" ? "wss" : "ws");
    socket.set_path("/socket");

    SettingsStore store;
    store.httpAPIBaseURL = constant(api);
    store.httpUploadAPIBaseURL = constant(parse(BuildSettings::httpUploadAPIBaseURL));
    store.shareBaseURL = constant(parse(BuildSettings::shareBaseURL));
    store.urlScheme = constant(std::string("velmora"));
    store.quorilBaseURL = constant(sites.front());
    store.quorilBaseURLs = constant(sites);
    store.quorilURLScheme = constant(std::string("quoril"));
    store.websocketSharedSecret = constant(std::string(BuildSettings::websocketSharedSecret));
    store.websocketURL = constant(socket);
    store.whatIsNewURL = constant(whatIsNew);
    return store;
}

SettingsStore SettingsStore::fake() {
    URL root = parse("/");
    SettingsStore store;
    store.httpAPIBaseURL = constant(root);
    store.httpUploadAPIBaseURL = constant(root);
    store.shareBaseURL = constant(root);
    store.urlScheme = constant(std::string("/"));
    store.quorilBaseURL = constant(root);
    store.quorilBaseURLs = constant(std::vector<URL>{root});
    store.quorilURLScheme = constant(std::string("/"));
    store.websocketSharedSecret = constant(std::string("fake-secret"));
    store.websocketURL = constant(root);
    store.whatIsNewURL = constant(root);
    return store;
}

bool Platform::isDebug() {
    return BuildSettings::isDebug;
}

bool Platform::isProduction() {
    return BuildSettings::isProduction;
}

}  // namespace quoril::LocalEnvironment
