#include "Previews/PreviewCache.hpp"

namespace quoril::Previews {

PreviewCache PreviewCache::noop() {
    return PreviewCache{
        .thumbnail = [](const Models::Attachment&) -> std::optional<Data> { return std::nullopt; },
    };
}

}  // namespace quoril::Previews
