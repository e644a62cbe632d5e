#include "SpotlightClient/SpotlightClient.hpp"

namespace quoril::SpotlightClient {

SpotlightClient SpotlightClient::noop() {
    return SpotlightClient{
        .deleteItems = [](std::vector<Identifier>) -> Task<void> { co_return; },
        .deleteAll = []() -> Task<void> { co_return; },
    };
}

}  // namespace quoril::SpotlightClient
