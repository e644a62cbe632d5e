#pragma once

#include "Database/Database.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace quoril::Database {

// Waits until a record, or a version of it newer than a generation, is in the database: the record's
// query is watched and re-run after every change, and the first accepted result is returned. Every wait
// throws TimeoutError once its time-out (in seconds) passes, CancellationError when the calling task is
// cancelled or the watch ends without a value, and the query's error when the query or a row fails. A
// record deleted meanwhile does not end the wait. The clock times the time-out.
struct AttachmentsFuture {
    // Any stored version when no generation is given.
    static Task<Models::Attachment> attachment(Identifier id, std::optional<std::int64_t> generationGreaterThan,
                                               std::shared_ptr<Database> database,
                                               std::optional<double> timeout = std::nullopt,
                                               std::shared_ptr<Clock> clock = Clock::continuous());
};

struct ItemsFuture {
    static Task<Models::Item> item(Identifier id, std::shared_ptr<Database> database,
                                   std::optional<double> timeout = std::nullopt,
                                   std::shared_ptr<Clock> clock = Clock::continuous());
    static Task<Models::Item> item(Identifier id, std::int64_t generationGreaterThan,
                                   std::shared_ptr<Database> database, std::optional<double> timeout = std::nullopt,
                                   std::shared_ptr<Clock> clock = Clock::continuous());
};

struct SpacesFuture {
    static Task<Models::Space> space(Identifier id, std::int64_t generationGreaterThan,
                                     std::shared_ptr<Database> database, std::optional<double> timeout = std::nullopt,
                                     std::shared_ptr<Clock> clock = Clock::continuous());
    // The space's newest key generation, once it is at least `generation` and every activity pulled for the
    // timeline has been applied.
    static Task<std::int64_t> keyGeneration(Identifier spaceID, Identifier timelineID, std::int64_t generation,
                                            std::shared_ptr<Database> database,
                                            std::optional<double> timeout = std::nullopt,
                                            std::shared_ptr<Clock> clock = Clock::continuous());
    // The space whose timeline the link belongs to, once the link and its timeline are stored.
    static Task<Identifier> idForTimelineLinkID(Identifier timelineLinkID, std::shared_ptr<Database> database,
                                                std::optional<double> timeout = std::nullopt,
                                                std::shared_ptr<Clock> clock = Clock::continuous());
};

}  // namespace quoril::Database
