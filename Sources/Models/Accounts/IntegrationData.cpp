#include "Models/Accounts/IntegrationData.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/JSONObject.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"

namespace quoril::Models {
namespace {

using ShowAs = IntegrationData::ShowAs;

constexpr EnumTable<ShowAs, 3> showAsTable{{{
    {ShowAs::data, "data"},
    {ShowAs::chat, "chat"},
    {ShowAs::preview, "preview"},
}}};

// An array member read element by element (the first failure stands); anything else is absent.
template <typename Element>
std::optional<std::vector<Element>> optionalElements(const JSON& json, std::string_view key) {
    const JSON::Array* elements = json.arrayValue(key);
    if (!elements) return std::nullopt;
    std::vector<Element> values;
    values.reserve(elements->size());
    for (const JSON& element : *elements) values.emplace_back(element);
    return values;
}

// A required array member: invalidValue with the key when it is no array.
template <typename Element>
std::vector<Element> requiredElements(const JSON& json, std::string_view key) {
    auto values = optionalElements<Element>(json, key);
    if (!values) throw JSONCodingError(JSONCodingError::Case::invalidValue, std::string(key));
    return std::move(*values);
}

template <typename Value>
JSON objectsOf(const std::vector<Value>& values) {
    JSON::Array objects;
    objects.reserve(values.size());
    for (const Value& value : values) objects.push_back(value.json());
    return JSON::array(std::move(objects));
}

template <typename Value>
JSON optionalObjectsOf(const std::optional<std::vector<Value>>& values) {
    return values ? objectsOf(*values) : JSON();
}

ShowAs readShowAs(const JSON& json) {
    if (const std::string* text = json.stringValue("show_as"))
        if (auto showAs = showAsTable.value(*text)) return *showAs;
    if (json.boolValue("show_in_fullscreen") == true) return ShowAs::preview;
    if (json.boolValue("show_as_data") == true) return ShowAs::data;
    throw JSONCodingError(JSONCodingError::Case::missingValue, "show_as");
}

IntegrationData::ContentType readContentType(const JSON& json) {
    std::string type = requiredValue<std::string>(json, "type");
    if (type == "text") return requiredValue<std::string>(json, "text");
    if (type == "statuses") return requiredElements<IntegrationData::Status>(json, "statuses");
    if (type == "people") return requiredElements<IntegrationData::Person>(json, "people");
    throw JSONCodingError(JSONCodingError::Case::invalidValue, type);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += separator;
        text += parts[index];
    }
    return text;
}

template <typename Value>
std::string namesOf(const std::vector<Value>& values) {
    std::vector<std::string> names;
    names.reserve(values.size());
    for (const Value& value : values) names.push_back(value.name());
    return joined(names, ", ");
}

}  // namespace

std::string_view IntegrationData::rawValue(ShowAs showAs) noexcept {
    return showAsTable.rawValue(showAs);
}

std::optional<ShowAs> IntegrationData::showAsFromRawValue(std::string_view text) noexcept {
    return showAsTable.value(text);
}

// Comment

IntegrationData::Comment::Comment(const JSON& value)
    : json_(value),
      date_(requiredValue<Date>(value, "date")),
      message_(requiredValue<std::string>(value, "message")),
      name_(requiredValue<std::string>(value, "name")) {}

IntegrationData::Comment IntegrationData::Comment::make(Date date, std::string message, std::string name) {
    return Comment(
        JSON::dictionary({{"date", Models::toJSON(date)}, {"message", std::move(message)}, {"name", std::move(name)}}));
}

IntegrationData::Comment IntegrationData::Comment::fromJSON(const JSON& value, const CodingPath& codingPath) {
    return decodeJSONObject<Comment>(value, codingPath);
}

// Person

IntegrationData::Person::Person(const JSON& value)
    : json_(value), name_(requiredValue<std::string>(value, "name")), href_(optionalText(value, "href")) {}

IntegrationData::Person IntegrationData::Person::make(std::string name, std::optional<std::string> href) {
    JSON object = JSON::dictionary({{"name", std::move(name)}});
    if (href) object.set("href", std::move(*href));
    return Person(object);
}

IntegrationData::Person IntegrationData::Person::fromJSON(const JSON& value, const CodingPath& codingPath) {
    return decodeJSONObject<Person>(value, codingPath);
}

// Status

IntegrationData::Status::Status(const JSON& value)
    : json_(value), name_(requiredValue<std::string>(value, "name")), color_(optionalText(value, "color")) {}

IntegrationData::Status IntegrationData::Status::make(std::string name, std::optional<std::string> color) {
    JSON object = JSON::dictionary({{"name", std::move(name)}});
    if (color) object.set("color", std::move(*color));
    return Status(object);
}

JSON IntegrationData::Status::toJSON() const {
    JSON object = JSON::dictionary({{"json", json_}, {"name", name_}});
    if (color_) object.set("color", *color_);
    return object;
}

IntegrationData::Status IntegrationData::Status::fromJSON(const JSON& value, const CodingPath& codingPath) {
    JSONReader reader(value, codingPath);
    JSON json = reader.decode<JSON>("json");
    auto name = reader.decode<std::string>("name");
    return Status(std::move(json), std::move(name), reader.decodeIfPresent<std::string>("color"));
}

// Content

JSON IntegrationData::contentTypeToJSON(const ContentType& type) {
    if (const std::string* text = std::get_if<std::string>(&type))
        return JSON::dictionary({{"text", JSON::dictionary({{"_0", *text}})}});
    if (const auto* statuses = std::get_if<std::vector<Status>>(&type))
        return JSON::dictionary({{"statuses", JSON::dictionary({{"_0", SmartDocumentCoding::arrayOf(*statuses)}})}});
    return JSON::dictionary(
        {{"people", JSON::dictionary({{"_0", SmartDocumentCoding::arrayOf(std::get<std::vector<Person>>(type))}})}});
}

IntegrationData::ContentType IntegrationData::contentTypeFromJSON(const JSON& value, const CodingPath& codingPath) {
    JSONReader reader(value, codingPath);
    int count = 0;
    for (const char* key : {"text", "statuses", "people"}) count += value.find(key) ? 1 : 0;
    if (count != 1)
        throw DecodingError(DecodingError::Case::typeMismatch, codingPath,
                            "Invalid number of keys found, expected one.");
    auto payload = [&](const char* key) {
        CodingPath path = codingPath;
        path.emplace_back(key);
        return JSONReader(reader.value(key), path);
    };
    if (value.find("text")) return payload("text").decode<std::string>("_0");
    if (value.find("statuses")) return payload("statuses").decode<std::vector<Status>>("_0");
    return payload("people").decode<std::vector<Person>>("_0");
}

IntegrationData::Content::Content(const JSON& value) : json_(value), type_(readContentType(value)) {}

IntegrationData::Content IntegrationData::Content::make(const ContentType& type) {
    if (const std::string* text = std::get_if<std::string>(&type))
        return Content(JSON::dictionary({{"type", "text"}, {"text", *text}}));
    if (const auto* statuses = std::get_if<std::vector<Status>>(&type))
        return Content(JSON::dictionary({{"type", "statuses"}, {"statuses", objectsOf(*statuses)}}));
    return Content(JSON::dictionary({{"type", "people"}, {"people", objectsOf(std::get<std::vector<Person>>(type))}}));
}

IntegrationData::Content IntegrationData::Content::fromJSON(const JSON& value, const CodingPath& codingPath) {
    return decodeJSONObject<Content>(value, codingPath);
}

std::size_t IntegrationData::Content::hash() const noexcept {
    std::size_t seed = hashFields(json_, type_.index());
    std::visit([&](const auto& payload) { hashCombine(seed, hashOf(payload)); }, type_);
    return seed;
}

// Section

namespace {

IntegrationData::Content requiredContent(const JSON& value) {
    const JSON* content = value.find("content");
    if (!content) throw JSONCodingError(JSONCodingError::Case::missingValue, "content");
    return IntegrationData::Content(*content);
}

}  // namespace

IntegrationData::Section::Section(const JSON& value)
    : json_(value), name_(optionalText(value, "name")), content_(requiredContent(value)) {}

IntegrationData::Section IntegrationData::Section::make(std::optional<std::string> name, const Content& content) {
    JSON object = JSON::dictionary({{"content", content.json()}});
    object.set("name", std::move(name));
    return Section(object);
}

IntegrationData::Section IntegrationData::Section::fromJSON(const JSON& value, const CodingPath& codingPath) {
    return decodeJSONObject<Section>(value, codingPath);
}

// IntegrationData

IntegrationData::IntegrationData(const JSON& value) : json_(value) {
    showAs_ = readShowAs(value);
    comments_ = optionalElements<Comment>(value, "comments");
    sections_ = optionalElements<Section>(value, "data_sections");
    if (const JSON* status = value.find("primary_status"); status && status->isObject())
        primaryStatus_.emplace(*status);
    version_ = requiredValue<std::int64_t>(value, "version");
    updatedAt_ = requiredValue<Date>(value, "updated_at");
    leadingLabel_ = optionalText(value, "leading_label");
    trailingLabel_ = optionalText(value, "trailing_label");
}

IntegrationData IntegrationData::make(std::int64_t version, ShowAs showAs, std::optional<std::vector<Comment>> comments,
                                      Date updatedAt, std::optional<Status> primaryStatus,
                                      std::optional<std::string> leadingLabel, std::optional<std::string> trailingLabel,
                                      std::optional<std::vector<Section>> sections) {
    JSON object = JSON::dictionary({
        {"version", version},
        {"show_as", rawValue(showAs)},
        {"comments", optionalObjectsOf(comments)},
        {"updated_at", Models::toJSON(updatedAt)},
        {"primary_status", primaryStatus ? primaryStatus->json() : JSON()},
        {"data_sections", optionalObjectsOf(sections)},
    });
    object.set("leading_label", std::move(leadingLabel));
    object.set("trailing_label", std::move(trailingLabel));
    return IntegrationData(object);
}

void IntegrationData::setVersion(std::int64_t version) {
    version_ = version;
    json_.set("version", version);
}

void IntegrationData::setShowAs(ShowAs showAs) {
    showAs_ = showAs;
    json_.set("show_as", rawValue(showAs));
}

void IntegrationData::setComments(std::optional<std::vector<Comment>> comments) {
    json_.set("comments", optionalObjectsOf(comments));
    comments_ = std::move(comments);
}

void IntegrationData::setUpdatedAt(Date updatedAt) {
    updatedAt_ = updatedAt;
    json_.set("updated_at", Models::toJSON(updatedAt));
}

void IntegrationData::setPrimaryStatus(std::optional<Status> primaryStatus) {
    json_.set("primary_status", primaryStatus ? primaryStatus->json() : JSON());
    primaryStatus_ = std::move(primaryStatus);
}

void IntegrationData::setLeadingLabel(std::optional<std::string> leadingLabel) {
    json_.set("leading_label", leadingLabel);
    leadingLabel_ = std::move(leadingLabel);
}

void IntegrationData::setTrailingLabel(std::optional<std::string> trailingLabel) {
    json_.set("trailing_label", trailingLabel);
    trailingLabel_ = std::move(trailingLabel);
}

void IntegrationData::setSections(std::optional<std::vector<Section>> sections) {
    json_.set("data_sections", optionalObjectsOf(sections));
    sections_ = std::move(sections);
}

std::string IntegrationData::plainText() const {
    std::vector<std::string> entries;
    if (leadingLabel_ && !leadingLabel_->empty()) entries.push_back(*leadingLabel_);
    if (primaryStatus_ && !primaryStatus_->name().empty()) entries.push_back(primaryStatus_->name());
    for (const Section& section : sections_.value_or(std::vector<Section>{})) {
        std::string entry;
        if (section.name() && !section.name()->empty()) entry = *section.name() + "\n";
        const ContentType& type = section.content().type();
        if (const std::string* text = std::get_if<std::string>(&type))
            entry += *text;
        else if (const auto* statuses = std::get_if<std::vector<Status>>(&type))
            entry += namesOf(*statuses);
        else
            entry += namesOf(std::get<std::vector<Person>>(type));
        entries.push_back(std::move(entry));
    }
    for (const Comment& comment : comments_.value_or(std::vector<Comment>{}))
        entries.push_back(comment.name() + ": " + comment.message());
    if (trailingLabel_ && !trailingLabel_->empty()) entries.push_back(*trailingLabel_);
    return joined(entries, "\n\n");
}

IntegrationData IntegrationData::fromJSON(const JSON& value, const CodingPath& codingPath) {
    return decodeJSONObject<IntegrationData>(value, codingPath);
}

JSON IntegrationData::toJSON() const {
    return encodeJSONObject(*this);
}

std::size_t IntegrationData::hash() const noexcept {
    return hashFields(json_, version_, static_cast<int>(showAs_), comments_, updatedAt_, primaryStatus_, leadingLabel_,
                      trailingLabel_, sections_);
}

}  // namespace quoril::Models
