#include "ImportClient/ImportClient.hpp"

namespace quoril::ImportClient {

ImportClient ImportClient::noop() {
    return ImportClient{
        .importLocalAsset = [](LocalAsset, Identifier, std::optional<Models::DayDate>) -> Task<void> { co_return; },
        .cancelImports = [](const std::vector<Identifier>&) {},
    };
}

}  // namespace quoril::ImportClient
