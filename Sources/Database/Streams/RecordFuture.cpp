#include "Database/Streams/RecordFuture.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <functional>
#include <utility>

namespace quoril::Database {

namespace {

template <typename Value>
using Accept = std::function<std::optional<Value>(const Rows&)>;

// The first result of the watched query that the test accepts; a failed test (a row that does not read)
// fails the wait with its error.
template <typename Value>
Task<Value> firstAccepted(AnyPublisher<Rows> rows, Accept<Value> accept, std::optional<double> timeout,
                          std::shared_ptr<Clock> clock) {
    using Future = AsyncExtensions::AsyncThrowingFuture<Value>;
    auto future = timeout ? Future::make(*timeout, std::move(clock)) : Future::make();
    auto onCompletion = [future](const Completion<std::exception_ptr>& completion) {
        future->fail(completion.error ? *completion.error : std::make_exception_ptr(CancellationError()));
    };
    auto onRows = [future, accept = std::move(accept)](Rows result) {
        try {
            if (auto value = accept(result)) future->resolve(std::move(*value));
        } catch (...) {
            future->fail(std::current_exception());
        }
    };
    auto subscription = std::move(rows) | sink(std::move(onCompletion), std::move(onRows));
    auto outcome = co_await future->result();
    subscription.cancel();
    co_return std::move(outcome).get();
}

Arguments idArgument(const Identifier& id) {
    return {{"id", SQLite::sqliteValue(id)}};
}

// The first row's record, when it exists and is newer than the generation (if one is given).
template <typename Table>
auto newerThan(std::optional<std::int64_t> generation) {
    using Record = decltype(Table::fromRow(std::declval<const Row&>()));
    return Accept<Record>([generation](const Rows& rows) -> std::optional<Record> {
        auto record = Table::firstRecord(rows);
        if (!record || (generation && record->generation <= *generation)) return std::nullopt;
        return record;
    });
}

}  // namespace

Task<Models::Attachment> AttachmentsFuture::attachment(Identifier id, std::optional<std::int64_t> generationGreaterThan,
                                                       std::shared_ptr<Database> database,
                                                       std::optional<double> timeout, std::shared_ptr<Clock> clock) {
    auto rows = database->publisher(AttachmentTable::getForIDSQL(), idArgument(id));
    auto accept = newerThan<AttachmentTable>(generationGreaterThan);
    auto value = co_await firstAccepted(std::move(rows), std::move(accept), timeout, std::move(clock));
    co_return value;
}

Task<Models::Item> ItemsFuture::item(Identifier id, std::shared_ptr<Database> database, std::optional<double> timeout,
                                     std::shared_ptr<Clock> clock) {
    auto rows = database->publisher(ItemTable::getForIDSQL(), idArgument(id));
    auto accept = newerThan<ItemTable>(std::nullopt);
    auto value = co_await firstAccepted(std::move(rows), std::move(accept), timeout, std::move(clock));
    co_return value;
}

Task<Models::Item> ItemsFuture::item(Identifier id, std::int64_t generationGreaterThan,
                                     std::shared_ptr<Database> database, std::optional<double> timeout,
                                     std::shared_ptr<Clock> clock) {
    auto rows = database->publisher(ItemTable::getForIDSQL(), idArgument(id));
    auto accept = newerThan<ItemTable>(generationGreaterThan);
    auto value = co_await firstAccepted(std::move(rows), std::move(accept), timeout, std::move(clock));
    co_return value;
}

Task<Models::Space> SpacesFuture::space(Identifier id, std::int64_t generationGreaterThan,
                                        std::shared_ptr<Database> database, std::optional<double> timeout,
                                        std::shared_ptr<Clock> clock) {
    auto rows = database->publisher(SpaceTable::getForIDSQL(), idArgument(id));
    auto accept = newerThan<SpaceTable>(generationGreaterThan);
    auto value = co_await firstAccepted(std::move(rows), std::move(accept), timeout, std::move(clock));
    co_return value;
}

Task<std::int64_t> SpacesFuture::keyGeneration(Identifier spaceID, Identifier timelineID, std::int64_t generation,
                                               std::shared_ptr<Database> database, std::optional<double> timeout,
                                               std::shared_ptr<Clock> clock) {
    auto rows = database->publisher(
        "SELECT coalesce((SELECT max(generation) FROM space_key_pairs WHERE space_id=:space_id), -1) AS newest,\n"
        "(SELECT count(id) FROM activities WHERE timeline_id=:timeline_id AND is_processed=0 AND deleted_at IS NULL "
        "AND type!='unknown') AS pending;",
        {{"space_id", SQLite::sqliteValue(spaceID)}, {"timeline_id", SQLite::sqliteValue(timelineID)}});
    Accept<std::int64_t> reached = [generation](const Rows& result) -> std::optional<std::int64_t> {
        if (result.empty()) return std::nullopt;
        const auto newest = result.front().at("newest").int64Value();
        const auto pending = result.front().at("pending").int64Value();
        if (!newest || !pending || *newest < generation || *pending != 0) return std::nullopt;
        return newest;
    };
    auto value = co_await firstAccepted(std::move(rows), std::move(reached), timeout, std::move(clock));
    co_return value;
}

Task<Identifier> SpacesFuture::idForTimelineLinkID(Identifier timelineLinkID, std::shared_ptr<Database> database,
                                                   std::optional<double> timeout, std::shared_ptr<Clock> clock) {
    auto rows = database->publisher(
        "SELECT tl.space_id AS id\nFROM timelines tl\nLEFT JOIN timeline_links tll ON tll.timeline_id = tl.id\n"
        "WHERE tll.id=:id;",
        idArgument(timelineLinkID));
    Accept<Identifier> firstID = [](const Rows& result) -> std::optional<Identifier> {
        auto ids = compactMapIDs(result, "id");
        if (ids.empty()) return std::nullopt;
        return ids.front();
    };
    auto value = co_await firstAccepted(std::move(rows), std::move(firstID), timeout, std::move(clock));
    co_return value;
}

}  // namespace quoril::Database
