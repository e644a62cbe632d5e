#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"

#include <optional>
#include <string>

namespace quoril::Models {

// An e-mail address of the account, in its server form. The address text is neither normalised nor checked.
struct RemoteEmail {
    Identifier id;
    std::optional<Identifier> accountID;
    std::string emailAddress;

    // Server form. Order of checks: "id" text, "email_address" text (RemoteCodingError "Email"), then a text
    // "account_id" and the "id" text as identifiers (Identifier::Error); "account_id" of another kind is absent.
    static RemoteEmail fromWire(const JSON& json);
    // "id" and "email_address"; "account_id" only when present. The coded form is the same object.
    JSON json() const;

    // Coded form; "account_id" missing or null is absent.
    static RemoteEmail fromJSON(const JSON& value);
    JSON toJSON() const { return json(); }

    friend bool operator==(const RemoteEmail&, const RemoteEmail&) = default;
    std::size_t hash() const noexcept { return hashFields(id, accountID, emailAddress); }
};

// An e-mail address of the signed-in account, as the account keeps it.
struct Email {
    Identifier id;
    std::optional<Identifier> accountID;
    std::string emailAddress;

    static Email fromRemote(const RemoteEmail& remote) {
        return Email{remote.id, remote.accountID, remote.emailAddress};
    }
    RemoteEmail remote() const { return RemoteEmail{id, accountID, emailAddress}; }

    // Coded form: "account_id" is always written, null when absent.
    JSON toJSON() const;
    static Email fromJSON(const JSON& value);

    friend bool operator==(const Email&, const Email&) = default;
    std::size_t hash() const noexcept { return hashFields(id, accountID, emailAddress); }
};

}  // namespace quoril::Models
