#include "HTTPClient/LocalServers/OllamaClient.hpp"

namespace quoril::HTTPClient {

namespace {

Task<void> refreshedAtOnce() {
    co_return;
}

}  // namespace

OllamaClient OllamaClient::noop() {
    return OllamaClient{
        .models = [] { return std::vector<Models::OllamaModel>(); },
        .refreshModels = [] { return refreshedAtOnce(); },
    };
}

}  // namespace quoril::HTTPClient
