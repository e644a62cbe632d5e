#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// Who wrote something in a conversation: an account, or a device used without one.
struct SmartDocument::User {
    enum class Kind { account, device };

    Kind kind = Kind::account;
    Identifier id;

    static User account(Identifier id) { return {Kind::account, std::move(id)}; }
    static User device(Identifier id) { return {Kind::device, std::move(id)}; }

    std::optional<Identifier> accountID() const { return kind == Kind::account ? std::optional(id) : std::nullopt; }
    std::optional<Identifier> deviceID() const { return kind == Kind::device ? std::optional(id) : std::nullopt; }
    // Whether this participant is the signed-in user. Kinds never cross: a device participant does not match
    // a signed-in account, not even its own current device.
    bool matches(const CurrentUser& user) const noexcept;

    JSON toJSON() const;
    static User fromJSON(const JSON& value);
    friend bool operator==(const User&, const User&) = default;
    std::size_t hash() const noexcept { return hashFields(static_cast<int>(kind), id); }
};

// The user's input of a turn.
struct SmartDocument::UserInput {
    User user;
    std::string content;

    JSON toJSON() const;
    static UserInput fromJSON(const JSON& value);
    friend bool operator==(const UserInput&, const UserInput&) = default;
    std::size_t hash() const noexcept { return hashFields(user, content); }
};

// The system prompt a turn was sent with: the system's default, or a text of the user's own. A turn stores it
// as text, the default as "DEFAULT_SYSTEM_PROMPT".
struct SmartDocument::SystemPrompt {
    static constexpr std::string_view defaultText = "DEFAULT_SYSTEM_PROMPT";
    static constexpr std::string_view defaultMarker = "<!-- QUORIL_DEFAULT_SYSTEM_PROMPT -->";

    // Absent for the default prompt.
    std::optional<std::string> customText;

    static SystemPrompt defaultPrompt() { return {}; }
    static SystemPrompt custom(std::string text) { return {std::move(text)}; }
    // The default for a text holding the marker, or equal to defaultText once Unicode white space and
    // newlines are trimmed from both ends; otherwise custom with the text untrimmed.
    static SystemPrompt fromText(std::string_view text);

    bool isDefault() const noexcept { return !customText; }
    std::string text() const { return customText ? *customText : std::string(defaultText); }

    friend bool operator==(const SystemPrompt&, const SystemPrompt&) = default;
    std::size_t hash() const noexcept { return hashFields(customText); }
};

// A note that a participant adds to the conversation as a message of its own.
struct SmartDocument::UserAnnotation {
    Identifier id;
    User user;
    std::string content;
    Date date;

    JSON toJSON() const;
    static UserAnnotation fromJSON(const JSON& value);
    friend bool operator==(const UserAnnotation&, const UserAnnotation&) = default;
    std::size_t hash() const noexcept { return hashFields(id, user, content, date); }
};

}  // namespace quoril::Models
