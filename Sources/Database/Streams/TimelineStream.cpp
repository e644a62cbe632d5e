#include "Database/Streams/TimelineStream.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Database/QueueRows.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace quoril::Database {

AsyncThrowingStream<std::vector<Identifier>> TimelinesStream::idsForJoined(std::shared_ptr<Database> database) {
    return compactMapIDs(database->publisher(idsForJoinedSQL), "id") | removeDuplicates() |
           AsyncExtensions::asyncValues();
}

AsyncThrowingStream<std::vector<Identifier>> TimelinesStream::idsForJoinedOrderedByMostRecentActivity(
    std::shared_ptr<Database> database, std::optional<std::int64_t> limit) {
    if (limit && *limit < 0) throw DatabaseLimitError(*limit);
    auto cut = [limit](std::vector<Identifier> ids) {
        if (limit && static_cast<std::uint64_t>(*limit) < ids.size()) ids.erase(ids.begin() + *limit, ids.end());
        return ids;
    };
    return compactMapIDs(database->publisher(idsForJoinedOrderedByMostRecentActivitySQL), "id") | map(std::move(cut)) |
           removeDuplicates() | AsyncExtensions::asyncValues();
}

AsyncThrowingStream<Models::TimelineLink> TimelineLinksStream::justJoined(std::shared_ptr<Database> database) {
    using Stream = AsyncThrowingStream<Models::TimelineLink>;
    auto [stream, continuation] = Stream::makeStream(AsyncStreamBufferingPolicy::unbounded);
    auto bridge = std::make_shared<AsyncExtensions::detail::AsyncValuesBridge>();
    continuation.setOnTermination([bridge](AsyncStreamTermination) { bridge->terminate(); });
    // The pending links of the previous result; results arrive one at a time.
    auto previous = std::make_shared<std::set<std::string>>();
    auto onCompletion = [continuation, bridge](const Completion<std::exception_ptr>& completion) {
        if (completion.error) {
            continuation.finish(*completion.error);
        } else {
            continuation.finish();
        }
        bridge->terminate();
    };
    auto onPending = [continuation, bridge, previous, database](std::vector<Identifier> pending) {
        std::set<std::string> current;
        for (const auto& id : pending) current.insert(id.base64URLEncodedString());
        std::vector<Identifier> joined;
        for (const auto& id : *previous) {
            if (!current.contains(id)) joined.push_back(Identifier::fromBase64URLEncoded(id));
        }
        *previous = std::move(current);
        if (joined.empty()) return;
        try {
            const auto rows =
                database->read("SELECT * FROM timeline_links WHERE id in (" + quotedIdentifiers(joined) + ");");
            for (auto& link : queueRecords<TimelineLinkTable>(rows, "timeline-link-skipped")) {
                continuation.yield(std::move(link));
            }
        } catch (...) {
            continuation.finish(std::current_exception());
            bridge->terminate();
        }
    };
    bridge->keep(compactMapIDs(database->publisher(pendingSQL), "id") |
                 sink(std::move(onCompletion), std::move(onPending)));
    return std::move(stream);
}

}  // namespace quoril::Database
