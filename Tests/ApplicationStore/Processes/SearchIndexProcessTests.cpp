// The search index process against a real SQLite file and the real focus client: when it asks for the
// indexing run, and how it walks the items on screen.
#include "ApplicationStore/Processes/SearchIndexProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Kind = Models::AttachmentNeedingProcessing::Kind;

class SearchIndex : public WorkflowFixture {
public:
    Models::Attachment queued(std::int64_t second) {
        auto owner = item();
        auto made = Models::Testing::sampleAttachment();
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.key = Encryption::Symmetric::makeKey();
        Database::AttachmentTable::insert(made, *database);
        Database::AttachmentNeedingProcessingTable::insertOrIgnore(
            {made.id, Kind::searchIndexing, Date(std::chrono::seconds(1'700'000'000 + second))}, *database);
        return made;
    }

    BackgroundTaskClient countingScheduler() {
        auto tasks = BackgroundTaskClient::noop();
        tasks.scheduleSearchIndexTask = [this]() -> Task<void> {
            ++schedules;
            co_return;
        };
        return tasks;
    }

    std::atomic<int> schedules{0};
};

TEST_F(SearchIndex, AnIndexingRunIsAskedForWheneverTheNewestQueuedAttachmentChanges) {
    // Nothing queued at first: the first request comes with the first queued attachment, not before.
    auto running = startTask(SearchIndexProcess::scheduleSearchIndexing, database, countingScheduler());
    queued(1);
    ASSERT_TRUE(quoril::testing::eventually([&] { return schedules == 1; }));
    // A newer one changes the newest: asked again. An older one does not.
    queued(5);
    ASSERT_TRUE(quoril::testing::eventually([&] { return schedules == 2; }));
    queued(0);
    // Emptying the queue is a change too, but with nothing queued nothing is asked.
    database->write("DELETE FROM attachments_needing_processing;");
    queued(9);
    ASSERT_TRUE(quoril::testing::eventually([&] { return schedules >= 3; }));
    EXPECT_EQ(schedules, 3);
    running.cancel();
}

TEST_F(SearchIndex, VisibleItemsAreUpdatedOneByOneAndAStopEndsTheWalkAfterTheUpdateInFlight) {
    auto focus = FocusClient::production();
    const auto first = Identifier::random(16);
    const auto second = Identifier::random(16);
    const auto third = Identifier::random(16);

    std::mutex mutex;
    std::vector<Identifier> asked;
    int inFlight = 0;
    int mostAtOnce = 0;
    // The first update of `first` waits for the test to let it go.
    auto [gate, open] = AsyncStream<int>::makeStream();
    auto spotlight = SpotlightClient::SpotlightClient::noop();
    spotlight.updateOnFocus = [&, gate = gate](Identifier id) -> Task<std::optional<std::vector<Identifier>>> {
        {
            std::lock_guard lock(mutex);
            asked.push_back(id);
            mostAtOnce = std::max(mostAtOnce, ++inFlight);
        }
        struct Leaving {
            std::mutex& mutex;
            int& inFlight;
            ~Leaving() {
                std::lock_guard lock(mutex);
                --inFlight;
            }
        } leaving{mutex, inFlight};
        if (id == first) {
            auto iterator = gate.makeAsyncIterator();
            auto released = co_await iterator.next();
            (void)released;
            co_return std::vector<Identifier>{id};
        }
        if (id == second) throw Error("IndexError", 7, "unreachable");
        co_return std::nullopt;
    };
    auto asksOf = [&] {
        std::lock_guard lock(mutex);
        return asked;
    };

    // Signed in before the process follows the user, so that it starts once.
    auto authentication = Authentication::Authentication::temporary();
    const auto user = accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    LogCapture log;
    auto process = SearchIndexProcess::make({.backgroundTasks = countingScheduler(),
                                             .database = database,
                                             .focus = focus,
                                             .spotlight = spotlight,
                                             .application = ApplicationClient::ApplicationClient::alwaysActive(),
                                             .authentication = authentication,
                                             .runningState = RunningState::noop(),
                                             .delay = []() -> Task<void> { co_return; }});
    focus.insertVisibleItemIDs({second, third});
    ASSERT_TRUE(quoril::testing::eventually([&] { return asksOf().size() == 2; }));
    auto lines = [&](std::string_view phrase) {
        int found = 0;
        for (const auto& record : log.records()) {
            if (record.category == "search-index-process" && record.message.starts_with(phrase)) ++found;
        }
        return found;
    };
    // The failing update is logged at error level and the walk goes on.
    ASSERT_TRUE(quoril::testing::eventually([&] { return lines("update focus error") == 1; }));

    // A new set whose update hangs; a set delivered meanwhile waits for it.
    focus.removeVisibleItemIDs({second, third});
    focus.insertVisibleItemIDs({first});
    ASSERT_TRUE(quoril::testing::eventually([&] { return asksOf().size() == 3; }));
    focus.insertVisibleItemIDs({second});
    EXPECT_EQ(asksOf().size(), 3u);

    // Signing out stops the process: the stop reaches the update in flight, which returns without being let
    // go, and nothing more is asked, not even the set that was waiting.
    authentication.removeCurrentUser();
    ASSERT_TRUE(quoril::testing::eventually([&] {
        std::lock_guard lock(mutex);
        return inFlight == 0;
    }));
    open.yield(1);
    focus.insertVisibleItemIDs({third});
    EXPECT_EQ(asksOf().size(), 3u);
    EXPECT_EQ(mostAtOnce, 1);
}

}  // namespace
}  // namespace quoril::ApplicationStore
