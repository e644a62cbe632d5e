#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/EnumTable.hpp"
#include "Models/Coding/JSONDocument.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

TEST(WireReader, RequiredGettersThrowTheFormsOneErrorAndLenientOnesGiveAbsent) {
    JSON object = parse(R"({"text":"a","number":7.9,"negative":-2.5,"huge":1e300,"flag":true,"bytes":"AAE",
        "bad":"a*b","date":"2024-03-05T07:08:09.123456Z","short":"2024-03-05T07:08:09Z","object":{},
        "objects":[{},{}],"mixed":[{},1],"null":null})");
    WireReader reader(object, "Thing");
    EXPECT_EQ(reader.text("text"), "a");
    EXPECT_EQ(reader.int64("number"), 7);
    EXPECT_EQ(reader.int64("negative"), -2);
    EXPECT_EQ(reader.bytes("bytes"), (Data{0, 1}));
    EXPECT_EQ(reader.date("date"), dateAt(1709622489123456));
    EXPECT_EQ(reader.objects("objects").size(), 2u);

    const RemoteCodingError expected = RemoteCodingError::invalidJSONObjectForType("Thing");
    for (auto read : std::vector<std::function<void()>>{
             [&] { reader.text("number"); }, [&] { reader.text("missing"); }, [&] { reader.int64("text"); },
             [&] { reader.int64("flag"); }, [&] { reader.int64("huge"); }, [&] { reader.bytes("bad"); },
             [&] { reader.date("short"); }, [&] { reader.object("null"); }, [&] { reader.objects("mixed"); },
             [&] { reader.objects("object"); }})
        EXPECT_EQ(thrownError<RemoteCodingError>(read), expected);

    EXPECT_EQ(reader.optionalText("number"), std::nullopt);
    EXPECT_EQ(reader.optionalBytes("bad"), std::nullopt);
    EXPECT_EQ(reader.optionalDate("short"), std::nullopt);
    EXPECT_EQ(reader.optionalIdentifier("number"), std::nullopt);
    EXPECT_EQ(reader.optionalIdentifier("null"), std::nullopt);
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { reader.optionalIdentifier("bad"); }), "a*b"));
}

TEST(WireReader, ANonObjectAndAnotherFormsErrorType) {
    JSON array = JSON::array();
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { WireReader(array, "Device"); }),
              RemoteCodingError::invalidJSONObjectForType("Device"));
    JSON empty = JSON::dictionary();
    WireReader news(empty, "RemoteNews", WireReader::outgoingActivityFailure);
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] { news.text("title"); }),
              OutgoingActivityError::invalidJSONObjectForType("RemoteNews"));
}

TEST(WireWriter, WritesBytesUnpaddedDatesPreciselyAndOptionalsAsAskedWithIntegralNumbersBare) {
    WireWriter writer;
    writer.put("bytes", Data{0xFB, 0xFF}).put("date", dateAt(1709622489123456)).put("count", std::int64_t(1));
    writer.put("id", Identifier::fromBase64URLEncoded("ab-_"));
    writer.putIfPresent("left_out", std::optional<std::string>()).putOrNull("null", std::optional<std::string>());
    writer.putIfPresent("present", std::optional<std::string>("x"));
    EXPECT_EQ(std::move(writer).json().encode(),
              R"({"bytes":"-_8","count":1,"date":"2024-03-05T07:08:09.123456Z","id":"ab-_","null":null,)"
              R"("present":"x"})");
}

TEST(WireWriter, WritesMembersInKeyOrderWhateverTheOrderOfPutsAndKeepsTheLaterOfARepeatedKey) {
    WireWriter writer;
    for (const char* key : {"m", "b", "z", "a", "k", "c", "y", "d", "x", "e", "w", "f", "v", "g", "u", "h", "t"})
        writer.put(key, JSON(key));
    writer.put("b", JSON(1)).put("t", JSON(2));
    EXPECT_EQ(std::move(writer).json().encode(),
              R"({"a":"a","b":1,"c":"c","d":"d","e":"e","f":"f","g":"g","h":"h","k":"k","m":"m","t":2,"u":"u",)"
              R"("v":"v","w":"w","x":"x","y":"y","z":"z"})");
}

struct SampleTraits {
    static constexpr const char* errorDomain = "Sample.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = true;
};
struct StrictTraits {
    static constexpr const char* errorDomain = "Strict.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = false;
    static constexpr std::int64_t minimumVersion = 2;
    static void normalize(JSON& json) { json.removeValue("legacy"); }
};

TEST(JSONDocument, AcceptsVersionedObjectsAndTheOlderWrapperAndKeepsUnknownMembers) {
    using Sample = JSONDocument<SampleTraits>;
    using Error = Sample::DecodingError;
    struct Case {
        const char* text;
        std::optional<const char*> accepted;  // the document's object, or absent when refused
        JSONDocumentErrorCase error = JSONDocumentErrorCase::missingVersion;
    };
    for (const Case& test : std::vector<Case>{
             {R"({"version":7,"other":[1]})", R"({"other":[1],"version":7})"},
             {R"({"version":2.5})", R"({"version":2.5})"},
             // Any number counts, also one beyond the 64-bit integers.
             {R"({"version":1e300,"dictionary":{"version":1}})", R"({"dictionary":{"version":1},"version":1e300})"},
             {R"({"version":-1e300})", R"({"version":-1e300})"},
             {R"({"dictionary":{"version":1,"emoji":"x"}})", R"({"emoji":"x","version":1})"},
             {R"({"dictionary":{"dictionary":{"version":3}}})", R"({"version":3})"},
             {R"({"version":"1"})", std::nullopt},
             {R"({"version":null,"dictionary":{"nope":1}})", std::nullopt},
             {R"({"dictionary":4})", std::nullopt, JSONDocumentErrorCase::invalidJSON},
             {R"([])", std::nullopt, JSONDocumentErrorCase::invalidJSON},
             {R"("text")", std::nullopt, JSONDocumentErrorCase::invalidJSON},
         }) {
        SCOPED_TRACE(test.text);
        if (test.accepted) {
            EXPECT_EQ(Sample(parse(test.text)).json(), parse(*test.accepted));
        } else {
            EXPECT_EQ(thrownError<Error>([&] { Sample(parse(test.text)); }), Error(test.error));
        }
    }
    EXPECT_EQ(Sample(parse(R"({"version":1,"a":1})")), Sample(parse(R"({"a":1.0,"version":1})")));
    EXPECT_EQ(Sample(parse(R"({"version":1,"a":1})")).hash(), Sample(parse(R"({"a":1.0,"version":1})")).hash());
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { decodeDocument<Sample>(JSON::array()); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
    EXPECT_EQ(decodeWrappedDocument<Sample>(parse(R"({"version":1e300,"dictionary":{"version":1}})")).json(),
              parse(R"({"version":1e300,"dictionary":{"version":1}})"));

    using Strict = JSONDocument<StrictTraits>;
    EXPECT_EQ(thrownError<Strict::DecodingError>([] { Strict(parse(R"({"dictionary":{"version":3}})")); }),
              Strict::DecodingError(JSONDocumentErrorCase::missingVersion));
    EXPECT_EQ(thrownError<Strict::DecodingError>([] { Strict(parse(R"({"version":1})")); }),
              Strict::DecodingError(JSONDocumentErrorCase::missingVersion));
    EXPECT_EQ(Strict(parse(R"({"version":2,"legacy":1})")).json(), parse(R"({"version":2})"));
    EXPECT_EQ(Strict(parse(R"({"version":1e300})")).json(), parse(R"({"version":1e300})"));
    EXPECT_EQ(thrownError<Strict::DecodingError>([] { Strict(parse(R"({"version":-1e300})")); }),
              Strict::DecodingError(JSONDocumentErrorCase::missingVersion));
}

TEST(EnumTable, LooksUpExactlyInDeclarationOrder) {
    enum class Fruit { apple, pear };
    constexpr EnumTable<Fruit, 2> table{{{{Fruit::apple, "apple"}, {Fruit::pear, "pear"}}}};
    static_assert(table.rawValue(Fruit::pear) == "pear");
    EXPECT_EQ(table.value("apple"), Fruit::apple);
    EXPECT_EQ(table.value("Apple"), std::nullopt);
    EXPECT_EQ(table.value(" apple"), std::nullopt);
    EXPECT_EQ(table.allCases(), (std::array<Fruit, 2>{Fruit::apple, Fruit::pear}));
}

}  // namespace
}  // namespace quoril::Models
