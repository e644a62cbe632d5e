#include "Database/Streams/SmartDocumentWorkStream.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/QueueRows.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Platform/Async/AsyncCombineLatest.hpp"
#include "Platform/Reactive/Map.hpp"

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace quoril::Database::AttachmentsStream {

namespace {

// What identifies one hand-over of a queued turn.
using Unique = std::tuple<std::string, std::string, std::string, std::int64_t, Date>;

template <typename QueueRow>
Unique unique(const QueueRow& row) {
    return {row.id.base64URLEncodedString(), row.attachmentID.base64URLEncodedString(),
            row.itemID.base64URLEncodedString(), row.attemptCount, row.createdAt};
}

const Models::SmartDocumentNeedingLocalLLM& queueRowOf(const AttachmentNeedingLocalLLMResponse& element) {
    return element.smartDocumentNeedingLocalLLM;
}
const Models::SmartDocumentNeedingRemoteProcessing& queueRowOf(const AttachmentNeedingRemoteProcessing& element) {
    return element.smartDocumentNeedingRemoteProcessing;
}

// Each queued row with its attachment, read one by one.
template <typename Element>
auto elementsOf(std::shared_ptr<Database> database) {
    using QueueRow = std::remove_cvref_t<decltype(queueRowOf(std::declval<const Element&>()))>;
    return [database](const Rows& rows) {
        std::vector<Element> elements;
        for (auto& row : queueRecords<RecordTable<QueueRow>>(rows, RecordTable<QueueRow>::skippedRowEvent)) {
            try {
                if (auto attachment = AttachmentTable::getForID(row.attachmentID, *database)) {
                    Element element{std::move(*attachment), std::move(row)};
                    elements.push_back(std::move(element));
                }
            } catch (const std::exception& error) {
                // Considered again at the next run.
                databaseLog().error(
                    "smart-document-attachment-unread",
                    {logPublic("id", row.id.base64URLEncodedString()), logPrivate("error", std::string(error.what()))});
            }
        }
        return elements;
    };
}

// The batches of a source, left out what this iteration handed over before; a batch with nothing new is
// skipped. Filtering when the consumer takes a batch (not when it is made) loses nothing when a newer batch
// replaces one the consumer never took.
template <typename Element, typename Source>
class DistinctBatches {
public:
    using Batch = std::vector<Element>;
    // The batch a source value offers (none to skip it).
    using Offer = std::function<std::optional<Batch>(Source)>;

    DistinctBatches(AnyAsyncSequence<Source> source, Offer offer)
        : source_(std::move(source)), offer_(std::move(offer)) {}

    class Iterator {
    public:
        Task<std::optional<Batch>> next() {
            for (;;) {
                auto value = co_await source_.next();
                if (!value) co_return std::nullopt;
                auto offered = offer_(std::move(*value));
                if (!offered) continue;
                Batch fresh;
                for (auto& element : *offered) {
                    if (seen_->insert(unique(queueRowOf(element))).second) fresh.push_back(std::move(element));
                }
                if (!fresh.empty()) co_return std::optional<Batch>(std::move(fresh));
            }
        }

    private:
        friend DistinctBatches;
        Iterator(AnyAsyncIterator<Source> source, Offer offer) : source_(std::move(source)), offer_(std::move(offer)) {}

        AnyAsyncIterator<Source> source_;
        Offer offer_;
        std::shared_ptr<std::set<Unique>> seen_ = std::make_shared<std::set<Unique>>();
    };

    Iterator makeAsyncIterator() const { return Iterator(source_.makeAsyncIterator(), offer_); }

private:
    AnyAsyncSequence<Source> source_;
    Offer offer_;
};

template <typename Element>
AnyAsyncSequence<std::vector<Element>> newestBatches(AnyPublisher<Rows> rows, std::shared_ptr<Database> database) {
    auto stream = std::move(rows) | map(elementsOf<Element>(std::move(database))) | AsyncExtensions::asyncValues();
    return AnyAsyncSequence<std::vector<Element>>(std::move(stream));
}

}  // namespace

AnyAsyncSequence<std::vector<AttachmentNeedingLocalLLMResponse>> needingLocalLLMResponse(
    std::optional<AnyAsyncSequence<bool>> isLocalLLMAvailable, std::shared_ptr<Database> database) {
    using Element = AttachmentNeedingLocalLLMResponse;
    using Batch = std::vector<Element>;
    auto rows = database->publisher(
        "SELECT * \nFROM smart_documents_needing_local_llm \nORDER BY attempt_count ASC, "
        "created_at ASC, id ASC;");
    auto batches = newestBatches<Element>(std::move(rows), database);
    if (!isLocalLLMAvailable) {
        auto offer = [](Batch batch) { return std::optional<Batch>(std::move(batch)); };
        return AnyAsyncSequence<Batch>(DistinctBatches<Element, Batch>(std::move(batches), std::move(offer)));
    }
    using Gated = std::pair<Batch, bool>;
    auto gated = combineLatest(std::move(batches), std::move(*isLocalLLMAvailable));
    auto offer = [](Gated pair) { return pair.second ? std::optional<Batch>(std::move(pair.first)) : std::nullopt; };
    return AnyAsyncSequence<Batch>(
        DistinctBatches<Element, Gated>(AnyAsyncSequence<Gated>(std::move(gated)), std::move(offer)));
}

AnyAsyncSequence<std::vector<AttachmentNeedingRemoteProcessing>> needingRemoteProcessing(
    Identifier targetDeviceID, std::shared_ptr<Database> database) {
    using Element = AttachmentNeedingRemoteProcessing;
    using Batch = std::vector<Element>;
    auto rows = database->publisher(
        "SELECT *\nFROM smart_documents_needing_remote_processing\nWHERE target_device_id=:target_device_id\n"
        "ORDER BY attempt_count ASC, created_at ASC, id ASC;",
        {{"target_device_id", SQLite::sqliteValue(targetDeviceID)}});
    auto batches = newestBatches<Element>(std::move(rows), database);
    auto offer = [](Batch batch) { return std::optional<Batch>(std::move(batch)); };
    return AnyAsyncSequence<Batch>(DistinctBatches<Element, Batch>(std::move(batches), std::move(offer)));
}

}  // namespace quoril::Database::AttachmentsStream
