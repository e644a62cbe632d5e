#include "HTTPClient/Delegate/HTTPClientDelegateBytesNotifier.hpp"

#include "CombineExtensions/TestScheduler.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quoril::HTTPClient {
namespace {

using namespace std::chrono_literals;
using Event = DelegateEvent;
using CombineExtensions::TestScheduler;

class BytesNotifier : public ::testing::Test {
protected:
    void SetUp() override {
        token_ = notifier_->publisher() | sink([this](std::vector<Event> batch) { batches_.push_back(batch); });
    }

    static TaskDescription upload(const Identifier& id) { return {TaskDescription::Upload{id}}; }
    static TaskDescription download(const Identifier& id) { return {TaskDescription::Download{id}}; }

    std::vector<Event> nonEmptyEvents() const {
        std::vector<Event> all;
        for (const auto& batch : batches_) all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

    const Identifier a_ = Identifier::fromBase64URLEncoded("YQ");
    const Identifier b_ = Identifier::fromBase64URLEncoded("Yg");
    const Identifier c_ = Identifier::fromBase64URLEncoded("Yw");
    std::shared_ptr<TestScheduler> scheduler_ = TestScheduler::dispatchQueueTest();
    std::shared_ptr<HTTPClientDelegateBytesNotifier> notifier_ = HTTPClientDelegateBytesNotifier::make(1s, scheduler_);
    std::vector<std::vector<Event>> batches_;
    AnyCancellable token_;
};

TEST_F(BytesNotifier, ManyReportsOfOneTransferGiveAtMostTwoEventsPerIntervalEndingWithTheNewest) {
    for (int i = 1; i <= 10; ++i) notifier_->notify(upload(a_), i * 10, 1000);
    scheduler_->advance(1s);
    const auto events = nonEmptyEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_LE(events.size(), 2u);
    EXPECT_EQ(events.back(), (Event{Event::DidUploadBytes{a_, 100, 1000}}));

    batches_.clear();
    scheduler_->advance(5s);
    EXPECT_TRUE(nonEmptyEvents().empty());
}

TEST_F(BytesNotifier, PendingReportsOfSeveralTransfersLeaveInOneBatch) {
    notifier_->notify(download(a_), 1, 10);
    scheduler_->advance(0s);
    batches_.clear();
    notifier_->notify(download(a_), 2, 10);
    notifier_->notify(download(b_), 3, 10);
    notifier_->notify(download(c_), 4, -1);
    scheduler_->advance(1s);
    ASSERT_EQ(batches_.size(), 1u);
    EXPECT_EQ(batches_[0].size(), 3u);
    EXPECT_NE(std::find(batches_[0].begin(), batches_[0].end(), Event{Event::DidDownloadBytes{c_, 4, -1}}),
              batches_[0].end());
}

TEST_F(BytesNotifier, TheFinalReportReplacesPendingOnesAndComesBeforeAnyLaterDrain) {
    notifier_->notify(upload(a_), 1, 10);
    scheduler_->advance(0s);
    notifier_->notify(upload(a_), 5, 10);
    notifier_->notify(upload(a_), 10, 10);
    scheduler_->advance(0s);
    ASSERT_FALSE(batches_.empty());
    EXPECT_EQ(batches_.back(), (std::vector<Event>{{Event::DidUploadBytes{a_, 10, 10}}}));
    scheduler_->advance(3s);
    const auto events = nonEmptyEvents();
    EXPECT_EQ(events.back(), (Event{Event::DidUploadBytes{a_, 10, 10}}));
    EXPECT_EQ(std::count(events.begin(), events.end(), Event{Event::DidUploadBytes{a_, 5, 10}}), 0);
}

TEST_F(BytesNotifier, ZeroOfZeroIsCompleteAndAnUnknownTotalNeverIs) {
    notifier_->notify(download(a_), 0, 0);
    notifier_->notify(download(b_), 7, -1);
    notifier_->notify(download(b_), 7, -1);
    scheduler_->advance(0s);
    EXPECT_EQ(nonEmptyEvents(),
              (std::vector<Event>{{Event::DidDownloadBytes{a_, 0, 0}}, {Event::DidDownloadBytes{b_, 7, -1}}}));
}

TEST_F(BytesNotifier, OtherTransfersAreIgnored) {
    const TaskDescription others[] = {
        {TaskDescription::ModelDownload{Models::LocalModel::fromRawValue("m")}},
        {TaskDescription::SmartDocumentUpload{a_, Models::SmartDocument::Provider::Kind::claude, std::nullopt}},
        {TaskDescription::Unknown{}},
    };
    for (const auto& description : others) {
        notifier_->notify(description, 1, 2);
        notifier_->notify(description, 2, 2);
    }
    scheduler_->advance(5s);
    EXPECT_TRUE(nonEmptyEvents().empty());
}

TEST_F(BytesNotifier, OnceTheNotifierIsGoneBatchesAreEmpty) {
    auto publisher = notifier_->publisher();
    std::vector<std::vector<Event>> late;
    auto token = publisher | sink([&](std::vector<Event> batch) { late.push_back(batch); });
    notifier_->notify(upload(a_), 1, 10);
    token_.cancel();
    notifier_.reset();
    scheduler_->advance(2s);
    EXPECT_FALSE(late.empty());
    for (const auto& batch : late) EXPECT_TRUE(batch.empty());
}

}  // namespace
}  // namespace quoril::HTTPClient
