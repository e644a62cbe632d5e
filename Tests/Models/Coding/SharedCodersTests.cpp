#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/JSONObject.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "Models/Coding/WireReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

namespace quoril::Models {
namespace {

Date dateAt(std::int64_t nanoseconds) {
    return Date(std::chrono::nanoseconds(nanoseconds));
}

// 2024-03-05T07:08:09.123456Z
constexpr std::int64_t sampleNanoseconds = 1709622489123456000;

// A record written and read the way every record with explicit coding is.
struct Attachment {
    Identifier id;
    std::string path;
    Data key;
    Date created;
    std::optional<std::int64_t> size;

    JSON toJSON() const {
        JSON json = JSON::dictionary({{"id", Models::toJSON(id)},
                                      {"path", path},
                                      {"key", Models::toJSON(key)},
                                      {"created", Models::toJSON(created)}});
        if (size) json.set("size", *size);
        return json;
    }

    static Attachment fromJSON(const JSON& json) {
        JSONReader reader(json);
        return {reader.decode<Identifier>("id"), reader.decode<std::string>("path"), reader.decode<Data>("key"),
                reader.decode<Date>("created"), reader.decodeIfPresent<std::int64_t>("size")};
    }

    bool operator==(const Attachment&) const = default;
};

DecodingError decodingFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "no DecodingError";
    return DecodingError(DecodingError::Case::dataCorrupted, {}, "none");
}

TEST(SharedCoders, RecordsRoundTripWithSortedKeysAndEscapedSlashes) {
    Attachment attachment{Identifier::fromBase64URLEncoded("ab-_"), "a/b", Data{0xFB, 0xFF},
                          dateAt(sampleNanoseconds + 999), 12};
    std::string text = attachment.toJSON().encode();
    EXPECT_EQ(text, R"({"created":"2024-03-05T07:08:09.123457Z","id":"ab-_","key":"-_8","path":"a\/b","size":12})");
    Attachment read = Attachment::fromJSON(JSON::decode(text));
    EXPECT_EQ(read.created, dateAt(sampleNanoseconds + 1000));  // the text keeps microseconds
    read.created = attachment.created;
    EXPECT_EQ(read, attachment);
}

TEST(SharedCoders, DataIsReadFromAnyBase64URLForm) {
    for (const char* text : {"-_8", "-_8=", "+/8="}) EXPECT_EQ(decodeData(JSON(text)), (Data{0xFB, 0xFF}));
    auto error = decodingFailure([] { decodeData(JSON("%%"), {"key"}); });
    EXPECT_EQ(error.errorCase(), DecodingError::Case::typeMismatch);
    EXPECT_EQ(error.debugDescription(), "should be Base64 URL-encoded");
    EXPECT_EQ(error.codingPath(), CodingPath{"key"});
    EXPECT_EQ(decodingFailure([] { decodeData(JSON(5)); }).errorCase(), DecodingError::Case::typeMismatch);
}

TEST(SharedCoders, DatesAreReadInThePreciseFormThenAsInternetDates) {
    struct Row {
        const char* text;
        std::int64_t nanoseconds;
    };
    const Row rows[] = {
        {"2024-03-05T07:08:09.123456Z", sampleNanoseconds},
        {"2024-03-05T07:08:09.123Z", 1709622489123000000},
        {"2024-03-05T08:08:09.123+01:00", 1709622489123000000},
        {"2024-03-05T05:38:09.5-01:30", 1709622489500000000},
    };
    for (const auto& row : rows) EXPECT_EQ(decodeDate(JSON(row.text)), dateAt(row.nanoseconds)) << row.text;

    for (const char* text : {"yesterday", "2024-13-01", "2024-03-05T07:08:09Z", "2024-02-30T07:08:09.1Z",
                             "2024-03-05T07:08:09.1+01", "2024-03-05T07:08:09.1+0100"}) {
        auto error = decodingFailure([&] { decodeDate(JSON(text)); });
        EXPECT_EQ(error.errorCase(), DecodingError::Case::typeMismatch);
        EXPECT_EQ(error.debugDescription(), std::string(text) + " should conform to yyyy-MM-dd'T'HH:mm:ss.SSSSSS'Z'");
    }
    EXPECT_EQ(toJSON(dateAt(sampleNanoseconds)), JSON("2024-03-05T07:08:09.123456Z"));
}

TEST(SharedCoders, DistantDatesSurviveAJSONRoundTrip) {
    for (auto [date, text] : {std::pair{distantFuture, "4001-01-01T00:00:00.000000Z"},
                              std::pair{distantPast, "0001-01-01T00:00:00.000000Z"}}) {
        JSON json = JSON::dictionary({{"expires", toJSON(date)}});
        EXPECT_EQ(*json.stringValue("expires"), text);
        JSON decoded = JSON::decode(json.encode());
        ASSERT_TRUE(decoded.find("expires"));
        EXPECT_EQ(decodeDate(*decoded.find("expires")), date);
    }
}

// A valid text of a date that Date cannot hold is still a date, required or optional, in every reader.
TEST(SharedCoders, DatesBeyondWhatDateHoldsReadAsTheDistantDates) {
    for (auto [text, date] : {std::pair{"2300-01-01T00:00:00.000000Z", distantFuture},
                              std::pair{"2300-01-01T00:00:00.000+01:00", distantFuture},
                              std::pair{"1600-01-01T00:00:00.000000Z", distantPast}}) {
        JSON object = JSON::dictionary({{"at", text}});
        EXPECT_EQ(decodeDate(JSON(text)), date) << text;
        EXPECT_EQ(JSONReader(object).decode<Date>("at"), date) << text;
        EXPECT_EQ(JSONReader(object).decodeIfPresent<Date>("at"), date) << text;
    }
    JSON object = JSON::dictionary({{"at", "2300-01-01T00:00:00.000000Z"}});
    EXPECT_EQ(WireReader(object, "Form").date("at"), distantFuture);
    EXPECT_EQ(WireReader(object, "Form").optionalDate("at"), distantFuture);
}

TEST(SharedCoders, ReaderReportsMissingNullAndMistypedFields) {
    JSON json = JSON::decode(R"({"id": "A", "n": 5.7, "big": 1e300, "null": null, "count": 3, "list": [1, null]})");
    JSONReader reader(json);
    EXPECT_EQ(reader.decode<std::int64_t>("count"), 3);
    EXPECT_EQ(reader.decode<std::uint8_t>("count"), 3);
    EXPECT_FALSE(reader.decodeIfPresent<std::int64_t>("null"));
    EXPECT_FALSE(reader.decodeIfPresent<std::int64_t>("missing"));
    EXPECT_EQ(decodingFailure([&] { reader.decode<std::int64_t>("missing"); }).errorCase(),
              DecodingError::Case::keyNotFound);
    EXPECT_EQ(decodingFailure([&] { reader.decode<std::string>("null"); }).errorCase(),
              DecodingError::Case::valueNotFound);
    EXPECT_EQ(decodingFailure([&] { reader.decode<std::string>("n"); }).errorCase(), DecodingError::Case::typeMismatch);
    // Numbers without an exact integer value in range never reach the conversion.
    for (const char* key : {"n", "big"})
        EXPECT_EQ(decodingFailure([&] { reader.decode<std::int64_t>(key); }).errorCase(),
                  DecodingError::Case::dataCorrupted);
    EXPECT_EQ(decodingFailure([&] {
                  JSONReader(JSON::dictionary({{"x", std::nan("")}})).decode<int>("x");
              }).errorCase(),
              DecodingError::Case::dataCorrupted);
    EXPECT_EQ(decodingFailure([&] {
                  JSONReader(JSON::dictionary({{"x", 300}})).decode<std::int8_t>("x");
              }).errorCase(),
              DecodingError::Case::dataCorrupted);
    auto listError = decodingFailure([&] { reader.decode<std::vector<std::int64_t>>("list"); });
    EXPECT_EQ(listError.errorCase(), DecodingError::Case::valueNotFound);
    EXPECT_EQ(listError.codingPath(), (CodingPath{"list", "1"}));

    // An identifier text that is not base64url fails with the identifier's own error; a number is a mismatch.
    try {
        reader.decode<Identifier>("id");
        ADD_FAILURE();
    } catch (const Identifier::Error& error) {
        EXPECT_EQ(error.errorCase(), Identifier::Error::Case::invalidBase64URLEncodedString);
        EXPECT_EQ(error.text(), "A");
    }
    EXPECT_EQ(decodingFailure([&] { reader.decode<Identifier>("count"); }).errorCase(),
              DecodingError::Case::typeMismatch);
    EXPECT_EQ(decodingFailure([] { JSONReader(JSON::array()); }).errorCase(), DecodingError::Case::typeMismatch);
}

TEST(SharedCoders, AJSONFieldReadsNullAsItsNullValue) {
    JSONReader reader(JSON::decode(R"({"null": null, "list": [1, null], "object": {"a": null}})"));
    EXPECT_EQ(reader.decode<JSON>("null"), JSON());
    EXPECT_EQ(reader.decode<std::vector<JSON>>("list"), (std::vector<JSON>{JSON(1), JSON()}));
    EXPECT_EQ(reader.decode<JSON>("object"), JSON::decode(R"({"a": null})"));
    // Optional means absent for null, for a JSON field as for any other.
    EXPECT_FALSE(reader.decodeIfPresent<JSON>("null"));
    EXPECT_EQ(decodingFailure([&] { reader.decode<JSON>("missing"); }).errorCase(), DecodingError::Case::keyNotFound);
    // A value read further by the record itself still needs to be there.
    auto nullValue = decodingFailure([&] { reader.value("null"); });
    EXPECT_EQ(nullValue.errorCase(), DecodingError::Case::valueNotFound);
    EXPECT_EQ(nullValue.codingPath(), (CodingPath{"null"}));
    EXPECT_EQ(decodingFailure([&] { reader.value("missing"); }).errorCase(), DecodingError::Case::keyNotFound);
    EXPECT_EQ(reader.value("object"), JSON::decode(R"({"a": null})"));
}

// A record whose whole state is one JSON value (it may hold something other than an object).
struct Metadata {
    JSON value;
    explicit Metadata(const JSON& json) : value(json) {}
    JSON json() const { return value; }
    bool operator==(const Metadata&) const = default;
};
static_assert(JSONObject<Metadata>);

TEST(SharedCoders, JSONObjectsAreWrittenAndReadOnlyAsObjects) {
    Metadata object(JSON::dictionary({{"b", 1}, {"a", "x"}}));
    EXPECT_EQ(encodeJSONObject(object).encode(), R"({"a":"x","b":1})");
    for (const JSON& value : {JSON::array({1}), JSON()}) {
        try {
            encodeJSONObject(Metadata(value));
            ADD_FAILURE();
        } catch (const JSON::Error& error) {
            EXPECT_EQ(error.errorCase(), JSON::Error::Case::invalidValue);
            EXPECT_EQ(error.debugDescription(), "Expected JSON object");
        }
    }
    for (const char* text : {"[1]", "5"}) {
        auto error = decodingFailure([&] { decodeJSONObject<Metadata>(JSON::decode(text)); });
        EXPECT_EQ(error.errorCase(), DecodingError::Case::typeMismatch);
        EXPECT_EQ(error.debugDescription(), "Expected JSON object");
    }
    EXPECT_EQ(decodeJSONObject<Metadata>(JSON::decode("{}")), Metadata(JSON::dictionary()));
}

TEST(SharedCoders, CheckedLookups) {
    JSON json = JSON::decode(R"({"n": 2.9, "s": "x", "d": "2024-03-05T07:08:09.123456Z", "i": "AAAA", "bad": "A",
                                 "huge": 1e300})");
    EXPECT_EQ(requiredValue<std::int64_t>(json, "n"), 2);
    EXPECT_EQ(requiredValue<Date>(json, "d"), dateAt(sampleNanoseconds));
    EXPECT_EQ(requiredValue<Identifier>(json, "i").base64URLEncodedString(), "AAAA");
    EXPECT_EQ(requiredValue<std::string>(json, "s"), "x");
    EXPECT_EQ(optionalValue(json, "d"), dateAt(sampleNanoseconds));
    EXPECT_FALSE(optionalValue(json, "x"));
    EXPECT_FALSE(optionalValue(json, "s"));

    using Case = JSONCodingError::Case;
    struct Row {
        std::function<void()> lookup;
        Case expected;
        const char* key;
    };
    const Row rows[] = {
        {[&] { requiredValue<std::int64_t>(json, "s"); }, Case::missingValue, "s"},
        {[&] { requiredValue<std::int64_t>(json, "huge"); }, Case::invalidValue, "huge"},
        {[&] { requiredValue<std::string>(json, "n"); }, Case::missingValue, "n"},
        {[&] { requiredValue<Date>(json, "s"); }, Case::invalidValue, "s"},
        {[&] { requiredValue<Date>(json, "n"); }, Case::missingValue, "n"},
        {[&] { requiredValue<Identifier>(json, "bad"); }, Case::invalidValue, "bad"},
        {[&] { requiredValue<Identifier>(json, "x"); }, Case::missingValue, "x"},
        {[&] { requiredValue<std::string>(JSON::array({"s"}), "s"); }, Case::missingValue, "s"},
    };
    for (const auto& row : rows) {
        try {
            row.lookup();
            ADD_FAILURE() << row.key;
        } catch (const JSONCodingError& error) {
            EXPECT_EQ(error.errorCase(), row.expected) << row.key;
            EXPECT_EQ(error.key(), row.key);
        }
    }
    // A date with milliseconds or an offset is not the precise form.
    JSON coarse = JSON::dictionary({{"d", "2024-03-05T07:08:09.123Z"}});
    EXPECT_THROW(requiredValue<Date>(coarse, "d"), JSONCodingError);
    EXPECT_FALSE(optionalValue(coarse, "d"));
}

TEST(SharedCoders, OneSharedFormatterForEveryThread) {
    const PreciseISO8601DateFormatter* here = &sharedPreciseDateFormatter();
    auto there = std::async(std::launch::async, [] { return &sharedPreciseDateFormatter(); });
    EXPECT_EQ(there.get(), here);
}

}  // namespace
}  // namespace quoril::Models
