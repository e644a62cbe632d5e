#include "ApplicationStore/Queries/TransferProgress.hpp"

#include "CombineExtensions/TestScheduler.hpp"
#include "Database/Publishers/PublisherTestSupport.hpp"
#include "Platform/Reactive/Sink.hpp"

#include "ApplicationStore/Queries/QueryTestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Testing::Values;

using namespace std::chrono_literals;
using Database::InProgressDownloadTable;
using Database::InProgressEncryptionTable;
using Database::InProgressUploadTable;
using Database::testing::date;
using Database::testing::id;
using Models::InProgressDownload;
using Models::InProgressEncryption;
using Models::InProgressUpload;

InProgressDownload download(std::int64_t received, std::int64_t total) {
    return {id("ZG93bg"), id("YXR0"), id("aXRlbQ"), id("ZGw"), received, total, date(1)};
}

InProgressUpload upload(std::int64_t sent, std::int64_t total) {
    return {id("dXA"), id("YXR0"), id("aXRlbQ"), id("dXBs"), "files/up", sent, total, date(1)};
}

InProgressEncryption encryption(std::int64_t done, std::int64_t total) {
    return {id("ZW5j"), id("YXR0"), id("aXRlbQ"), id("c3A"), done, total, date(1)};
}

TEST(TransferFractions, FollowTheCountersWithinZeroToOne) {
    EXPECT_EQ(downloadFraction(download(50, 200)), 0.25);
    EXPECT_EQ(downloadFraction(download(1200, 1000)), 1.0);
    EXPECT_EQ(downloadFraction(download(-5, 1000)), 0.0);
    EXPECT_EQ(downloadFraction(download(5, 0)), std::nullopt);
    EXPECT_EQ(downloadFraction(std::nullopt), std::nullopt);

    struct Case {
        std::optional<InProgressUpload> upload;
        std::optional<InProgressEncryption> encryption;
        std::optional<double> expected;
    };
    const std::vector<Case> table{
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, encryption(30, 100), 0.03},
        {upload(0, 1000), encryption(100, 100), 0.1},
        {upload(500, 1000), std::nullopt, 0.55},  // computed in floating point
        {upload(1000, 1000), std::nullopt, 1.0},
        {upload(1200, 1000), std::nullopt, 1.0},
        {upload(10, 0), std::nullopt, 0.0},
        {upload(10, 0), encryption(5, 0), 0.0},
        {upload(10, 0), encryption(50, 100), 0.05},
    };
    for (const auto& row : table) {
        auto fraction = uploadFraction(row.upload, row.encryption);
        ASSERT_EQ(fraction.has_value(), row.expected.has_value());
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *row.expected);
        }
    }
}

class TransferProgressTests : public Database::testing::PublisherFixture {
protected:
    // Lets every re-run reach the throttle, then lets the throttle's interval pass.
    void step() {
        settle();
        scheduler->advance(1s);
    }

    std::shared_ptr<CombineExtensions::TestScheduler> scheduler = CombineExtensions::TestScheduler::dispatchQueueTest();
};

TEST_F(TransferProgressTests, DownloadProgressHoldsItsLastFractionWhenTheRowGoes) {
    InProgressDownloadTable::insert(download(50, 200), *database);
    auto progress = downloadProgress(id("YXR0"), 1s, database, scheduler);
    Values first(progress);
    step();
    EXPECT_EQ(first.all(), std::vector<double>{0.25});

    // Several changes within one interval show only the latest.
    InProgressDownloadTable::updateDownloadedBytes(100, id("ZG93bg"), *database);
    settle();
    InProgressDownloadTable::updateDownloadedBytes(194, id("ZG93bg"), *database);
    step();
    EXPECT_EQ(first.all(), (std::vector<double>{0.25, 0.97}));

    // A second subscriber of the same publisher shares the held value; a new call starts from nothing.
    database->execute("DELETE FROM in_progress_downloads;");
    Values second(progress);
    Values fresh(downloadProgress(id("YXR0"), 1s, database, scheduler));
    step();
    EXPECT_EQ(first.all(), (std::vector<double>{0.25, 0.97, 0.97}));
    EXPECT_EQ(second.all(), std::vector<double>{0.97});
    EXPECT_EQ(fresh.all(), std::vector<double>{0.0});

    // A failing query ends the stream, the last fraction still shown.
    InProgressDownloadTable::insert(download(10, 100), *database);
    step();
    database->execute("DROP TABLE in_progress_downloads;");
    step();
    auto values = first.all();
    EXPECT_EQ(std::vector<double>(values.end() - 2, values.end()), (std::vector<double>{0.1, 0.1}));
    EXPECT_TRUE(first.finished());
}

TEST_F(TransferProgressTests, UploadProgressCountsEncryptionAsTheFirstTenth) {
    Values progress(uploadProgress(id("YXR0"), 1s, database, scheduler));
    step();
    EXPECT_EQ(progress.all(), std::vector<double>{0.0});
    InProgressEncryptionTable::insert(encryption(30, 100), *database);
    step();
    InProgressUploadTable::insert(upload(500, 1000), *database);
    step();
    database->execute("DELETE FROM in_progress_uploads; DELETE FROM in_progress_encryptions;");
    step();
    auto values = progress.all();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_DOUBLE_EQ(values[1], 0.03);
    EXPECT_DOUBLE_EQ(values[2], 0.55);
    EXPECT_DOUBLE_EQ(values[3], 0.55);
}

}  // namespace
}  // namespace quoril::ApplicationStore
