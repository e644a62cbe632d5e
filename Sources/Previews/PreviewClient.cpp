#include "Previews/PreviewClient.hpp"

namespace quoril::Previews {

PreviewClient PreviewClient::noop() {
    return PreviewClient{
        .generate = [](Models::Attachment&) -> Task<std::optional<Preview>> { co_return std::nullopt; },
    };
}

}  // namespace quoril::Previews
