#include "Models/ModelTestSupport.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"
#include "Platform/Log/Logger.hpp"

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

// A smart document of the given messages, as its coded form.
JSON documentJSON(const std::string& messages) {
    return parse(R"({"name":"Plans","messages":[)" + messages + "]}");
}

// A turn object in the given state (completed when none), with or without one output.
std::string turnText(const char* state, bool withOutput) {
    std::string text =
        R"({"date":"2023-11-14T22:13:20.000000Z","id":"dDE","provider":{"model":"openai:gpt-5-nano","type":"velmora"},)"
        R"("system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn","user_input":{"content":"Hi","type":"user_input",)"
        R"("user":{"id":"YWxpY2U","type":"account"}},"outputs":[)";
    if (withOutput) text += R"({"content":"Hello","id":"YW5zd2Vy","type":"assistant_output"})";
    text += "]";
    if (state) text += std::string(R"(,"state":{"type":")") + state + R"("})";
    return text + "}";
}

JSON withType(JSON document, const char* type, int version = 1) {
    document.set("type", type);
    document.set("version", version);
    return document;
}

using EncryptedCase = AttachmentEncryptedMetadataType::Case;

EncryptedCase typeOf(const JSON& document) {
    return AttachmentEncryptedMetadata(document).type().kind();
}

TEST(AttachmentEncryptedMetadataType, ReadsEachKind) {
    struct Case {
        const char* text;
        EncryptedCase kind;
    };
    for (const Case& item : std::vector<Case>{
             {R"({"version":1,"type":"note","name":"N","text":"T"})", EncryptedCase::note},
             {R"({"version":1,"type":"note","name":"N"})", EncryptedCase::unknown},
             {R"({"version":2,"type":"file","name":"a"})", EncryptedCase::file},
             {R"({"version":2,"type":"file","name":3})", EncryptedCase::unknown},
             {R"({"version":1,"type":"extracted_text","text":"T"})", EncryptedCase::extractedText},
             {R"({"version":1,"type":"link","url":"https://a.b/c","host":"a.b"})", EncryptedCase::link},
             {R"({"version":1,"type":"link","url":"https://a.b/c"})", EncryptedCase::unknown},
             {R"({"version":1,"type":"link","url":"not a url","host":"a.b"})", EncryptedCase::unknown},
             {R"({"version":1,"type":"hologram"})", EncryptedCase::unknown},
             {R"({"version":1})", EncryptedCase::unknown},
             {R"({"version":1,"type":"unknown","unstable":{"custom_type":{"type":"note","name":"N","text":"T"}}})",
              EncryptedCase::note},
             {R"({"version":1,"type":"unknown","unstable":{"custom_type":{"type":"todo","name":"N","text":"T"}}})",
              EncryptedCase::unknown}}) {
        EXPECT_EQ(typeOf(parse(item.text)), item.kind) << item.text;
    }
    for (const char* type : {"job", "smart_document", "conversation"}) {
        AttachmentEncryptedMetadataType read =
            AttachmentEncryptedMetadata(withType(documentJSON(turnText(nullptr, true)), type)).type();
        EXPECT_EQ(read.description(), type);
        ASSERT_NE(read.smartDocument(), nullptr);
        EXPECT_EQ(read.smartDocument()->name, "Plans");
    }
}

TEST(AttachmentEncryptedMetadataType, ReadingErrorsAndLenientMembers) {
    auto errorOf = [](const char* text) -> std::optional<ErrorCase> {
        try {
            AttachmentEncryptedMetadataType::fromJSON(parse(text));
        } catch (const AttachmentEncryptedMetadata::DecodingError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    EXPECT_EQ(errorOf(R"({"version":1})"), ErrorCase::missingType);
    EXPECT_EQ(errorOf(R"({"version":1,"type":"note","name":"N"})"), ErrorCase::invalidNote);
    EXPECT_EQ(errorOf(R"({"version":1,"type":"file"})"), ErrorCase::invalidFile);
    EXPECT_EQ(errorOf(R"({"version":1,"type":"extracted_text"})"), ErrorCase::invalidExtractedText);
    EXPECT_EQ(errorOf(R"({"version":1,"type":"link","host":"a"})"), ErrorCase::invalidLink);
    EXPECT_EQ(errorOf(R"({"version":1,"type":"unknown","unstable":{"custom_type":{"type":"note","name":"N"}}})"),
              ErrorCase::invalidNote);
    EXPECT_EQ(errorOf(R"({"version":1,"type":"hologram"})"), std::nullopt);

    using Type = AttachmentEncryptedMetadataType;
    for (const char* text : {R"({"version":1,"type":"extracted_text","text":"T"})",
                             R"({"version":1,"type":"extracted_text","text":"T","source":4})"})
        EXPECT_EQ(AttachmentEncryptedMetadata(parse(text)).type(), Type(Type::ExtractedText{"T", "basic-unknown"}));
    Type link =
        AttachmentEncryptedMetadata(parse(R"({"version":1,"type":"link","url":"https://a.b","host":"a.b","og":"x",)"
                                          R"("integration_data":{"show_as":"chat"}})"))
            .type();
    ASSERT_NE(link.as<Type::Link>(), nullptr);
    EXPECT_EQ(link.as<Type::Link>()->og, std::nullopt);
    EXPECT_EQ(link.as<Type::Link>()->integration, std::nullopt);
    EXPECT_EQ(link.as<Type::Link>()->host, "a.b");

    // A conversation's target that is no object is no target; every object is a target.
    JSON conversation = withType(documentJSON(""), "conversation");
    Type withText = AttachmentEncryptedMetadata(with(conversation, "target", "x")).type();
    EXPECT_EQ(withText.as<Type::Conversation>()->target, std::nullopt);
    Type withObject = AttachmentEncryptedMetadata(with(conversation, "target", parse(R"({"type":"frame"})"))).type();
    auto target = withObject.as<Type::Conversation>()->target;
    ASSERT_TRUE(target && target->unknownValue());
}

TEST(AttachmentEncryptedMetadata, SmartDocumentKindsAreNormalized) {
    LogCapture capture;
    JSON stored = with(with(withType(documentJSON(turnText(nullptr, true)), "smart_document", 3), "unstable",
                            parse(R"({"cGhvbmU":{}})")),
                       "extra", 1);
    AttachmentEncryptedMetadata metadata(stored);
    EXPECT_EQ(metadata.json().find("unstable"), nullptr);
    EXPECT_EQ(metadata.json().find("extra"), nullptr);
    EXPECT_EQ(metadata.version(), 3);
    EXPECT_EQ(*metadata.text("type"), "smart_document");
    EXPECT_TRUE(capture.contains("smart document members dropped"));
    EXPECT_TRUE(metadata.isBrainstorm());
    // Normalizing twice changes nothing, and a "file" document keeps every member.
    EXPECT_EQ(AttachmentEncryptedMetadata(metadata.json()), metadata);
    JSON file = parse(R"({"version":2,"type":"file","name":"a","extra":1})");
    EXPECT_EQ(AttachmentEncryptedMetadata(file).json(), file);
    // A body that is no smart document fails the reading.
    EXPECT_THROW(AttachmentEncryptedMetadata(parse(R"({"version":1,"type":"job"})")), DecodingError);
    EXPECT_THROW(AttachmentEncryptedMetadata::fromJSON(parse(R"({"version":1,"type":"job","messages":4})")),
                 DecodingError);
    // The target is copied unchecked.
    JSON conversation = with(withType(documentJSON(""), "conversation"), "target", 5);
    EXPECT_EQ(*AttachmentEncryptedMetadata(conversation).json().find("target"), JSON(5));
}

TEST(AttachmentEncryptedMetadata, SmartDocumentFactoriesReadBack) {
    SmartDocument document = SmartDocument::fromJSON(documentJSON(turnText("pending", false)));
    AttachmentEncryptedMetadata job = AttachmentEncryptedMetadata::job(document);
    EXPECT_TRUE(job.isJob());
    EXPECT_EQ(job.version(), 1);
    AttachmentEncryptedMetadataType jobType = job.type();
    EXPECT_EQ(*jobType.smartDocument(), document);
    EXPECT_TRUE(AttachmentEncryptedMetadata::smartDocument(document).isBrainstorm());
    auto conversation = AttachmentEncryptedMetadata::conversation(document, AttachmentTarget::timestamp(12.5));
    EXPECT_TRUE(conversation.isConversation());
    EXPECT_EQ(conversation.json().find("target")->encode(), R"({"type":"timestamp","value":12.5})");
    EXPECT_EQ(AttachmentEncryptedMetadata::fromJSON(JSON::decode(conversation.toJSON().encode())), conversation);
    EXPECT_EQ(AttachmentEncryptedMetadata::conversation(document, std::nullopt).json().find("target"), nullptr);
}

TEST(AttachmentEncryptedMetadata, IntegrationPredicates) {
    struct Case {
        const char* url;
        bool supported, chat;
    };
    for (const Case& item : {Case{"https://github.com/owner/repo/pull/12", true, false},
                             Case{"https://www.figma.com/design/x?node-id=1-2", true, false},
                             Case{"https://team.slack.com/archives/C0123", true, true},
                             Case{"https://example.com/owner/repo", false, false}}) {
        auto link =
            AttachmentEncryptedMetadata::link(*URL::fromString(item.url), std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(link.isSupportedIntegration(), item.supported) << item.url;
        EXPECT_EQ(link.isChatIntegration(), item.chat) << item.url;
    }
    EXPECT_FALSE(AttachmentEncryptedMetadata::note("https://github.com/o/r", "").isSupportedIntegration());
    EXPECT_TRUE(AttachmentEncryptedMetadata::note("N", "T").isNote());
    EXPECT_FALSE(AttachmentEncryptedMetadata(parse(R"({"version":1,"type":"note"})")).isNote());
}

}  // namespace
}  // namespace quoril::Models
