#include "Models/Accounts/ExposedMac.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

std::optional<ExposedMac> ExposedMac::from(const JSON* dictionary) {
    if (!dictionary || !dictionary->isObject()) return std::nullopt;
    const std::string* deviceID = dictionary->stringValue("device_id");
    if (!deviceID || !base64URLDecoded(*deviceID)) return std::nullopt;
    const std::string* deviceName = dictionary->stringValue("device_name");
    if (!deviceName) return std::nullopt;
    const std::string* lastSeenText = dictionary->stringValue("last_seen_at");
    auto lastSeenAt = lastSeenText ? sharedPreciseDateFormatter().date(*lastSeenText) : std::nullopt;
    if (!lastSeenAt) return std::nullopt;

    std::vector<SmartDocument::Provider> models;
    if (const JSON::Array* elements = dictionary->arrayValue("models")) {
        for (const JSON& element : *elements) {
            if (!element.isObject()) {
                models.clear();
                break;
            }
            try {
                models.push_back(SmartDocument::Provider::fromJSON(element));
            } catch (const Error&) {
                // A provider this record cannot read is passed over.
            }
        }
    }

    auto text = [&](std::string_view key) -> std::optional<std::string> {
        const std::string* value = dictionary->stringValue(key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    return ExposedMac{
        Identifier::fromBase64URLEncoded(*deviceID),    *deviceName,          std::move(models),       *lastSeenAt,
        stringArray(dictionary->find("allowed_tools")), text("device_color"), text("device_icon_name")};
}

JSON ExposedMac::json() const {
    WireWriter writer;
    writer.put("device_id", deviceID).put("device_name", deviceName).put("last_seen_at", lastSeenAt);
    JSON::Array providers;
    for (const SmartDocument::Provider& model : models)
        if (JSON provider = model.toJSON(); provider.isObject()) providers.push_back(std::move(provider));
    writer.put("models", JSON::array(std::move(providers)));
    if (allowedTools) {
        JSON::Array tools(allowedTools->begin(), allowedTools->end());
        writer.put("allowed_tools", JSON::array(std::move(tools)));
    }
    writer.putIfPresent("device_color", deviceColor).putIfPresent("device_icon_name", deviceIconName);
    return std::move(writer).json();
}

ExposedMac ExposedMac::fromJSON(const JSON& value) {
    JSONReader reader(value);
    ExposedMac mac{
        reader.decode<Identifier>("device_id"), reader.decode<std::string>("device_name"), {}, {}, {}, {}, {}};
    mac.models = reader.decode<std::vector<SmartDocument::Provider>>("models");
    mac.lastSeenAt = reader.decode<Date>("last_seen_at");
    mac.allowedTools = reader.decodeIfPresent<std::vector<std::string>>("allowed_tools");
    mac.deviceColor = reader.decodeIfPresent<std::string>("device_color");
    mac.deviceIconName = reader.decodeIfPresent<std::string>("device_icon_name");
    return mac;
}

std::size_t ExposedMac::hash() const noexcept {
    return hashFields(deviceID, deviceName, models, lastSeenAt, allowedTools, deviceColor, deviceIconName);
}

}  // namespace quoril::Models
