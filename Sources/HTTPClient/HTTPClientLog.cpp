#include "HTTPClient/HTTPClientLog.hpp"

namespace quoril::HTTPClient {

Logger httpClientLogger(const LocalEnvironment::LocalEnvironment& environment) {
    std::string subsystem = environment.bundleIdentifier ? environment.bundleIdentifier() : std::string();
    return Logger(subsystem.empty() ? "app.velmora.httpclient" : subsystem, "http");
}

}  // namespace quoril::HTTPClient
