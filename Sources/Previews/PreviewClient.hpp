#pragma once

#include "Identifier/Identifier.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quoril::Previews {

// Makes the previews of attachments.
struct PreviewClient {
    // The preview files made for one attachment, to import into the space.
    struct Preview {
        std::vector<LocalAsset> assets;
        Identifier spaceID;
        std::optional<Models::DayDate> day;
        std::int64_t thumbnailQuality = 0;
    };

    // Renders the attachment's preview. It may set the attachment's blur hash, dimensions and encrypted
    // metadata in place; the caller keeps the attachment alive until the task ends. None when there is
    // nothing to import.
    std::function<Task<std::optional<Preview>>(Models::Attachment& attachment)> generate;

    // Makes nothing: every attachment has no preview. Never drive the preview queue with it, which would
    // drop every queued entry.
    static PreviewClient noop();
};

}  // namespace quoril::Previews
