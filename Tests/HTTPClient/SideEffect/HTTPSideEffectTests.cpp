#include "HTTPClient/SideEffect/HTTPSideEffect.hpp"

#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quoril::HTTPClient {
namespace {

using namespace std::chrono_literals;

// Waits (with a generous limit, never a fixed sleep) until work on other threads has made the condition true.
template <typename Condition>
bool eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

// A client whose transfer starts are recorded and whose delegate events the test sends.
class RecordingClient {
public:
    RecordingClient() {
        client.delegate = eraseToAnyPublisher(events);
        client.download = [this](Models::InProgressDownload download) {
            record(download.id);
            return std::int64_t{1};
        };
        client.upload = [this](Models::InProgressUpload upload) -> std::int64_t {
            record(upload.id);
            if (failUploads) throw *failUploads;
            return 1;
        };
        client.cancelAllTasks = [this]() -> Task<void> {
            ++cancelAllCount;
            co_return;
        };
    }

    // The in-progress identifiers handed to the client, once `count` have come.
    std::vector<Identifier> waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
        return calls_;
    }

    HTTPClient client = HTTPClient::noop();
    std::shared_ptr<PassthroughSubject<DelegateEvent, Never>> events = PassthroughSubject<DelegateEvent, Never>::make();
    std::optional<Error> failUploads;
    std::atomic<int> cancelAllCount{0};

private:
    void record(const Identifier& id) {
        std::lock_guard lock(mutex_);
        calls_.push_back(id);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Identifier> calls_;
};

class HTTPSideEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The download queue's rows name attachment files, which need whole attachments and items: this test's
        // rows stand alone.
        database_->execute("PRAGMA foreign_keys = OFF;");
        LocalEnvironment::LocalEnvironment environment;
        environment.bundleIdentifier = [] { return std::string("app.test"); };
        environment.fileSystem = [path = directory_.path()] { return FileSystem(path); };
        // Always reachable: the connected wait returns at once.
        ReachabilityClient reachability{[] { return true; },
                                        eraseToAnyPublisher(CurrentValueSubject<bool, Never>::make(true))};
        sideEffect_ = HTTPSideEffect::make(authentication_, environment, database_, client_.client, reachability,
                                           {clock_, nullptr, mainQueue_});
        subscription_ = sideEffect_->events() | sink([this](HTTPEvent event) {
                            std::lock_guard lock(mutex_);
                            events_.push_back(event);
                        });
    }

    std::vector<HTTPEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    Models::Upload upload() const {
        return Models::Upload{Identifier::random(16), Identifier::random(16), Identifier::random(16), 1000,
                              Data(48, 1),            "uploads/body",         std::nullopt,          Date{},
                              Date{}};
    }

    // Runs one start to its client call: the attempt's delay must be the one expected.
    void startUpload(const Models::Upload& upload, Clock::Duration expectedDelay, std::size_t callsBefore) {
        const auto pending = clock_->pendingCount();
        sideEffect_->receive({HTTPSideEffect::InputAction::StartUpload{upload}});
        ASSERT_TRUE(clock_->waitForPending(pending + 1));
        EXPECT_EQ(*clock_->nextDeadline() - clock_->now(), expectedDelay);
        clock_->advance(expectedDelay);
        client_.waitForCalls(callsBefore + 1);
    }

    std::optional<Models::InProgressUpload> inProgressFor(const Models::Upload& upload) {
        return Database::InProgressUploadTable::getForUploadID(upload.id, *database_);
    }

    quoril::testing::TemporaryDirectory directory_;
    std::shared_ptr<Database::Database> database_ = Database::ApplicationDatabase::inMemory();
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::shared_ptr<Executor> mainQueue_ = makeSerialQueue("test.main");
    Authentication::Authentication authentication_ = Authentication::Authentication::temporary();
    RecordingClient client_;
    std::shared_ptr<HTTPSideEffect> sideEffect_;
    AnyCancellable subscription_;
    std::mutex mutex_;
    std::vector<HTTPEvent> events_;
};

TEST_F(HTTPSideEffectTest, AttemptDelaysGrowWithTheCountOfEarlierAttempts) {
    HTTPSideEffect::Attempts attempts;
    const Identifier id = Identifier::random(16);
    const Clock::Duration expected[] = {10ms, 30s, 300s, 3600s, 3600s};
    for (const auto delay : expected) EXPECT_EQ(HTTPSideEffect::nextAttemptDelay(id, attempts), delay);
    EXPECT_EQ(attempts.at(id), 5);
    attempts.insert_or_assign(id, -5);
    EXPECT_EQ(HTTPSideEffect::nextAttemptDelay(id, attempts), 10ms);
    EXPECT_EQ(attempts.at(id), 1);
    EXPECT_EQ(HTTPSideEffect::transientRetryDelay(2), 20ms);
    EXPECT_TRUE(HTTPSideEffect::isTransientDatabaseError(std::make_exception_ptr(SQLite::SQLiteError(5))));
    EXPECT_FALSE(HTTPSideEffect::isTransientDatabaseError(std::make_exception_ptr(SQLite::SQLiteError(261))));
}

TEST_F(HTTPSideEffectTest, AFailedUploadIsStartedAgainAfterTheNextDelay) {
    const auto first = upload();
    Database::UploadTable::insert(first, *database_);
    startUpload(first, 10ms, 0);
    const auto attempt = inProgressFor(first);
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->totalByteSize, 1000);
    EXPECT_EQ(client_.waitForCalls(1), std::vector<Identifier>{attempt->id});

    const HTTPClientError failure = HTTPClientError::sessionTaskFailed({"NSURLErrorDomain", -1005, {}});
    client_.events->send({DelegateEvent::DidFailUpload{attempt->id, failure, std::nullopt}});
    EXPECT_FALSE(inProgressFor(first));
    const std::vector<HTTPEvent> expected = {{HTTPEvent::DidFailUpload{first.attachmentID, failure}}};
    EXPECT_EQ(events(), expected);
    const auto state = sideEffect_->state();
    EXPECT_FALSE(state.inProgressUploads.contains(first.id));
    EXPECT_EQ(state.uploadAttempts.at(first.id), 1);

    // The queue starts it again: a new attempt, after the second delay of the table.
    startUpload(first, 30s, 1);
    const auto second = inProgressFor(first);
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, attempt->id);
}

TEST_F(HTTPSideEffectTest, AnUploadToAGoneSpaceIsReportedByItsUploadID) {
    const auto first = upload();
    startUpload(first, 10ms, 0);
    const auto attempt = inProgressFor(first);
    ASSERT_TRUE(attempt);
    const HTTPClientError failure = HTTPClientError::httpError(HTTPError(ClientError::gone), std::nullopt, {});
    client_.events->send({DelegateEvent::DidFailUpload{
        attempt->id, failure, HTTPErrorResponse(VelmoraHTTPErrorResponse{410, "gone", "The space is gone"})}});
    const std::vector<HTTPEvent> expected = {{HTTPEvent::DidFailToUploadToMissingSpace{first.id}}};
    EXPECT_EQ(events(), expected);
    // A failure for an attempt nobody knows changes nothing.
    client_.events->send({DelegateEvent::DidFailUpload{Identifier::random(16), failure, std::nullopt}});
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(HTTPSideEffectTest, AnUploadWhoseFileIsGoneIsDiscarded) {
    const auto first = upload();
    Database::UploadTable::insert(first, *database_);
    client_.failUploads = CocoaError::make(CocoaError::Code::fileNoSuchFile, "uploads/body");
    startUpload(first, 10ms, 0);
    // The discard runs after the client call on the start's task: wait for its last write.
    ASSERT_TRUE(eventually([&] { return !Database::UploadTable::getForID(first.id, *database_); }));
    EXPECT_FALSE(inProgressFor(first));
    EXPECT_TRUE(events().empty());
}

TEST_F(HTTPSideEffectTest, AFinishedUploadIsDeletedWithItsFilesAndMayStartAfresh) {
    const auto first = upload();
    Database::UploadTable::insert(first, *database_);
    const auto uploadDirectory = FileSystem(directory_.path()).urlForUpload(
        first.id.description(), first.attachmentID.description(), first.itemID.description());
    std::filesystem::create_directories(uploadDirectory.path().parent_path());
    std::ofstream(uploadDirectory.path()) << "frames";
    startUpload(first, 10ms, 0);
    const auto attempt = inProgressFor(first);
    ASSERT_TRUE(attempt);
    client_.events->send({DelegateEvent::DidFinishUpload{attempt->id}});
    ASSERT_TRUE(eventually([&] { return !sideEffect_->state().inProgressUploads.contains(first.id); }));
    EXPECT_FALSE(Database::UploadTable::getForID(first.id, *database_));
    EXPECT_FALSE(inProgressFor(first));
    EXPECT_FALSE(sideEffect_->state().uploadAttempts.contains(first.id));
    EXPECT_TRUE(events().empty());
    startUpload(first, 10ms, 1);
}

TEST_F(HTTPSideEffectTest, AFailedDownloadLowersItsPriorityAndIsGivenUpBelowMinusThree) {
    struct Row {
        std::int64_t priority;
        bool givenUp;
    };
    for (const auto row : {Row{0, false}, Row{-3, true}}) {
        SCOPED_TRACE(row.priority);
        const Models::Download download{Identifier::random(16), Identifier::random(16), Identifier::random(16),
                                        std::nullopt, Date{}};
        Database::DownloadTable::insert(download, *database_);
        Database::AttachmentFileNeedingDownloadTable::insert({download.attachmentID, row.priority, Date{}},
                                                              *database_);
        const auto calls = client_.waitForCalls(0).size();
        sideEffect_->receive({HTTPSideEffect::InputAction::StartDownload{download}});
        ASSERT_TRUE(clock_->waitForPending(1));
        clock_->advance(10ms);
        const auto attempt = client_.waitForCalls(calls + 1).back();
        client_.events->send({DelegateEvent::DidFailDownload{
            attempt, HTTPClientError(HTTPClientError::Case::unknownDownloadError), std::nullopt}});
        EXPECT_FALSE(Database::InProgressDownloadTable::getForID(attempt, *database_));
        const auto entry = Database::AttachmentFileNeedingDownloadTable::getForID(download.attachmentID, *database_);
        if (row.givenUp) {
            EXPECT_FALSE(entry);
            EXPECT_FALSE(Database::DownloadTable::getForID(download.id, *database_));
            ASSERT_EQ(events().size(), 1u);
            EXPECT_TRUE(events()[0].as<HTTPEvent::DidFailDownload>());
        } else {
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->priority, -1);
            // Reachable at once: the retry waits the second delay of the table.
            ASSERT_TRUE(clock_->waitForPending(1));
            EXPECT_EQ(*clock_->nextDeadline() - clock_->now(), 30s);
            clock_->advance(30s);
            client_.waitForCalls(calls + 2);
        }
    }
}

TEST_F(HTTPSideEffectTest, AFinishedDownloadRecordsWhereItsFileLies) {
    const Models::Download download{Identifier::random(16), Identifier::random(16), Identifier::random(16),
                                    std::nullopt, Date{}};
    Database::DownloadTable::insert(download, *database_);
    sideEffect_->receive({HTTPSideEffect::InputAction::StartDownload{download}});
    ASSERT_TRUE(clock_->waitForPending(1));
    clock_->advance(10ms);
    const auto attempt = client_.waitForCalls(1).back();
    const auto location = FileSystem(directory_.path()).urlForInProgressDownload(attempt.description());
    client_.events->send({DelegateEvent::DidFinishDownload{attempt, location.path()}});
    ASSERT_TRUE(eventually([&] { return !Database::InProgressDownloadTable::getForID(attempt, *database_); }));
    EXPECT_EQ(Database::DownloadTable::getForID(download.id, *database_)->relativePath, location.relativePath());
    // A download finished twice has no record the second time: nothing changes.
    client_.events->send({DelegateEvent::DidFinishDownload{attempt, location.path()}});
    EXPECT_EQ(Database::DownloadTable::getForID(download.id, *database_)->relativePath, location.relativePath());
    EXPECT_TRUE(events().empty());
}

TEST_F(HTTPSideEffectTest, BackgroundSessionHandlersRunOnceEach) {
    std::atomic<int> first = 0;
    std::atomic<int> second = 0;
    sideEffect_->receive({HTTPSideEffect::InputAction::HandleEventsFromBackgroundSession{"s", [&] { ++first; }}});
    sideEffect_->receive({HTTPSideEffect::InputAction::HandleEventsFromBackgroundSession{"s", [&] { ++second; }}});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // The end of the session's events runs the held handler once, on the main queue.
    client_.events->send({DelegateEvent::DidFinishEventsForBackgroundSession{}});
    client_.events->send({DelegateEvent::DidFinishEventsForBackgroundSession{}});
    EXPECT_TRUE(eventually([&] { return second == 1; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ((HTTPSideEffect::InputAction{HTTPSideEffect::InputAction::HandleEventsFromBackgroundSession{"s", {}}})
                  .description(),
              "handleEventsFromBackgroundSession(s)");
}

TEST_F(HTTPSideEffectTest, SigningOutCancelsEveryTransfer) {
    // The watcher sees the first user at once: nobody is signed in.
    EXPECT_TRUE(eventually([&] { return client_.cancelAllCount.load() == 1; }));
    EXPECT_TRUE(client_.waitForCalls(0).empty());
}

}  // namespace
}  // namespace quoril::HTTPClient
