#include "HTTPClient/LocalServers/LMStudioClient.hpp"

namespace quoril::HTTPClient {

namespace {

Task<void> refreshedAtOnce() {
    co_return;
}

}  // namespace

LMStudioClient LMStudioClient::noop() {
    return LMStudioClient{
        .models = [] { return std::vector<Models::LMStudioModel>(); },
        .refreshModels = [] { return refreshedAtOnce(); },
    };
}

}  // namespace quoril::HTTPClient
