#include "SpotlightClient/SpotlightClient.hpp"

namespace quoril {

SpotlightClient SpotlightClient::noop() {
    return SpotlightClient{.deleteIdentifiers = [](std::vector<Identifier>) -> Task<void> { co_return; }};
}

}  // namespace quoril
