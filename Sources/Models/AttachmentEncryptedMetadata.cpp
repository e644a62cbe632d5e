#include "Models/AttachmentEncryptedMetadata.hpp"

#include "Models/JSONObject.hpp"

namespace quoril::Models {

AttachmentEncryptedMetadata::AttachmentEncryptedMetadata(const JSON& value) : json_(value) {
    using Case = DecodingErrorTraits::Case;
    if (!value.isObject()) throw DecodingError(Case::invalidJSON);
    if (!value.doubleValue("version")) throw DecodingError(Case::missingVersion);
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

std::optional<std::string> AttachmentEncryptedMetadata::text(std::string_view name) const {
    const std::string* value = json_.stringValue(name);
    if (!value) return std::nullopt;
    return *value;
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
