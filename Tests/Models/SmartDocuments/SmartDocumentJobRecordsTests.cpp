#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentJobs.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using Provider = SmartDocument::Provider;

const Identifier messageID = Identifier::fromBase64URLEncoded("bWVzc2FnZQ");
const SmartDocument::UserInput userInput{SmartDocument::User::device(Identifier::fromBase64URLEncoded("ZGV2")), "Hi"};
const std::string inputText = R"({"content":"Hi","type":"user_input","user":{"id":"ZGV2","type":"device"}})";

SmartDocumentUploadMetadata minimalUpload() {
    return {1,
            Provider::defaultProvider(),
            userInput,
            messageID,
            std::nullopt,
            "DEFAULT_SYSTEM_PROMPT",
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt};
}

TEST(SmartDocumentUploadMetadata, WrittenFormsAndRoundTrips) {
    const std::string minimalText = R"({"message_id":"bWVzc2FnZQ","provider":{"model":"openai:gpt-5-nano",)"
                                    R"("type":"velmora"},"system_prompt":"DEFAULT_SYSTEM_PROMPT","userInput":)" +
                                    inputText + R"(,"version":1})";
    EXPECT_EQ(minimalUpload().json(), minimalText);
    EXPECT_EQ(SmartDocumentUploadMetadata::fromJSONText(minimalText), minimalUpload());

    SmartDocumentUploadMetadata full = minimalUpload();
    full.assistantOutputID = Identifier::fromBase64URLEncoded("b3V0");
    full.customPrompt = "Be brief";
    full.maxWordCount = -5;
    full.lmStudioBaseURL = URL::fromString("http://localhost:1234/v1");
    full.ollamaBaseURL = URL::fromString("http://127.0.0.1:11434");
    full.requiresExposedMacTools = false;
    full.retry = SmartDocument::TurnRetry{2, 5, dateAt(1'700'000'000'000'000), "rate limited"};
    EXPECT_EQ(full.json(),
              R"({"assistant_output_id":"b3V0","custom_prompt":"Be brief","lm_studio_base_url":)"
              R"("http:\/\/localhost:1234\/v1","max_word_count":-5,"message_id":"bWVzc2FnZQ","ollama_base_url":)"
              R"("http:\/\/127.0.0.1:11434","provider":{"model":"openai:gpt-5-nano","type":"velmora"},)"
              R"("requires_exposed_mac_tools":false,"retry":{"attempt":2,"max_attempts":5,"message":"rate limited",)"
              R"("next_attempt_at":"2023-11-14T22:13:20.000000Z"},"system_prompt":"DEFAULT_SYSTEM_PROMPT",)"
              R"("userInput":)" +
                  inputText + R"(,"version":1})");
    EXPECT_EQ(SmartDocumentUploadMetadata::fromJSONText(full.json()), full);
    std::unordered_set<SmartDocumentUploadMetadata> distinct{minimalUpload(), full};
    EXPECT_EQ(distinct.size(), 2u);

    JSON nulls = full.toJSON();
    nulls.set("max_word_count", JSON());
    nulls.set("retry", JSON());
    auto read = SmartDocumentUploadMetadata::fromJSON(nulls);
    EXPECT_EQ(read.maxWordCount, std::nullopt);
    EXPECT_EQ(read.retry, std::nullopt);
}

TEST(SmartDocumentUploadMetadata, ReadingFailures) {
    const JSON minimal = minimalUpload().toJSON();
    JSON snakeCase = with(minimal, "userInput", std::nullopt);
    snakeCase.set("user_input", parse(inputText));
    struct Failure {
        JSON value;
        DecodingError::Case errorCase;
    };
    for (const Failure& failure : std::vector<Failure>{
             {snakeCase, DecodingError::Case::keyNotFound},
             {with(minimal, "version", JSON()), DecodingError::Case::valueNotFound},
             {with(minimal, "version", JSON("1")), DecodingError::Case::typeMismatch},
             {with(minimal, "ollama_base_url", JSON("http://a b")), DecodingError::Case::dataCorrupted},
             {with(minimal, "provider", JSON("velmora")), DecodingError::Case::typeMismatch},
             {with(minimal, "retry", parse(R"({"attempt":1})")), DecodingError::Case::keyNotFound},
         })
        EXPECT_TRUE(
            isDecodingError(thrownError<DecodingError>([&] { SmartDocumentUploadMetadata::fromJSON(failure.value); }),
                            failure.errorCase))
            << failure.value.encode();
    EXPECT_TRUE(
        isDecodingError(thrownError<DecodingError>([] { SmartDocumentUploadMetadata::fromJSONText("{\"version\":"); }),
                        DecodingError::Case::dataCorrupted));
    EXPECT_TRUE(thrownError<DecodingError>([] { SmartDocumentUploadMetadata::fromJSONText("[]"); }));
}

TEST(SmartDocumentUploadMetadata, LegacyDefaultSystemPrompt) {
    SmartDocumentUploadMetadata metadata = minimalUpload();
    EXPECT_TRUE(metadata.hasLegacyDefaultSystemPrompt());
    for (const char* text : {" DEFAULT_SYSTEM_PROMPT", "default_system_prompt", "", "You are helpful."}) {
        metadata.systemPrompt = text;
        EXPECT_FALSE(metadata.hasLegacyDefaultSystemPrompt()) << text;
    }
}

TEST(SmartDocumentUpload, InProgressRecordsAndReadiness) {
    SmartDocumentUpload upload{Identifier::fromBase64URLEncoded("dXBsb2Fk"),
                               Identifier::fromBase64URLEncoded("YXR0"),
                               Identifier::fromBase64URLEncoded("aXRlbQ"),
                               minimalUpload(),
                               "velmora/items/aXRlbQ/YXR0/uploads/dXBsb2Fk/dXBsb2Fk.velmora.upload.binary.v1",
                               4096,
                               dateAt(1'000'000),
                               Data{1, 2, 3}};
    const Date start = dateAt(2'000'000);
    auto first = InProgressSmartDocumentUpload::make(upload, start);
    auto second = InProgressSmartDocumentUpload::make(upload, start);
    EXPECT_EQ(first.uploadID, upload.id);
    EXPECT_NE(first.id, upload.id);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.id.data().size(), 16u);
    EXPECT_EQ(first.uploadedBytes, 0);
    EXPECT_EQ(first.totalByteSize, 4096);
    EXPECT_EQ(first.streamingContent, std::nullopt);
    EXPECT_EQ(first.createdAt, start);
    EXPECT_EQ(first.metadata, upload.metadata);
    EXPECT_EQ(first.relativePath, upload.relativePath);

    InProgressSmartDocumentUpload empty = first;
    empty.streamingContent = "";
    EXPECT_NE(empty, first);
    EXPECT_NE(std::hash<InProgressSmartDocumentUpload>()(empty), std::hash<InProgressSmartDocumentUpload>()(first));

    EXPECT_TRUE(upload.isReady(start));
    upload.metadata.retry = SmartDocument::TurnRetry{1, 3, start, "later"};
    EXPECT_FALSE(upload.isReady(start - std::chrono::nanoseconds(1)));
    EXPECT_TRUE(upload.isReady(start));
}

TEST(SmartDocumentJobs, MetadataForms) {
    using LocalMetadata = SmartDocumentNeedingLocalLLM::Metadata;
    using RemoteMetadata = SmartDocumentNeedingRemoteProcessing::Metadata;
    LocalMetadata local{
        1, LocalModel(LocalFamily::Case::gptOSS), userInput, messageID, std::nullopt, "Custom", std::nullopt};
    EXPECT_EQ(local.json(), R"({"message_id":"bWVzc2FnZQ","model":"gpt-oss-20b-MLX-8bit","system_prompt":"Custom",)"
                            R"("userInput":)" +
                                inputText + R"(,"version":1})");
    EXPECT_EQ(LocalMetadata::fromJSONText(local.json()), local);
    EXPECT_FALSE(local.hasLegacyDefaultSystemPrompt());
    local.assistantOutputID = Identifier::fromBase64URLEncoded("b3V0");
    local.customPrompt = "Mine";
    local.systemPrompt = "DEFAULT_SYSTEM_PROMPT";
    EXPECT_EQ(LocalMetadata::fromJSONText(local.json()), local);
    EXPECT_TRUE(local.hasLegacyDefaultSystemPrompt());
    // An unlisted model is kept.
    EXPECT_EQ(LocalMetadata::fromJSON(with(local.toJSON(), "model", JSON("Future-9B"))).model.rawValue(), "Future-9B");

    RemoteMetadata remote{1,
                          Provider::remote(messageID, LocalModel(LocalFamily::Case::gptOSS)),
                          userInput,
                          messageID,
                          Identifier::fromBase64URLEncoded("b3V0"),
                          "DEFAULT_SYSTEM_PROMPT",
                          "Mine"};
    EXPECT_EQ(remote.json(),
              R"({"assistant_output_id":"b3V0","custom_prompt":"Mine","message_id":"bWVzc2FnZQ","provider":)"
              R"({"device_id":"bWVzc2FnZQ","provider":{"model":"gpt-oss-20b-MLX-8bit","type":"local"},)"
              R"("type":"remote"},"system_prompt":"DEFAULT_SYSTEM_PROMPT","userInput":)" +
                  inputText + R"(,"version":1})");
    EXPECT_EQ(RemoteMetadata::fromJSONText(remote.json()), remote);
    JSON modelInstead = with(remote.toJSON(), "provider", std::nullopt);
    modelInstead.set("model", JSON("gpt-oss-20b-MLX-8bit"));
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { RemoteMetadata::fromJSON(modelInstead); }),
                                DecodingError::Case::keyNotFound));
    EXPECT_TRUE(thrownError<DecodingError>([&] { LocalMetadata::fromJSON(with(local.toJSON(), "model", JSON(3))); }));

    SmartDocumentNeedingLocalLLM job{messageID, messageID, messageID, local, std::nullopt, 0, dateAt(0)};
    SmartDocumentNeedingLocalLLM streaming = job;
    streaming.streamingContent = "";
    EXPECT_NE(job, streaming);
}

TEST(StreamingRemoteTurn, TurnIsReadWithThePlainCoder) {
    SmartDocument::Turn turn(messageID, dateAt(1'700'000'000'500'000), Provider::defaultProvider(),
                             SmartDocument::SystemPrompt::defaultPrompt(), userInput, {});
    StreamingRemoteTurn record{messageID, Identifier::fromBase64URLEncoded("YXR0"), Data(32, 0xAB), std::nullopt,
                               dateAt(0)};
    EXPECT_FALSE(record.hasTurnData());
    EXPECT_EQ(record.turn(), std::nullopt);
    record.turnData = "";
    EXPECT_TRUE(record.hasTurnData());
    EXPECT_EQ(record.turn(), std::nullopt);
    record.turnData = turn.toJSON().encode();
    EXPECT_EQ(record.turn(), std::nullopt);
    record.turnData = turn.toJSON(SmartDocumentCoding::DateForm::secondsSinceReferenceDate).encode();
    EXPECT_EQ(record.turn(), turn);

    StreamingRemoteTurn otherKey = record;
    otherKey.encryptionKey[0] = 0;
    EXPECT_NE(otherKey, record);
    // The key never reaches a log line.
    const std::string description = record.description();
    EXPECT_NE(description.find("redacted 32 bytes"), std::string::npos);
    EXPECT_EQ(description.find("q6ur"), std::string::npos);
    EXPECT_EQ(description.find("abab"), std::string::npos);
    EXPECT_EQ(description.find("ABAB"), std::string::npos);
}

}  // namespace
}  // namespace quoril::Models
