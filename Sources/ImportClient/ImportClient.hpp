#pragma once

#include "Identifier/Identifier.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace quoril {

// Imports local assets into spaces. The members may be called from any thread.
struct ImportClient {
    // Imports one asset into the space, on the day when one is given; throws when it cannot.
    std::function<Task<void>(LocalAsset, Identifier spaceID, std::optional<Models::DayDate> day)> importLocalAsset;
    // Cancels the running imports of the attachments.
    std::function<void(const std::vector<Identifier>& attachmentIDs)> cancelImports;

    // Imports nothing and cancels nothing.
    static ImportClient noop();
};

}  // namespace quoril
