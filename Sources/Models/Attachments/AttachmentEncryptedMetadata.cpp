#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"

#include "Models/Accounts/IntegrationURL.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/JSONObject.hpp"
#include "Platform/Log/Logger.hpp"

#include <type_traits>

namespace quoril::Models {
namespace {

using Type = AttachmentEncryptedMetadataType;
using ErrorCase = AttachmentEncryptedMetadata::DecodingErrorTraits::Case;

const Logger& logger() {
    static const Logger logger("app.velmora.models", "attachments");
    return logger;
}

bool bearsSmartDocument(std::string_view type) {
    return type == "job" || type == "smart_document" || type == "conversation";
}

// The coded smart document with the document's "version" and "type".
JSON smartDocumentJSON(const SmartDocument& document, JSON version, std::string_view type) {
    JSON json = document.toJSON();
    json.set("version", std::move(version));
    json.set("type", type);
    return json;
}

// The document in the form the coded smart document holds. Members it does not hold are dropped ("unstable"
// among them): logged, since a device's viewing position goes with them.
JSON normalized(const JSON& value, const std::string& type) {
    JSON json = smartDocumentJSON(SmartDocument::fromJSON(value), *value.find("version"), type);
    if (const JSON* target = value.find("target")) json.set("target", *target);
    std::string dropped;
    for (const auto& [key, member] : *value.dictionaryValue())
        if (!json.find(key)) dropped += (dropped.empty() ? "" : ",") + key;
    if (!dropped.empty())
        logger().info("smart document members dropped", {logPublic("type", type), logPublic("members", dropped)});
    return json;
}

}  // namespace

AttachmentEncryptedMetadataType AttachmentEncryptedMetadataType::fromJSON(const JSON& document) {
    using Error = AttachmentEncryptedMetadata::DecodingError;
    const std::string* typeText = document.stringValue("type");
    if (!typeText) throw Error(ErrorCase::missingType);
    const std::string& type = *typeText;
    if (type == "conversation") {
        std::optional<AttachmentTarget> target;
        if (const JSON* object = document.find("target"); object && object->isObject())
            target = AttachmentTarget::fromJSON(*object, {"target"});
        return Conversation{SmartDocument::fromJSON(document), std::move(target)};
    }
    if (type == "extracted_text") {
        auto text = optionalText(document, "text");
        if (!text) throw Error(ErrorCase::invalidExtractedText);
        return ExtractedText{std::move(*text), optionalText(document, "source").value_or("basic-unknown")};
    }
    if (type == "file") {
        auto name = optionalText(document, "name");
        if (!name) throw Error(ErrorCase::invalidFile);
        return File{std::move(*name)};
    }
    if (type == "job") return Job{SmartDocument::fromJSON(document)};
    if (type == "smart_document") return Brainstorm{SmartDocument::fromJSON(document)};
    if (type == "link") {
        const std::string* urlText = document.stringValue("url");
        auto url = urlText ? URL::fromString(*urlText) : std::nullopt;
        auto host = optionalText(document, "host");
        if (!url || !host) throw Error(ErrorCase::invalidLink);
        std::optional<IntegrationData> integration;
        if (const JSON* data = document.find("integration_data")) {
            try {
                integration.emplace(*data);
            } catch (const JSONCodingError&) {
                integration.reset();
            }
        }
        std::optional<OpenGraphMetadata> og;
        if (const JSON* object = document.find("og")) og = OpenGraphMetadata::from(*object);
        return Link{std::move(*url), std::move(host), std::move(og), std::move(integration)};
    }
    if (type == "note") {
        auto name = optionalText(document, "name");
        auto text = optionalText(document, "text");
        if (!name || !text) throw Error(ErrorCase::invalidNote);
        return Note{std::move(*name), std::move(*text)};
    }
    if (type == "unknown") {
        const JSON* unstable = document.find("unstable");
        const JSON* custom = unstable ? unstable->find("custom_type") : nullptr;
        if (custom && custom->stringValue("type") && *custom->stringValue("type") == "note") {
            auto name = optionalText(*custom, "name");
            auto text = optionalText(*custom, "text");
            if (!name || !text) throw Error(ErrorCase::invalidNote);
            return Note{std::move(*name), std::move(*text)};
        }
    }
    return Unknown{};
}

const SmartDocument* AttachmentEncryptedMetadataType::smartDocument() const& noexcept {
    if (const auto* conversation = as<Conversation>()) return &conversation->document;
    if (const auto* job = as<Job>()) return &job->document;
    if (const auto* brainstorm = as<Brainstorm>()) return &brainstorm->document;
    return nullptr;
}

std::string_view AttachmentEncryptedMetadataType::description() const noexcept {
    static constexpr std::string_view texts[] = {"conversation", "extracted_text", "file",           "job",
                                                 "link",         "note",           "smart_document", "unknown"};
    return texts[value_.index()];
}

std::size_t AttachmentEncryptedMetadataType::hash() const noexcept {
    std::size_t seed = hashOf(value_.index());
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Conversation>) {
                hashCombine(seed, hashFields(payload.document, payload.target));
            } else if constexpr (std::is_same_v<Payload, ExtractedText>) {
                hashCombine(seed, hashFields(payload.text, payload.source));
            } else if constexpr (std::is_same_v<Payload, File>) {
                hashCombine(seed, hashOf(payload.name));
            } else if constexpr (std::is_same_v<Payload, Link>) {
                hashCombine(seed, hashFields(payload.url, payload.host, payload.og, payload.integration));
            } else if constexpr (std::is_same_v<Payload, Note>) {
                hashCombine(seed, hashFields(payload.name, payload.text));
            } else if constexpr (!std::is_same_v<Payload, Unknown>) {
                hashCombine(seed, hashOf(payload.document));
            }
        },
        value_);
    return seed;
}

AttachmentEncryptedMetadata::AttachmentEncryptedMetadata(const JSON& value) : json_(value) {
    using Case = DecodingErrorTraits::Case;
    if (!value.isObject()) throw DecodingError(Case::invalidJSON);
    if (!value.doubleValue("version")) throw DecodingError(Case::missingVersion);
    if (const std::string* type = value.stringValue("type"); type && bearsSmartDocument(*type))
        json_ = normalized(value, *type);
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::fromNormalizedJSON(JSON value) {
    return AttachmentEncryptedMetadata(Normalized{}, std::move(value));
}

AttachmentEncryptedMetadataType AttachmentEncryptedMetadata::type() const {
    try {
        return AttachmentEncryptedMetadataType::fromJSON(json_);
    } catch (const std::exception&) {
        return AttachmentEncryptedMetadataType::Unknown{};
    }
}

bool AttachmentEncryptedMetadata::isSupportedIntegration() const {
    AttachmentEncryptedMetadataType kind = type();
    const auto* link = kind.as<AttachmentEncryptedMetadataType::Link>();
    return link && IntegrationURL::isSupported(link->url.absoluteString());
}

bool AttachmentEncryptedMetadata::isChatIntegration() const {
    AttachmentEncryptedMetadataType kind = type();
    const auto* link = kind.as<AttachmentEncryptedMetadataType::Link>();
    return link && IntegrationURL::isSlack(link->url.absoluteString());
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::extractedText(std::string text, std::string source) {
    return AttachmentEncryptedMetadata(JSON::dictionary(
        {{"version", 1}, {"type", "extracted_text"}, {"text", std::move(text)}, {"source", std::move(source)}}));
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::file(std::string name) {
    return AttachmentEncryptedMetadata(JSON::dictionary({{"version", 2}, {"type", "file"}, {"name", std::move(name)}}));
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::note(std::string name, std::string text) {
    return AttachmentEncryptedMetadata(
        JSON::dictionary({{"version", 1}, {"type", "note"}, {"name", std::move(name)}, {"text", std::move(text)}}));
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::link(const URL& url, std::optional<std::string> host,
                                                              const std::optional<OpenGraphMetadata>& og,
                                                              const std::optional<IntegrationData>& integration) {
    JSON object = JSON::dictionary({{"version", 1}, {"type", "link"}, {"url", url.absoluteString()}});
    if (!host) host = url.host();
    if (host) object.set("host", std::move(*host));
    if (og) object.set("og", og->json());
    if (integration) object.set("integration_data", integration->json());
    return AttachmentEncryptedMetadata(object);
}

// The document's own coding is the normalized form, so these skip the pass that would decode and re-encode
// the whole document only to rebuild the same value.
AttachmentEncryptedMetadata AttachmentEncryptedMetadata::job(const SmartDocument& document) {
    return fromNormalizedJSON(smartDocumentJSON(document, 1, "job"));
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::smartDocument(const SmartDocument& document) {
    return fromNormalizedJSON(smartDocumentJSON(document, 1, "smart_document"));
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::conversation(const SmartDocument& document,
                                                                      const std::optional<AttachmentTarget>& target) {
    JSON json = smartDocumentJSON(document, 1, "conversation");
    if (target) json.set("target", target->toJSON());
    return fromNormalizedJSON(std::move(json));
}

std::optional<std::string> AttachmentEncryptedMetadata::text(std::string_view name) const {
    return optionalText(json_, name);
}

std::optional<std::int64_t> AttachmentEncryptedMetadata::integer(std::string_view name) const {
    return json_.intValue(name);
}

std::optional<JSON> AttachmentEncryptedMetadata::dictionary(std::string_view name) const {
    const JSON* value = json_.find(name);
    if (!value || !value->isObject()) return std::nullopt;
    return *value;
}

AttachmentEncryptedMetadata AttachmentEncryptedMetadata::fromJSON(const JSON& value, const CodingPath& codingPath) {
    if (!value.isObject())
        throw Models::DecodingError(Models::DecodingError::Case::typeMismatch, codingPath, "Expected JSON object");
    try {
        return AttachmentEncryptedMetadata(value);
    } catch (const std::exception&) {
        const JSON* wrapped = value.find("dictionary");
        if (!wrapped || !wrapped->isObject()) throw;
    }
    return AttachmentEncryptedMetadata(*value.find("dictionary"));
}

JSON AttachmentEncryptedMetadata::toJSON() const {
    return encodeJSONObject(*this);
}

}  // namespace quoril::Models
