#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Accounts/RemoteNews.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quoril::Models {
namespace {

using namespace Testing;

const JSON newsObject = parse(R"({"id":"42","title":"Spaces","description":"Now with days.",
    "link":"https://example.com/news/42","date":"2024-05-01T10:00:00.123Z",
    "enclosure":{"url":"https://example.com/42.png","type":"image/png"},
    "yt":{"id":"dmlkZW8","thumbnail":"https://example.com/t.jpg","url":"https://example.com/v"},"unknown":[1]})");

OutgoingActivityError formError(const char* word) {
    return OutgoingActivityError::invalidJSONObjectForType(word);
}

TEST(RemoteNews, ReadsAnEntryWithItsEnclosureAndVideo) {
    // The time zone of the device plays no part.
    setenv("TZ", "Pacific/Auckland", 1);
    RemoteNews news = RemoteNews::fromWire(newsObject);
    EXPECT_EQ(news.id, "42");
    EXPECT_EQ(news.link.absoluteString(), "https://example.com/news/42");
    EXPECT_EQ(news.date, Date(std::chrono::milliseconds(1714557600123)));
    EXPECT_EQ(news.enclosure.type, "image/png");
    ASSERT_TRUE(news.youtube);
    EXPECT_EQ(news.youtube->id, Identifier::fromBase64URLEncoded("dmlkZW8"));
    EXPECT_EQ(RemoteNews::fromWire(newsObject), news);
    EXPECT_EQ(std::hash<RemoteNews>()(RemoteNews::fromWire(newsObject)), std::hash<RemoteNews>()(news));
    for (const std::optional<JSON>& yt :
         {std::optional<JSON>(), std::optional<JSON>("dmlkZW8"), std::optional<JSON>(3)})
        EXPECT_FALSE(RemoteNews::fromWire(with(newsObject, "yt", yt)).youtube);
    unsetenv("TZ");
}

TEST(RemoteNews, DatesNeedExactlyThreeFractionDigitsInUTC) {
    EXPECT_EQ(RemoteNews::publicationDate("1970-01-01T00:00:00.001Z"), Date(std::chrono::milliseconds(1)));
    EXPECT_EQ(RemoteNews::publicationDate("2024-02-29T23:59:59.999Z"), Date(std::chrono::milliseconds(1709251199999)));
    for (const char* text :
         {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.12Z", "2024-05-01T10:00:00.1234Z", "2024-05-01T10:00:00.123",
          "2024-05-01T10:00:00.123+00:00", "2024-02-30T10:00:00.123Z", "2023-02-29T10:00:00.123Z",
          "2024-05-01T24:00:00.000Z", "2024-05-01T10:60:00.000Z", "2024-05-01T10:00:60.000Z",
          "2024-13-01T10:00:00.000Z", "2024-05-01 10:00:00.123Z", "+024-05-01T10:00:00.123Z", ""})
        EXPECT_EQ(RemoteNews::publicationDate(text), std::nullopt) << text;
}

TEST(RemoteNews, ReportsTheLevelThatFailed) {
    JSON enclosure = *newsObject.find("enclosure");
    JSON video = *newsObject.find("yt");
    const struct {
        JSON object;
        const char* word;
    } failures[] = {
        {with(newsObject, "date", "2024-05-01T10:00:00Z"), "RemoteNews"},
        {with(newsObject, "link", ""), "RemoteNews"},
        {with(newsObject, "link", "not a url"), "RemoteNews"},
        {with(newsObject, "title", 3), "RemoteNews"},
        {with(newsObject, "enclosure", std::nullopt), "RemoteNews"},
        {with(newsObject, "enclosure", "https://example.com/42.png"), "RemoteNews"},
        {with(newsObject, "enclosure", with(enclosure, "type", std::nullopt)), "RemoteEnclosure"},
        {with(newsObject, "enclosure", with(enclosure, "url", " https://example.com")), "RemoteEnclosure"},
        {with(newsObject, "yt", with(video, "thumbnail", std::nullopt)), "RemoteYouTube"},
        {with(newsObject, "yt", with(with(video, "url", 1), "id", "v!")), "RemoteYouTube"},
    };
    for (const auto& [object, word] : failures)
        EXPECT_EQ(thrownError<OutgoingActivityError>([&] { RemoteNews::fromWire(object); }), formError(word))
            << object.encode();
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemoteNews::fromWire(with(newsObject, "yt", with(video, "id", "v!"))); }),
        "v!"));
}

}  // namespace
}  // namespace quoril::Models
