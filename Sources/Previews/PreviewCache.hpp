#pragma once

#include "Models/Attachments/Attachment.hpp"
#include "Platform/Foundation/Data.hpp"

#include <functional>
#include <optional>

namespace quoril::Previews {

// The stored pictures of attachments, as the screens and the suggestion image read them.
struct PreviewCache {
    // The PNG picture of a thumbnail attachment; none when it is not at hand.
    std::function<std::optional<Data>(const Models::Attachment& attachment)> thumbnail;

    // Serves no thumbnails.
    static PreviewCache noop();
};

}  // namespace quoril::Previews
