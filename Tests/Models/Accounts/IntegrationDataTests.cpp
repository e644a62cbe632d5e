#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/IntegrationData.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Spaces/OpenGraphMetadata.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using ShowAs = IntegrationData::ShowAs;

const JSON dataObject = parse(
    R"({"show_as":"data","version":2,"updated_at":"2024-03-05T08:08:09.123456Z","leading_label":"PR #12",)"
    R"("primary_status":{"name":"Open","color":"green"},)"
    R"("comments":[{"date":"2024-03-05T08:08:09.000000Z","message":"LGTM","name":"Ann"}],)"
    R"("data_sections":[{"name":"Reviewers","content":{"type":"people","people":[{"name":"Ann"},{"name":"Bo","href":"h"}]}},)"
    R"({"content":{"type":"statuses","statuses":[{"name":"CI"},{"name":"Lint","color":"red"}]}},)"
    R"({"name":"","content":{"type":"text","text":"Body"}}],"trailing_label":"repo","extra":1})");

bool isCodingError(const std::optional<JSONCodingError>& error, JSONCodingError::Case errorCase,
                   const std::string& key) {
    return error && error->errorCase() == errorCase && error->key() == key;
}

TEST(IntegrationData, ReadsEveryMember) {
    IntegrationData data(dataObject);
    EXPECT_EQ(data.showAs(), ShowAs::data);
    EXPECT_EQ(data.version(), 2);
    EXPECT_EQ(data.primaryStatus()->color(), "green");
    ASSERT_TRUE(data.comments() && data.sections());
    EXPECT_EQ(data.comments()->front().name(), "Ann");
    EXPECT_EQ(data.sections()->size(), 3u);
    EXPECT_EQ(data.json(), dataObject);
    EXPECT_EQ(data.plainText(), "PR #12\n\nOpen\n\nReviewers\nAnn, Bo\n\nCI, Lint\n\nBody\n\nAnn: LGTM\n\nrepo");
    EXPECT_EQ(IntegrationData::fromJSON(data.toJSON()), data);
    EXPECT_NE(IntegrationData(with(dataObject, "extra", 2)), data);
    EXPECT_EQ(IntegrationData(dataObject).hash(), data.hash());
}

TEST(IntegrationData, ShowAsAndItsOlderKeys) {
    JSON base = with(dataObject, "show_as", std::nullopt);
    EXPECT_EQ(IntegrationData(with(with(base, "show_as", "chat"), "show_in_fullscreen", true)).showAs(), ShowAs::chat);
    EXPECT_EQ(IntegrationData(with(with(base, "show_in_fullscreen", false), "show_as_data", true)).showAs(),
              ShowAs::data);
    EXPECT_EQ(IntegrationData(with(base, "show_in_fullscreen", true)).showAs(), ShowAs::preview);
    EXPECT_TRUE(isCodingError(thrownError<JSONCodingError>([&] { IntegrationData(with(base, "show_as", "Chat")); }),
                              JSONCodingError::Case::missingValue, "show_as"));
    EXPECT_TRUE(isCodingError(thrownError<JSONCodingError>([&] { IntegrationData(with(base, "show_as_data", 1)); }),
                              JSONCodingError::Case::missingValue, "show_as"));
    EXPECT_EQ(IntegrationData::showAsFromRawValue("preview"), ShowAs::preview);
}

TEST(IntegrationData, ReadingErrorsInCheckOrder) {
    using Case = JSONCodingError::Case;
    struct Failure {
        const char* key;
        std::optional<JSON> value;
        Case errorCase;
        const char* errorKey;
    };
    const JSON comment = parse(R"([{"date":"2024-03-05T08:08:09.000000Z","name":"Ann"}])");
    for (const Failure& failure : std::vector<Failure>{
             {"version", JSON("2"), Case::missingValue, "version"},
             {"version", std::nullopt, Case::missingValue, "version"},
             {"version", JSON(1e300), Case::invalidValue, "version"},
             {"updated_at", JSON("2024-03-05T08:08:09Z"), Case::invalidValue, "updated_at"},
             {"updated_at", JSON(3), Case::missingValue, "updated_at"},
             {"comments", comment, Case::missingValue, "message"},
             {"comments", parse("[5]"), Case::missingValue, "date"},
             {"data_sections", parse(R"([{"name":"x"}])"), Case::missingValue, "content"},
             {"data_sections", parse(R"([{"content":null}])"), Case::missingValue, "type"},
             {"data_sections", parse(R"([{"content":{"type":"statuses"}}])"), Case::invalidValue, "statuses"},
             {"data_sections", parse(R"([{"content":{"type":"people","people":{}}}])"), Case::invalidValue, "people"},
             {"data_sections", parse(R"([{"content":{"type":"people","people":[3]}}])"), Case::missingValue, "name"},
             {"data_sections", parse(R"([{"content":{"type":"text"}}])"), Case::missingValue, "text"},
             {"data_sections", parse(R"([{"content":{"type":"chart"}}])"), Case::invalidValue, "chart"},
             {"primary_status", parse(R"({"color":"red"})"), Case::missingValue, "name"}}) {
        auto error =
            thrownError<JSONCodingError>([&] { IntegrationData(with(dataObject, failure.key, failure.value)); });
        EXPECT_TRUE(isCodingError(error, failure.errorCase, failure.errorKey))
            << failure.key << " " << failure.errorKey;
    }
    // The comments are read before the version.
    EXPECT_TRUE(isCodingError(thrownError<JSONCodingError>([&] {
                                  IntegrationData(with(with(dataObject, "version", std::nullopt), "comments", comment));
                              }),
                              Case::missingValue, "message"));

    IntegrationData lenient(
        with(with(with(dataObject, "comments", JSON::dictionary()), "leading_label", 4), "primary_status", "Open"));
    EXPECT_EQ(lenient.comments(), std::nullopt);
    EXPECT_EQ(lenient.leadingLabel(), std::nullopt);
    EXPECT_EQ(lenient.primaryStatus(), std::nullopt);
    EXPECT_EQ(IntegrationData(with(dataObject, "comments", JSON::array())).comments()->size(), 0u);
    EXPECT_EQ(IntegrationData(with(dataObject, "version", 2.9)).version(), 2);
}

TEST(IntegrationData, SettersWriteThroughAndReadBack) {
    IntegrationData data(dataObject);
    data.setLeadingLabel(std::nullopt);
    data.setShowAs(ShowAs::preview);
    data.setPrimaryStatus(IntegrationData::Status::make("Merged", std::nullopt));
    data.setSections(std::nullopt);
    data.setComments(std::vector<IntegrationData::Comment>{});
    data.setVersion(5);
    data.setUpdatedAt(dateAt(0));
    EXPECT_TRUE(data.json().find("leading_label")->isNull());
    EXPECT_TRUE(data.json().find("data_sections")->isNull());
    EXPECT_EQ(*data.json().stringValue("updated_at"), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(IntegrationData(data.json()), data);

    IntegrationData built =
        IntegrationData::make(1, ShowAs::chat, std::nullopt, dateAt(0), std::nullopt, std::nullopt, "t", std::nullopt);
    EXPECT_EQ(built.json().encode(),
              R"({"comments":null,"data_sections":null,"leading_label":null,"primary_status":null,"show_as":"chat",)"
              R"("trailing_label":"t","updated_at":"1970-01-01T00:00:00.000000Z","version":1})");
    EXPECT_EQ(IntegrationData::Person::make("Ann", std::nullopt).json().encode(), R"({"name":"Ann"})");
    EXPECT_EQ(
        IntegrationData::Section::make(std::nullopt, IntegrationData::Content::make(std::string("x"))).json().encode(),
        R"({"content":{"text":"x","type":"text"},"name":null})");
}

TEST(IntegrationData, PlainTextEdgeCases) {
    auto withSections = [](const char* sections) {
        return IntegrationData(
            with(with(with(with(dataObject, "data_sections", parse(sections)), "comments", std::nullopt),
                      "leading_label", std::nullopt),
                 "trailing_label", std::nullopt));
    };
    IntegrationData one = withSections(R"([{"content":{"type":"text","text":""}}])");
    one.setPrimaryStatus(std::nullopt);
    EXPECT_EQ(one.plainText(), "");
    IntegrationData two =
        withSections(R"([{"content":{"type":"text","text":""}},{"content":{"type":"text","text":""}}])");
    two.setPrimaryStatus(IntegrationData::Status::make("", "red"));
    EXPECT_EQ(two.plainText(), "\n\n");
}

TEST(IntegrationData, CodedFormsOfStatusAndContentType) {
    IntegrationData::Status status = IntegrationData::Status::make("CI", "red");
    EXPECT_EQ(status.toJSON().encode(), R"({"color":"red","json":{"color":"red","name":"CI"},"name":"CI"})");
    EXPECT_EQ(IntegrationData::Status::fromJSON(status.toJSON()), status);
    // The coded "json" is taken as it stands.
    IntegrationData::Status odd = IntegrationData::Status::fromJSON(parse(R"({"json":5,"name":"X"})"));
    EXPECT_EQ(odd.name(), "X");
    EXPECT_EQ(odd.json(), JSON(5));
    EXPECT_TRUE(isCodingError(thrownError<JSONCodingError>([&] { IntegrationData::Content::make(std::vector{odd}); }),
                              JSONCodingError::Case::missingValue, "name"));

    IntegrationData::ContentType people = std::vector{IntegrationData::Person::make("Ann", "h")};
    JSON coded = IntegrationData::contentTypeToJSON(people);
    EXPECT_EQ(coded.encode(), R"({"people":{"_0":[{"href":"h","name":"Ann"}]}})");
    EXPECT_EQ(IntegrationData::contentTypeFromJSON(coded), people);
    IntegrationData::ContentType text = std::string("t");
    EXPECT_EQ(IntegrationData::contentTypeFromJSON(IntegrationData::contentTypeToJSON(text)), text);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] {
                                    IntegrationData::contentTypeFromJSON(
                                        parse(R"({"text":{"_0":"a"},"people":{"_0":[]}})"));
                                }),
                                DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one."));
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { IntegrationData::Comment::fromJSON(JSON::array()); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
}

TEST(OpenGraphMetadata, DictionaryFormRoundTrips) {
    OpenGraphMetadata empty;
    EXPECT_EQ(empty.json(), JSON::dictionary());
    EXPECT_EQ(OpenGraphMetadata::from(JSON::dictionary()), empty);
    EXPECT_EQ(OpenGraphMetadata::from(JSON("x")), std::nullopt);

    OpenGraphMetadata full;
    full.title = "T";
    full.siteName = "S";
    full.originalHtml = "<p>";
    full.image = OpenGraphMetadata::Image{};
    full.video = OpenGraphMetadata::Video{"v", "video/mp4", 640, 480};
    full.date = "2024";
    EXPECT_EQ(full.json().encode(), R"({"date":"2024","image":{},"original_html":"<p>","siteName":"S","title":"T",)"
                                    R"("video":{"height":480,"type":"video\/mp4","url":"v","width":640}})");
    EXPECT_EQ(OpenGraphMetadata::from(full.json()), full);
    EXPECT_NE(full, OpenGraphMetadata::from(with(full.json(), "image", std::nullopt)));

    OpenGraphMetadata read = *OpenGraphMetadata::from(parse(
        R"({"site_name":"no","originalHtml":"no","image":{"width":"640","height":480.9},"audio":"a","video":{"width":1e300}})"));
    EXPECT_EQ(read.siteName, std::nullopt);
    EXPECT_EQ(read.originalHtml, std::nullopt);
    EXPECT_EQ(read.image, (OpenGraphMetadata::Image{std::nullopt, std::nullopt, std::nullopt, 480, std::nullopt}));
    EXPECT_EQ(read.audio, std::nullopt);
    EXPECT_EQ(read.video->width, std::nullopt);
}

}  // namespace
}  // namespace quoril::Models
