#include "Models/SmartDocuments/SmartDocumentUpload.hpp"

#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/WireWriter.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"

namespace quoril::Models {

namespace {

std::optional<URL> decodeURLIfPresent(const JSONReader& reader, std::string_view key) {
    auto text = reader.decodeIfPresent<std::string>(key);
    if (!text) return std::nullopt;
    if (auto url = URL::fromString(*text)) return url;
    throw DecodingError(DecodingError::Case::dataCorrupted, {std::string(key)}, "Invalid URL string.");
}

}  // namespace

bool SmartDocumentUploadMetadata::hasLegacyDefaultSystemPrompt() const noexcept {
    return systemPrompt == SmartDocument::SystemPrompt::defaultText;
}

JSON SmartDocumentUploadMetadata::toJSON() const {
    WireWriter writer;
    writer.put("version", JSON(version)).put("provider", provider.toJSON()).put("userInput", userInput.toJSON());
    writer.put("message_id", messageID).putIfPresent("assistant_output_id", assistantOutputID);
    writer.put("system_prompt", JSON(systemPrompt)).putIfPresent("custom_prompt", customPrompt);
    if (maxWordCount) writer.put("max_word_count", JSON(*maxWordCount));
    if (lmStudioBaseURL) writer.put("lm_studio_base_url", JSON(lmStudioBaseURL->absoluteString()));
    if (ollamaBaseURL) writer.put("ollama_base_url", JSON(ollamaBaseURL->absoluteString()));
    if (requiresExposedMacTools) writer.put("requires_exposed_mac_tools", JSON(*requiresExposedMacTools));
    if (retry) writer.put("retry", retry->toJSON());
    return std::move(writer).json();
}

SmartDocumentUploadMetadata SmartDocumentUploadMetadata::fromJSON(const JSON& value) {
    JSONReader reader(value);
    auto version = reader.decode<std::int64_t>("version");
    auto provider = reader.decode<SmartDocument::Provider>("provider");
    auto userInput = reader.decode<SmartDocument::UserInput>("userInput");
    auto messageID = reader.decode<Identifier>("message_id");
    auto assistantOutputID = reader.decodeIfPresent<Identifier>("assistant_output_id");
    auto systemPrompt = reader.decode<std::string>("system_prompt");
    auto customPrompt = reader.decodeIfPresent<std::string>("custom_prompt");
    auto maxWordCount = reader.decodeIfPresent<std::int64_t>("max_word_count");
    auto lmStudioBaseURL = decodeURLIfPresent(reader, "lm_studio_base_url");
    auto ollamaBaseURL = decodeURLIfPresent(reader, "ollama_base_url");
    auto requiresExposedMacTools = reader.decodeIfPresent<bool>("requires_exposed_mac_tools");
    auto retry = reader.decodeIfPresent<SmartDocument::TurnRetry>("retry");
    return {version,
            std::move(provider),
            std::move(userInput),
            std::move(messageID),
            std::move(assistantOutputID),
            std::move(systemPrompt),
            std::move(customPrompt),
            maxWordCount,
            std::move(lmStudioBaseURL),
            std::move(ollamaBaseURL),
            requiresExposedMacTools,
            std::move(retry)};
}

SmartDocumentUploadMetadata SmartDocumentUploadMetadata::fromJSONText(std::string_view text) {
    return fromJSON(parseJSONText(text));
}

std::size_t SmartDocumentUploadMetadata::hash() const noexcept {
    return hashFields(version, provider, userInput, messageID, assistantOutputID, systemPrompt, customPrompt,
                      maxWordCount, lmStudioBaseURL, ollamaBaseURL, requiresExposedMacTools, retry);
}

std::size_t SmartDocumentUpload::hash() const noexcept {
    return hashFields(id, attachmentID, itemID, metadata, relativePath, totalByteSize, createdAt, responseData);
}

InProgressSmartDocumentUpload InProgressSmartDocumentUpload::make(const SmartDocumentUpload& upload, Date date) {
    return {
        Identifier::random(16), upload.attachmentID, upload.itemID, upload.id, upload.metadata, upload.relativePath, 0,
        upload.totalByteSize,   std::nullopt,        date};
}

std::size_t InProgressSmartDocumentUpload::hash() const noexcept {
    return hashFields(id, attachmentID, itemID, uploadID, metadata, relativePath, uploadedBytes, totalByteSize,
                      streamingContent, createdAt);
}

}  // namespace quoril::Models
