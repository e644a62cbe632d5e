#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <vector>

namespace quoril::SpotlightClient {

// The search index's entries of this application, each under its attachment's identifier.
struct SpotlightClient {
    // Removes the entries with these identifiers; throws when the index cannot be reached.
    std::function<Task<void>(std::vector<Identifier> ids)> deleteItems;
    // Removes every entry of the application.
    std::function<Task<void>()> deleteAll;

    // An index that holds nothing: both succeed at once.
    static SpotlightClient noop();
};

}  // namespace quoril::SpotlightClient
