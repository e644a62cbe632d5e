#include "Models/ModelTestSupport.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using Type = AttachmentMetadata::AttachmentType;
using ErrorCase = AttachmentMetadata::DecodingErrorTraits::Case;

TEST(AttachmentMetadata, ReadsTheDocumentInItsCheckOrder) {
    AttachmentMetadata image(
        parse(R"({"version":2,"type":"image","blur_hash":"abc","dimensions":{"width":640,"height":480},"x":[1]})"));
    EXPECT_EQ(image.version(), 2);
    EXPECT_EQ(image.type(), Type::Case::image);
    EXPECT_EQ(image.blurHash(), "abc");
    EXPECT_EQ(image.dimensions(), (Dimensions{640, 480}));
    EXPECT_EQ(image.fileExtension(), std::nullopt);
    EXPECT_EQ(AttachmentMetadata::fromJSON(image.toJSON()), image);
    EXPECT_EQ(image.toJSON().find("x")->encode(), "[1]");

    struct Case {
        const char* text;
        ErrorCase error;
    };
    for (const Case& refused : {Case{R"([1])", ErrorCase::invalidJSON},
                                Case{R"({"version":1,"type":"image"})", ErrorCase::unsupportedVersion},
                                Case{R"({"version":"2","type":"file"})", ErrorCase::missingVersion},
                                Case{R"({"type":"file"})", ErrorCase::missingVersion},
                                Case{R"({"version":1e300,"type":"file"})", ErrorCase::missingVersion},
                                Case{R"({"version":2})", ErrorCase::missingType},
                                Case{R"({"version":2,"type":5})", ErrorCase::missingType}}) {
        auto error = thrownError<AttachmentMetadata::DecodingError>([&] { AttachmentMetadata(parse(refused.text)); });
        EXPECT_TRUE(error && error->errorCase() == refused.error) << refused.text;
    }
    EXPECT_EQ(AttachmentMetadata(parse(R"({"version":2.7,"type":"file"})")).version(), 2);
    EXPECT_EQ(AttachmentMetadata(parse(R"({"version":99,"type":"file"})")).version(), 99);
}

TEST(AttachmentMetadata, OptionalMembersThatDoNotReadAreAbsentButKept) {
    struct Case {
        const char* dimensions;
        std::optional<Dimensions> expected;
    };
    for (const Case& item :
         {Case{R"({"width":640})", std::nullopt}, Case{R"({"width":640,"height":480,"unit":"px"})", std::nullopt},
          Case{R"({"width":640.9,"height":480.2})", Dimensions{640, 480}},
          Case{R"({"width":-0.5,"height":1e30})", std::nullopt}, Case{R"("640x480")", std::nullopt}}) {
        JSON document = parse(std::string(R"({"version":2,"type":"image","dimensions":)") + item.dimensions + "}");
        AttachmentMetadata metadata(document);
        EXPECT_EQ(metadata.dimensions(), item.expected) << item.dimensions;
        EXPECT_EQ(metadata.json(), document);
    }
    AttachmentMetadata other(parse(R"({"version":2,"type":"file","blur_hash":3,"file_extension":["pdf"]})"));
    EXPECT_EQ(other.blurHash(), std::nullopt);
    EXPECT_EQ(other.fileExtension(), std::nullopt);
    EXPECT_THROW(Dimensions::fromDictionary(parse(R"({"height":3})")), Dimensions::DecodingError);
}

TEST(AttachmentMetadata, KindsKeepUnknownTexts) {
    EXPECT_EQ(Type::fromRawValue("lq_thumbnail"), Type::Case::lowQualityThumbnail);
    EXPECT_EQ(Type(Type::Case::videoPreview).rawValue(), "video_preview");
    Type future = Type::fromRawValue("Image");
    EXPECT_EQ(future.kind(), Type::Case::unknown);
    EXPECT_EQ(future.rawValue(), "Image");
    EXPECT_NE(future, Type::fromRawValue("hologram"));
    EXPECT_NE(future, Type::Case::image);

    AttachmentMetadata metadata(parse(R"({"version":2,"type":"hologram"})"));
    EXPECT_EQ(metadata.type().rawValue(), "hologram");
    EXPECT_EQ(metadata.toJSON().encode(), R"({"type":"hologram","version":2})");
}

TEST(AttachmentMetadata, SettersWriteThroughAndKeepUnknownMembers) {
    AttachmentMetadata metadata(parse(R"({"version":2,"type":"image","blur_hash":"abc","keep":true})"));
    metadata.setBlurHash(std::nullopt);
    EXPECT_EQ(metadata.json().find("blur_hash"), nullptr);
    metadata.setBlurHash("def");
    metadata.setDimensions(Dimensions{3, 4});
    metadata.setFileExtension("png");
    metadata.setType(Type::Case::thumbnail);
    metadata.setVersion(3);
    EXPECT_EQ(metadata.json().encode(),
              R"({"blur_hash":"def","dimensions":{"height":4,"width":3},"file_extension":"png","keep":true,)"
              R"("type":"thumbnail","version":3})");
    EXPECT_EQ(AttachmentMetadata(metadata.json()).dimensions(), (Dimensions{3, 4}));
    metadata.setDimensions(std::nullopt);
    EXPECT_EQ(metadata.json().find("dimensions"), nullptr);

    AttachmentMetadata built(2, Type::Case::note, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(built.json().encode(), R"({"type":"note","version":2})");
    EXPECT_NE(built, AttachmentMetadata(parse(R"({"type":"note","version":2,"extra":1})")));
    EXPECT_EQ(built, AttachmentMetadata(parse(R"({"type":"note","version":2})")));
    EXPECT_EQ(built.hash(), AttachmentMetadata(parse(R"({"type":"note","version":2})")).hash());
}

TEST(AttachmentMetadata, CodedFormReadsTheOlderWrapper) {
    AttachmentMetadata wrapped = AttachmentMetadata::fromJSON(parse(R"({"dictionary":{"version":2,"type":"note"}})"));
    EXPECT_EQ(wrapped.json().encode(), R"({"type":"note","version":2})");
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { AttachmentMetadata::fromJSON(5); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
    // The wrapper's own error stands when it is an object that does not read.
    auto error = thrownError<AttachmentMetadata::DecodingError>(
        [] { AttachmentMetadata::fromJSON(parse(R"({"dictionary":{"version":2}})")); });
    EXPECT_TRUE(error && error->errorCase() == ErrorCase::missingType);
    error = thrownError<AttachmentMetadata::DecodingError>(
        [] { AttachmentMetadata::fromJSON(parse(R"({"version":1,"type":"x","dictionary":4})")); });
    EXPECT_TRUE(error && error->errorCase() == ErrorCase::unsupportedVersion);
}

TEST(AttachmentMetadata, UnstableMembers) {
    AttachmentMetadata metadata(parse(R"({"version":2,"type":"file"})"));
    EXPECT_EQ(metadata.unstable(), JSON::dictionary());
    EXPECT_EQ(metadata.unstableText("a"), std::nullopt);
    EXPECT_EQ(metadata.unstableInteger("a"), std::nullopt);
    JSON unstable = metadata.unstable();
    unstable.set("a", "text");
    unstable.set("n", 7.9);
    metadata.setUnstable(unstable);
    EXPECT_EQ(metadata.unstableText("a"), "text");
    EXPECT_EQ(metadata.unstableInteger("n"), 7);
    EXPECT_EQ(metadata.unstableInteger("a"), std::nullopt);
}

}  // namespace
}  // namespace quoril::Models
