#pragma once

#include "Database/Database.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Spaces/TimelineLink.hpp"
#include "Platform/Async/AsyncStream.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {

// The joined timelines (joined and no longer local-only) as they change. Each stream keeps only the newest
// list its consumer has not taken, never yields a list equal to the one before, and ends with the query's
// error when the query fails.
struct TimelinesStream {
    static constexpr const char* idsForJoinedSQL =
        "SELECT timelines.id AS id\nFROM timelines\nWHERE is_local_only=0 AND is_joined=1;";
    static constexpr const char* idsForJoinedOrderedByMostRecentActivitySQL =
        "SELECT timelines.id AS id\nFROM timelines\nLEFT JOIN activities ON activities.timeline_id = timelines.id\n"
        "WHERE timelines.is_local_only=0 AND timelines.is_joined=1\nGROUP BY timelines.id\n"
        "ORDER BY MAX(activities.inserted_at) DESC, timelines.id ASC;";

    // Never an empty list.
    static AsyncThrowingStream<std::vector<Identifier>> idsForJoined(std::shared_ptr<Database> database);
    // Newest activity first (timelines without activities last, by identifier), cut to the first `limit`
    // once any joined timeline exists. A negative limit throws DatabaseLimitError.
    static AsyncThrowingStream<std::vector<Identifier>> idsForJoinedOrderedByMostRecentActivity(
        std::shared_ptr<Database> database, std::optional<std::int64_t> limit);
};

struct TimelineLinksStream {
    static constexpr const char* pendingSQL = "SELECT id FROM timeline_links WHERE is_local_only=1 OR is_joined=0;";

    // Each link, as its current row, that stops being local-only or not joined while the stream runs;
    // links joined already when it starts are never yielded. A link row that does not decode is logged and
    // skipped; a failing query ends the stream with its error.
    static AsyncThrowingStream<Models::TimelineLink> justJoined(std::shared_ptr<Database> database);
};

}  // namespace quoril::Database
