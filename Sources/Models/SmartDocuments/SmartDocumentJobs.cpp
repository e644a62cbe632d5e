#include "Models/SmartDocuments/SmartDocumentJobs.hpp"

#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/WireWriter.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"

namespace quoril::Models {

namespace {

// The two job forms differ only in what names the model: "model" (an on-device model) or "provider".
template <typename Metadata, typename Model>
JSON writeMetadata(const Metadata& metadata, std::string_view modelKey, const Model& model) {
    WireWriter writer;
    writer.put("version", JSON(metadata.version)).put(modelKey, model.toJSON());
    writer.put("userInput", metadata.userInput.toJSON()).put("message_id", metadata.messageID);
    writer.putIfPresent("assistant_output_id", metadata.assistantOutputID);
    writer.put("system_prompt", JSON(metadata.systemPrompt)).putIfPresent("custom_prompt", metadata.customPrompt);
    return std::move(writer).json();
}

template <typename Metadata, typename Model>
Metadata readMetadata(const JSON& value, std::string_view modelKey) {
    JSONReader reader(value);
    auto version = reader.decode<std::int64_t>("version");
    auto model = reader.decode<Model>(modelKey);
    auto userInput = reader.decode<SmartDocument::UserInput>("userInput");
    auto messageID = reader.decode<Identifier>("message_id");
    auto assistantOutputID = reader.decodeIfPresent<Identifier>("assistant_output_id");
    auto systemPrompt = reader.decode<std::string>("system_prompt");
    return {version,
            std::move(model),
            std::move(userInput),
            std::move(messageID),
            std::move(assistantOutputID),
            std::move(systemPrompt),
            reader.decodeIfPresent<std::string>("custom_prompt")};
}

}  // namespace

using LocalJob = SmartDocumentNeedingLocalLLM;
using RemoteJob = SmartDocumentNeedingRemoteProcessing;

bool LocalJob::Metadata::hasLegacyDefaultSystemPrompt() const noexcept {
    return systemPrompt == SmartDocument::SystemPrompt::defaultText;
}

JSON LocalJob::Metadata::toJSON() const {
    return writeMetadata(*this, "model", model);
}

LocalJob::Metadata LocalJob::Metadata::fromJSON(const JSON& value) {
    return readMetadata<Metadata, LocalModel>(value, "model");
}

LocalJob::Metadata LocalJob::Metadata::fromJSONText(std::string_view text) {
    return fromJSON(parseJSONText(text));
}

std::size_t LocalJob::Metadata::hash() const noexcept {
    return hashFields(version, model, userInput, messageID, assistantOutputID, systemPrompt, customPrompt);
}

std::size_t LocalJob::hash() const noexcept {
    return hashFields(id, attachmentID, itemID, metadata, streamingContent, attemptCount, createdAt);
}

bool RemoteJob::Metadata::hasLegacyDefaultSystemPrompt() const noexcept {
    return systemPrompt == SmartDocument::SystemPrompt::defaultText;
}

JSON RemoteJob::Metadata::toJSON() const {
    return writeMetadata(*this, "provider", provider);
}

RemoteJob::Metadata RemoteJob::Metadata::fromJSON(const JSON& value) {
    return readMetadata<Metadata, SmartDocument::Provider>(value, "provider");
}

RemoteJob::Metadata RemoteJob::Metadata::fromJSONText(std::string_view text) {
    return fromJSON(parseJSONText(text));
}

std::size_t RemoteJob::Metadata::hash() const noexcept {
    return hashFields(version, provider, userInput, messageID, assistantOutputID, systemPrompt, customPrompt);
}

std::size_t RemoteJob::hash() const noexcept {
    return hashFields(id, attachmentID, itemID, targetDeviceID, metadata, streamingContent, attemptCount, createdAt);
}

std::optional<SmartDocument::Turn> StreamingRemoteTurn::turn() const {
    if (!turnData) return std::nullopt;
    try {
        return SmartDocument::Turn::fromJSON(JSON::decode(*turnData),
                                             SmartDocumentCoding::DateForm::secondsSinceReferenceDate);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string StreamingRemoteTurn::description() const {
    return "StreamingRemoteTurn(turnID: " + turnID.description() + ", attachmentID: " + attachmentID.description() +
           ", encryptionKey: <redacted " + std::to_string(encryptionKey.size()) +
           " bytes>, turnData: " + (turnData ? std::to_string(turnData->size()) + " characters" : std::string("none")) +
           ")";
}

std::size_t StreamingRemoteTurn::hash() const noexcept {
    return hashFields(turnID, attachmentID, encryptionKey, turnData, updatedAt);
}

}  // namespace quoril::Models
