#pragma once

#include "Identifier/Identifier.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace quoril::ImportClient {

// Turns local assets into items of a space. Each running import is kept under its attachment's identifier,
// so that a cancelled item can stop it.
struct ImportClient {
    // Imports one asset into the space, on the day or on no day; throws the import's error.
    std::function<Task<void>(LocalAsset asset, Identifier spaceID, std::optional<Models::DayDate> day)>
        importLocalAsset;
    // Cancels the import kept under each identifier; an identifier without one is skipped. Never fails.
    std::function<void(const std::vector<Identifier>& attachmentIDs)> cancelImports;

    // Imports nothing and cancels nothing.
    static ImportClient noop();
};

}  // namespace quoril::ImportClient
