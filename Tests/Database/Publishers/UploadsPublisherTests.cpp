#include "CombineExtensions/TestScheduler.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Database/Publishers/UploadsPublisher.hpp"
#include "Database/Streams/WorkStreamTestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quoril::Database {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Models::Upload;
using Uploads = std::vector<Upload>;

constexpr std::int64_t minute = 60'000'000;

Upload upload(std::string_view uploadID, std::int64_t createdAt, std::int64_t nextAttemptAt) {
    return Upload{id(uploadID), id(uploadID),    id("aXRlbQ"),
                  42,           Data{1, 2, 3},   "files/" + std::string(uploadID),
                  std::nullopt, date(createdAt), date(nextAttemptAt)};
}

// Records each batch as its sorted identifiers joined with ",", and the completion; asks for nothing by
// itself, so that each test sets the demand.
class Recorder final : public Subscriber<Uploads, std::exception_ptr> {
public:
    void receiveSubscription(std::shared_ptr<Subscription> received) override { subscription = std::move(received); }
    Demand receive(Uploads uploads) override {
        if (throws) throw std::runtime_error("subscriber failed");
        std::vector<std::string> ids;
        for (const auto& upload : uploads) ids.push_back(upload.id.base64URLEncodedString());
        std::sort(ids.begin(), ids.end());
        std::string text;
        for (const auto& text_ : ids) text += (text.empty() ? "" : ",") + text_;
        batches.put(text);
        return Demand::none();
    }
    void receiveCompletion(Completion<std::exception_ptr> completion) override {
        completions.put(completion.error ? "failed" : "finished");
    }

    std::shared_ptr<Subscription> subscription;
    bool throws = false;
    Inbox<std::string> batches;
    Inbox<std::string> completions;
};

class UploadsPublisherTests : public DatabaseFixture {
protected:
    UploadsPublisherTests() {
        UploadTable::createTableAndIndexes(*database);
        InProgressUploadTable::createTableAndIndexes(*database);
    }
    // A recorder and its subscription hold each other until one ends: end what a test left running.
    ~UploadsPublisherTests() override {
        for (const auto& recorder : recorders)
            if (recorder->subscription) recorder->subscription->cancel();
    }
    std::shared_ptr<Recorder> subscribe(Demand demand = Demand::unlimited()) {
        auto recorder = std::make_shared<Recorder>();
        recorders.push_back(recorder);
        publisher->receive(recorder);
        recorder->subscription->request(demand);
        return recorder;
    }
    // Lets every query re-run queued so far deliver, then moves the check timer by the stride.
    void settle(std::chrono::seconds stride = 0s) {
        SQLite::testing::drain(database->sqlite()->publisherQueue());
        scheduler->advance(stride);
    }

    std::vector<std::shared_ptr<Recorder>> recorders;
    std::atomic<std::int64_t> now{10 * minute};
    std::shared_ptr<CombineExtensions::TestScheduler> scheduler = CombineExtensions::TestScheduler::runLoopTest();
    std::shared_ptr<UploadsPublisher> publisher =
        std::make_shared<UploadsPublisher>(database, 5.0, scheduler, [this] { return date(now.load()); });
};

TEST_F(UploadsPublisherTests, EachAttemptIsDeliveredOnceByTheQueryOrByTheCheckOnceDue) {
    UploadTable::insert(upload("YWFh", 1, 10 * minute), *database);  // due at exactly now
    UploadTable::insert(upload("YmJi", 2, 11 * minute), *database);  // a minute ahead
    UploadTable::insert(upload("Y2Nj", 3, 1), *database);
    InProgressUploadTable::insert(
        Models::InProgressUpload{id("aXA"), id("Y2Nj"), id("aXRlbQ"), id("Y2Nj"), "files/c", 0, 42, date(3)},
        *database);
    auto first = subscribe();
    auto second = subscribe();
    settle(5s);
    for (const auto& recorder : {first, second})
        EXPECT_EQ(recorder->batches.values(), std::vector<std::string>{"YWFh"});

    // Awaited, then given an in-progress row: the check does not look at those, and reads the row afresh.
    InProgressUploadTable::insert(
        Models::InProgressUpload{id("aXB2"), id("YmJi"), id("aXRlbQ"), id("YmJi"), "files/b", 0, 42, date(4)},
        *database);
    now = 11 * minute;
    settle(5s);
    settle(5s);
    for (const auto& recorder : {first, second}) {
        EXPECT_EQ(recorder->batches.values(), (std::vector<std::string>{"YWFh", "YmJi"}));
    }

    // Rescheduled to the past: a new attempt, delivered by the next query result; to the future: awaited.
    UploadTable::updateNextAttemptAt(date(minute), id("YWFh"), *database);
    settle();
    UploadTable::updateNextAttemptAt(date(12 * minute), id("YWFh"), *database);
    settle(5s);
    now = 12 * minute;
    settle(5s);
    EXPECT_EQ(first->batches.values(), (std::vector<std::string>{"YWFh", "YmJi", "YWFh", "YWFh"}));
    EXPECT_TRUE(first->completions.values().empty());

    // A check whose upload was deleted meanwhile delivers an empty batch.
    UploadTable::insert(upload("ZGRk", 5, 13 * minute), *database);
    settle();
    UploadTable::deleteWithID(id("ZGRk"), *database);
    now = 13 * minute;
    settle(5s);
    EXPECT_EQ(first->batches.values().back(), "");

    first->subscription->cancel();
    EXPECT_EQ(first->completions.values(), std::vector<std::string>{"finished"});
    for (double interval : {0.0, -1.0, std::nan("")}) {
        EXPECT_THROW(UploadsPublisher(database, interval, scheduler), std::invalid_argument);
    }
}

TEST_F(UploadsPublisherTests, WithoutDemandResultsAndChecksAreIgnoredUntilMoreIsAskedFor) {
    UploadTable::insert(upload("YWFh", 1, 1), *database);
    auto recorder = subscribe(Demand::max(1));
    EXPECT_EQ(recorder->batches.values(), std::vector<std::string>{"YWFh"});

    UploadTable::insert(upload("YmJi", 2, 11 * minute), *database);  // not even remembered as awaited
    UploadTable::insert(upload("Y2Nj", 3, 1), *database);
    settle();
    recorder->subscription->request(Demand::max(1));
    now = 11 * minute;
    settle(5s);
    EXPECT_EQ(recorder->batches.values(), std::vector<std::string>{"YWFh"});
    database->sqlite()->touch();
    settle();
    EXPECT_EQ(recorder->batches.values(), (std::vector<std::string>{"YWFh", "Y2Nj,YmJi"}));
}

TEST_F(UploadsPublisherTests, ABadRowIsSkippedAndAFailingQueryFailsTheSubscription) {
    UploadTable::insert(upload("YWFh", 1, 1), *database);
    UploadTable::insert(upload("YmJi", 2, 1), *database);
    database->write("UPDATE uploads SET created_at='yesterday' WHERE id='YWFh';");
    auto recorder = subscribe();
    EXPECT_EQ(recorder->batches.values(), std::vector<std::string>{"YmJi"});

    database->execute("DROP TABLE in_progress_uploads;");
    database->sqlite()->touch();
    ASSERT_TRUE(recorder->completions.waitForCount(1));
    EXPECT_EQ(recorder->completions.values(), std::vector<std::string>{"failed"});
    // Ended: the timer no longer runs and cancelling completes nothing twice.
    settle(5s);
    recorder->subscription->cancel();
    EXPECT_EQ(recorder->completions.values().size(), 1u);
}

TEST_F(UploadsPublisherTests, ASubscriberThatThrowsEndsOnlyItsOwnSubscription) {
    UploadTable::insert(upload("YWFh", 1, 11 * minute), *database);
    auto throwing = std::make_shared<Recorder>();
    recorders.push_back(throwing);
    throwing->throws = true;
    publisher->receive(throwing);
    throwing->subscription->request(Demand::unlimited());
    auto other = subscribe();
    now = 11 * minute;
    settle(5s);
    UploadTable::insert(upload("YmJi", 2, 1), *database);
    settle(5s);
    EXPECT_EQ(other->batches.values(), (std::vector<std::string>{"YWFh", "YmJi"}));
    EXPECT_TRUE(throwing->batches.values().empty());
    EXPECT_TRUE(throwing->completions.values().empty());
}

}  // namespace
}  // namespace quoril::Database
