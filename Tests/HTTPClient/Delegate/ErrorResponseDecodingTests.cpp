#include "HTTPClient/Delegate/ErrorResponseDecoding.hpp"

#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"

#include <gtest/gtest.h>

namespace quoril::HTTPClient {
namespace {

using Provider = Models::SmartDocument::Provider;
using Kind = Provider::Kind;

Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

TEST(ErrorResponseDecoding, TheProviderOrElseTheKindChoosesTheBodiesTried) {
    const char* claudeBody = R"({"type":"error","error":{"type":"overloaded_error","message":"busy"}})";
    const char* makerBody = R"({"code":9,"name":"n","message":"m"})";
    const char* openAIBody = R"({"error":{"message":"m","code":"c"}})";
    const Provider claude = Models::ClaudeModel::fromRawValue("claude-x");
    const Provider openAI = Models::OpenAIModel::fromRawValue("gpt-x");
    const Provider gemini = Models::GeminiModel::fromRawValue("gemini-x");
    const Provider proxyClaude = Models::VelmoraModel(Models::ClaudeModel::fromRawValue("claude-x"));
    struct Row {
        std::optional<Provider> provider;
        Kind kind;
        const char* body;
        std::optional<HTTPErrorResponse> expected;
    };
    const Row rows[] = {
        {claude, Kind::claude, claudeBody, ClaudeAPI::ErrorResponse{{"overloaded_error", "busy"}}},
        {openAI, Kind::openAI, claudeBody, std::nullopt},
        {openAI, Kind::openAI, makerBody, VelmoraHTTPErrorResponse{9, "n", "m"}},
        {proxyClaude, Kind::velmora, claudeBody, ClaudeAPI::ErrorResponse{{"overloaded_error", "busy"}}},
        {Provider::remote(Identifier::fromBase64URLEncoded("ZA"), gemini), Kind::remote,
         R"({"error":{"code":429,"message":"m","status":"RESOURCE_EXHAUSTED"}})",
         GeminiAPI::ErrorResponse{{429, "m", "RESOURCE_EXHAUSTED"}}},
        {Provider(Models::LocalModel::fromRawValue("m")), Kind::local, makerBody, std::nullopt},
        {std::nullopt, Kind::ollama, openAIBody, OpenAIAPI::ErrorResponse{{"m", "c"}}},
        {std::nullopt, Kind::ollama, R"({"error":"e"})", OllamaAPI::ErrorResponse{"e"}},
        {std::nullopt, Kind::velmora, R"({"error":{"message":"m","code":429,"status":"S"}})",
         GeminiAPI::ErrorResponse{{429, "m", "S"}}},
        {std::nullopt, Kind::velmora, R"({"message":"free text"})",
         MistralAPI::ErrorResponse{std::nullopt, "free text", std::nullopt}},
        {std::nullopt, Kind::unsupported, makerBody, std::nullopt},
        {std::nullopt, Kind::claude, "not json", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(decodeErrorResponse(row.provider, row.kind, bytes(row.body)), row.expected) << row.body;
}

}  // namespace
}  // namespace quoril::HTTPClient
