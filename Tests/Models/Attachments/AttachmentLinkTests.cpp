#include "Models/ModelTestSupport.hpp"
#include "Models/Attachments/AttachmentLink.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quoril::Models {
namespace {

using namespace Testing;

AttachmentLink link(const char* item, const char* attachment) {
    return AttachmentLink{Identifier::fromBase64URLEncoded(item), Identifier::fromBase64URLEncoded(attachment)};
}

TEST(AttachmentLink, CodedFormAndRefusals) {
    AttachmentLink sample = link("aXRlbQ", "YXR0");
    EXPECT_EQ(sample.toJSON().encode(), R"({"attachment_id":"YXR0","item_id":"aXRlbQ","type":"attachment"})");
    EXPECT_EQ(AttachmentLink::fromJSON(with(sample.toJSON(), "extra", 1)), sample);

    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { AttachmentLink::fromJSON(with(sample.toJSON(), "type", "item")); }),
        DecodingError::Case::dataCorrupted, "Incorrect attachment link type: item"));
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { AttachmentLink::fromJSON(with(sample.toJSON(), "type", std::nullopt)); }),
        DecodingError::Case::keyNotFound));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { AttachmentLink::fromJSON(with(sample.toJSON(), "item_id", "i*")); }),
        "i*"));
}

TEST(AttachmentLink, ListsReadAndWriteAsAWhole) {
    EXPECT_EQ(attachmentLinksJSONString({}), "[]");
    EXPECT_TRUE(attachmentLinks("[]").empty());
    std::vector<AttachmentLink> links{link("aXRlbQ", "YXR0"), link("Yg", "Yw")};
    EXPECT_EQ(attachmentLinks(attachmentLinksJSONString(links)), links);

    std::string broken = R"([{"type":"attachment","item_id":"aXRlbQ","attachment_id":"YXR0"},)"
                         R"({"type":"attachment","item_id":"x*","attachment_id":"YXR0"}])";
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { attachmentLinks(broken); }), "x*"));
    EXPECT_THROW(attachmentLinks("{}"), DecodingError);
    EXPECT_THROW(attachmentLinks("[1"), JSON::Error);
}

TEST(AttachmentTarget, ReadsPointsAndTimestampsAndKeepsEverythingElse) {
    AttachmentTarget point = AttachmentTarget::fromJSON(parse(R"({"type":"point","x":1,"y":2,"z":3})"));
    ASSERT_NE(point.pointValue(), nullptr);
    EXPECT_EQ(*point.pointValue(), (AttachmentTarget::Point{1, 2}));
    EXPECT_EQ(point.toJSON().encode(), R"({"type":"point","x":1,"y":2})");

    for (const char* text : {R"({"type":"point","x":1})", R"({"type":"timestamp","value":"3"})",
                             R"({"type":"frame","value":3})", R"({"value":3})", R"({"type":4})"}) {
        AttachmentTarget target = AttachmentTarget::fromJSON(parse(text));
        ASSERT_NE(target.unknownValue(), nullptr) << text;
        EXPECT_EQ(target.toJSON(), parse(text));
    }
    EXPECT_THROW(AttachmentTarget::fromJSON(parse("[1]")), DecodingError);
    EXPECT_THROW(AttachmentTarget::fromJSON(JSON("point")), DecodingError);
    try {
        AttachmentTarget::unknown(JSON("text")).toJSON();
        ADD_FAILURE() << "wrote a string target";
    } catch (const JSON::Error& error) {
        EXPECT_EQ(error.debugDescription(), "Expected JSON dictionary");
    }

    for (double value : {0.1, 1e-300, -12345.678901234567, std::nextafter(1.0, 2.0)}) {
        AttachmentTarget timestamp = AttachmentTarget::timestamp(value);
        EXPECT_EQ(AttachmentTarget::fromJSON(JSON::decode(timestamp.toJSON().encode())), timestamp);
    }
    AttachmentTarget exact = AttachmentTarget::point({0.1, -2.5e10});
    EXPECT_EQ(AttachmentTarget::fromJSON(JSON::decode(exact.toJSON().encode())), exact);
    EXPECT_NE(AttachmentTarget::timestamp(1), AttachmentTarget::point({1, 0}));
    EXPECT_EQ(AttachmentTarget::timestamp(2).hash(), AttachmentTarget::timestamp(2).hash());
}

}  // namespace
}  // namespace quoril::Models
