#include "Models/Accounts/Email.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

struct CodedFields {
    Identifier id;
    std::optional<Identifier> accountID;
    std::string emailAddress;
};

CodedFields decodeFields(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    std::optional<Identifier> accountID = reader.decodeIfPresent<Identifier>("account_id");
    return {std::move(id), std::move(accountID), reader.decode<std::string>("email_address")};
}

}  // namespace

RemoteEmail RemoteEmail::fromWire(const JSON& json) {
    WireReader reader(json, "Email");
    const std::string& idText = reader.text("id");
    const std::string& emailAddress = reader.text("email_address");
    std::optional<Identifier> accountID = reader.optionalIdentifier("account_id");
    return RemoteEmail{Identifier::fromBase64URLEncoded(idText), std::move(accountID), emailAddress};
}

JSON RemoteEmail::json() const {
    WireWriter writer;
    writer.put("id", id).put("email_address", emailAddress).putIfPresent("account_id", accountID);
    return std::move(writer).json();
}

RemoteEmail RemoteEmail::fromJSON(const JSON& value) {
    auto [id, accountID, emailAddress] = decodeFields(value);
    return RemoteEmail{std::move(id), std::move(accountID), std::move(emailAddress)};
}

JSON Email::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("email_address", emailAddress).putOrNull("account_id", accountID);
    return std::move(writer).json();
}

Email Email::fromJSON(const JSON& value) {
    auto [id, accountID, emailAddress] = decodeFields(value);
    return Email{std::move(id), std::move(accountID), std::move(emailAddress)};
}

}  // namespace quoril::Models
