#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace quoril::SpotlightClient {

// The search index's entries of this application, each under its attachment's identifier.
struct SpotlightClient {
    // Removes the entries with these identifiers; throws when the index cannot be reached.
    std::function<Task<void>(std::vector<Identifier> ids)> deleteItems;
    // Removes every entry of the application.
    std::function<Task<void>()> deleteAll;
    // Brings the entries of an item that came into view up to date; the identifiers it updated, or none
    // when nothing was updated. Throws when the index cannot be reached.
    std::function<Task<std::optional<std::vector<Identifier>>>(Identifier itemID)> updateOnFocus;

    // An index that holds nothing: every operation succeeds at once, updating nothing.
    static SpotlightClient noop();
};

}  // namespace quoril::SpotlightClient
