#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <vector>

namespace quoril {

// The search index of attachments. The members may be called from any thread.
struct SpotlightClient {
    // Removes the attachments from the index; throws when the index cannot be changed. (The index's own
    // name for it is "delete", which C++ reserves.)
    std::function<Task<void>(std::vector<Identifier> attachmentIDs)> deleteIdentifiers;

    // An index that holds nothing.
    static SpotlightClient noop();
};

}  // namespace quoril
