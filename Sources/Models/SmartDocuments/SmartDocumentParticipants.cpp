#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"

#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/Coding/TextTrimming.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

using namespace SmartDocumentCoding;

bool SmartDocument::User::matches(const CurrentUser& user) const noexcept {
    if (kind == Kind::account) return user.account() && user.account()->id == id;
    return !user.account() && user.device().id == id;
}

JSON SmartDocument::User::toJSON() const {
    return std::move(WireWriter().put("type", JSON(kind == Kind::account ? "account" : "device")).put("id", id)).json();
}

SmartDocument::User SmartDocument::User::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    if (type == "account") return account(reader.decode<Identifier>("id"));
    if (type == "device") return device(reader.decode<Identifier>("id"));
    failAtType(reader, "Unknown user type: " + type);
}

JSON SmartDocument::UserInput::toJSON() const {
    return std::move(
               WireWriter().put("type", JSON("user_input")).put("user", user.toJSON()).put("content", JSON(content)))
        .json();
}

SmartDocument::UserInput SmartDocument::UserInput::fromJSON(const JSON& value) {
    JSONReader reader(value);
    expectType(reader, "user_input");
    User user = reader.decode<User>("user");
    return {std::move(user), reader.decode<std::string>("content")};
}

SmartDocument::SystemPrompt SmartDocument::SystemPrompt::fromText(std::string_view text) {
    if (text.find(defaultMarker) != std::string_view::npos || trimmingWhiteSpaceAndNewlines(text) == defaultText)
        return defaultPrompt();
    return custom(std::string(text));
}

JSON SmartDocument::UserAnnotation::toJSON() const {
    WireWriter writer;
    writer.put("type", JSON("user_annotation")).put("id", id).put("user", user.toJSON());
    writer.put("content", JSON(content)).put("date", date);
    return std::move(writer).json();
}

SmartDocument::UserAnnotation SmartDocument::UserAnnotation::fromJSON(const JSON& value) {
    JSONReader reader(value);
    expectType(reader, "user_annotation");
    Identifier id = reader.decode<Identifier>("id");
    User user = reader.decode<User>("user");
    std::string content = reader.decode<std::string>("content");
    return {std::move(id), std::move(user), std::move(content), reader.decode<Date>("date")};
}

}  // namespace quoril::Models
