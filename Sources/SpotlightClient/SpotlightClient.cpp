#include "SpotlightClient/SpotlightClient.hpp"

namespace quoril::SpotlightClient {

SpotlightClient SpotlightClient::noop() {
    return SpotlightClient{
        .deleteItems = [](std::vector<Identifier>) -> Task<void> { co_return; },
        .deleteAll = []() -> Task<void> { co_return; },
        .updateOnFocus = [](Identifier) -> Task<std::optional<std::vector<Identifier>>> { co_return std::nullopt; },
    };
}

}  // namespace quoril::SpotlightClient
