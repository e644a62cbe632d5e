#include "ModelTestSupport.hpp"
#include "Models/AttachmentEncryptedMetadata.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using ErrorCase = AttachmentEncryptedMetadata::DecodingErrorTraits::Case;

std::optional<ErrorCase> readingError(const JSON& value) {
    try {
        AttachmentEncryptedMetadata metadata(value);
    } catch (const AttachmentEncryptedMetadata::DecodingError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(AttachmentEncryptedMetadata, AcceptsAnyObjectWithANumericVersion) {
    EXPECT_EQ(readingError(parse("[1]")), ErrorCase::invalidJSON);
    EXPECT_EQ(readingError(parse(R"({"type":"file","name":"a"})")), ErrorCase::missingVersion);
    EXPECT_EQ(readingError(parse(R"({"version":"1","type":"file","name":"a"})")), ErrorCase::missingVersion);
    EXPECT_EQ(readingError(parse(R"({"version":1})")), std::nullopt);
    JSON file = parse(R"({"version":2,"type":"file","name":"a","keep":{"x":1}})");
    EXPECT_EQ(AttachmentEncryptedMetadata(file).json(), file);
    EXPECT_EQ(AttachmentEncryptedMetadata(parse(R"({"version":1e300})")).version(), 0);
}

TEST(AttachmentEncryptedMetadata, FactoriesWriteTheirDocuments) {
    EXPECT_EQ(AttachmentEncryptedMetadata::file("a.pdf").json().encode(),
              R"({"name":"a.pdf","type":"file","version":2})");
    EXPECT_EQ(AttachmentEncryptedMetadata::note("N", "T").json().encode(),
              R"({"name":"N","text":"T","type":"note","version":1})");
    EXPECT_EQ(AttachmentEncryptedMetadata::extractedText("T", "advanced-ocr").json().encode(),
              R"({"source":"advanced-ocr","text":"T","type":"extracted_text","version":1})");

    URL page = *URL::fromString("https://example.com/a?b=1");
    EXPECT_EQ(AttachmentEncryptedMetadata::link(page, std::nullopt, std::nullopt, std::nullopt).json().encode(),
              R"({"host":"example.com","type":"link","url":"https:\/\/example.com\/a?b=1","version":1})");
    EXPECT_EQ(*AttachmentEncryptedMetadata::link(page, "other", std::nullopt, std::nullopt).text("host"), "other");
    EXPECT_EQ(
        AttachmentEncryptedMetadata::link(*URL::fromString("mailto:a@b.c"), std::nullopt, std::nullopt, std::nullopt)
            .json()
            .find("host"),
        nullptr);
    OpenGraphMetadata og;
    og.title = "T";
    AttachmentEncryptedMetadata withOG = AttachmentEncryptedMetadata::link(page, std::nullopt, og, std::nullopt);
    EXPECT_EQ(*withOG.dictionary("og"), og.json());
    EXPECT_EQ(withOG.integer("version"), 1);
    EXPECT_EQ(withOG.integer("url"), std::nullopt);
    EXPECT_EQ(withOG.dictionary("url"), std::nullopt);
}

TEST(AttachmentEncryptedMetadata, CodedFormReadsTheOlderWrapper) {
    JSON file = parse(R"({"version":2,"type":"file","name":"a"})");
    AttachmentEncryptedMetadata wrapped =
        AttachmentEncryptedMetadata::fromJSON(JSON::dictionary({{"dictionary", file}}));
    EXPECT_EQ(wrapped.json(), file);
    EXPECT_EQ(AttachmentEncryptedMetadata::fromJSON(wrapped.toJSON()), wrapped);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { AttachmentEncryptedMetadata::fromJSON(JSON("x")); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
    EXPECT_THROW(AttachmentEncryptedMetadata::fromJSON(parse(R"({"dictionary":{"type":"file"}})")),
                 AttachmentEncryptedMetadata::DecodingError);
}

}  // namespace
}  // namespace quoril::Models
