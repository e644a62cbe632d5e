#include "HTTPClient/HTTPClientLog.hpp"

namespace quoril::HTTPClient {

Logger httpClientLogger(const LocalEnvironment::LocalEnvironment& environment) {
    std::string subsystem = environment.bundleIdentifier ? environment.bundleIdentifier() : std::string();
    return Logger(subsystem.empty() ? "app.velmora.httpclient" : subsystem, "http");
}

std::string errorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
    }
    return "unknown error";
}

}  // namespace quoril::HTTPClient
