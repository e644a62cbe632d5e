#include "Models/ModelTestSupport.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quoril::Models {
namespace {

using namespace Testing;

const Identifier phone = Identifier::fromBase64URLEncoded("cGhvbmU");
const Identifier laptop = Identifier::fromBase64URLEncoded("bGFwdG9w");

TEST(AttachmentViewingPosition, EachDeviceKeepsItsOwnPositions) {
    AttachmentEncryptedMetadata metadata = AttachmentEncryptedMetadata::file("movie.mp4");
    metadata.setMediaTimestamp(MediaTimestamp{1200, 600}, phone);
    EXPECT_EQ(*metadata.json().find("unstable"),
              parse(R"({"cGhvbmU":{"media_timestamp":{"timescale":600,"value":1200}}})"));
    EXPECT_EQ(metadata.mediaTimestamp(phone), (MediaTimestamp{1200, 600}));
    EXPECT_EQ(metadata.mediaTimestamp(laptop), std::nullopt);

    auto page = PageDestination::make(3, {10.7, 20.2, 100.9, 50.5}, 1.5);
    ASSERT_TRUE(page);
    metadata.setPageDestination(page, laptop);
    metadata.setPageDestination(page, phone);
    EXPECT_EQ(metadata.mediaTimestamp(phone), (MediaTimestamp{1200, 600}));
    EXPECT_EQ(metadata.pageDestination(laptop), page);
    metadata.setMediaTimestamp(std::nullopt, phone);
    EXPECT_TRUE(metadata.json().find("unstable")->find("cGhvbmU")->find("media_timestamp")->isNull());
    EXPECT_EQ(metadata.mediaTimestamp(phone), std::nullopt);
    EXPECT_EQ(metadata.pageDestination(phone), page);
    EXPECT_EQ(*metadata.text("name"), "movie.mp4");
}

TEST(AttachmentViewingPosition, StoredPositionsThatDoNotRead) {
    auto stored = [](std::string_view entry) {
        JSON unstable = JSON::dictionary({{"cGhvbmU", parse(entry)}});
        return AttachmentEncryptedMetadata(
            JSON::dictionary({{"version", 2}, {"type", "file"}, {"unstable", unstable}}));
    };
    EXPECT_EQ(stored(R"({"media_timestamp":{"value":3}})").mediaTimestamp(phone), std::nullopt);
    EXPECT_EQ(stored(R"({"media_timestamp":{"value":10.9,"timescale":2}})").mediaTimestamp(phone),
              (MediaTimestamp{10, 2}));
    EXPECT_EQ(stored(R"({"media_timestamp":{"value":1e300,"timescale":2}})").mediaTimestamp(phone), std::nullopt);
    EXPECT_EQ(stored(R"({"media_timestamp":[1,2]})").mediaTimestamp(phone), std::nullopt);
    EXPECT_EQ(stored(R"({"page_destination":{"page_index":1,"rect":{"x":1,"y":2,"width":3,"height":4}}})")
                  .pageDestination(phone),
              std::nullopt);
    EXPECT_EQ(stored(R"({"page_destination":{"page_index":1,"scale_factor":1,"rect":{"x":1,"y":2,"width":3}}})")
                  .pageDestination(phone),
              std::nullopt);
    EXPECT_EQ(stored(R"({"page_destination":{"page_index":1.5,"scale_factor":2,)"
                     R"("rect":{"x":1,"y":2,"width":3,"height":4}}})")
                  .pageDestination(phone)
                  ->pageIndex(),
              1);

    // An entry that is not an object is left as it is.
    AttachmentEncryptedMetadata odd = stored("5");
    odd.setMediaTimestamp(MediaTimestamp{1, 1}, phone);
    EXPECT_EQ(*odd.json().find("unstable"), parse(R"({"cGhvbmU":5})"));
    AttachmentEncryptedMetadata oddUnstable(parse(R"({"version":1,"type":"note","unstable":"x"})"));
    oddUnstable.setPageDestination(PageDestination::make(0, {}, 1), phone);
    EXPECT_EQ(*oddUnstable.json().find("unstable"), JSON("x"));
}

TEST(PageDestination, StoresWholeUnitsAndRefusesWhatCannotBeStored) {
    PageDestination page = *PageDestination::make(3, {10.7, 20.2, 100.9, 50.5}, 1.5);
    EXPECT_EQ(page.rect(), (PageDestination::Rect{10, 20, 100, 50}));
    EXPECT_EQ(page.description(), "PageDestination(pageIndex: 3, rect: (10.0, 20.0, 100.0, 50.0), scaleFactor: 1.5)");
    EXPECT_EQ(page.json().encode(),
              R"({"page_index":3,"rect":{"height":50,"width":100,"x":10,"y":20},"scale_factor":1.5})");
    EXPECT_EQ(PageDestination::fromDictionary(page.json()), page);
    EXPECT_EQ(PageDestination::make(0, {-10.9, 0, 0, 0}, 1)->rect().x, -10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(PageDestination::make(0, {nan, 0, 0, 0}, 1), std::nullopt);
    EXPECT_EQ(PageDestination::make(0, {0, 1e19, 0, 0}, 1), std::nullopt);
    EXPECT_EQ(PageDestination::make(0, {0, 0, 0, -std::numeric_limits<double>::infinity()}, 1), std::nullopt);
    EXPECT_EQ(PageDestination::make(0, {}, nan), std::nullopt);
    EXPECT_EQ(PageDestination::make(0, {-0x1p63, 0, 0, 0}, 1)->rect().x, -0x1p63);
}

}  // namespace
}  // namespace quoril::Models
