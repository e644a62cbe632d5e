#include "Models/Accounts/Account.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

RemoteAccount RemoteAccount::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteAccount");
    const std::string& idText = reader.text("id");
    const std::string& name = reader.text("name");
    Data sealingPublicKey = reader.bytes("sealing_public_key");
    Data signingPublicKey = reader.bytes("signing_public_key");
    Date insertedAt = reader.date("inserted_at");
    std::int64_t generation = reader.int64("generation");
    const JSON* metadata = json.find("metadata");
    JSON accountMetadata = metadata && metadata->isObject() ? *metadata : JSON::dictionary({{"version", 1}});
    return RemoteAccount{Identifier::fromBase64URLEncoded(idText),
                         name,
                         std::move(accountMetadata),
                         std::move(sealingPublicKey),
                         std::move(signingPublicKey),
                         insertedAt,
                         generation};
}

JSON RemoteAccount::json() const {
    WireWriter writer;
    writer.put("id", id).put("name", name).put("metadata", metadata.isObject() ? metadata : JSON::dictionary());
    writer.put("sealing_public_key", sealingPublicKey).put("signing_public_key", signingPublicKey);
    writer.put("inserted_at", insertedAt).put("generation", generation);
    return std::move(writer).json();
}

JSON RemoteAccount::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("name", name).put("metadata", metadata);
    writer.put("sealing_public_key", sealingPublicKey).put("signing_public_key", signingPublicKey);
    writer.put("inserted_at", insertedAt).put("generation", generation);
    return std::move(writer).json();
}

RemoteAccount RemoteAccount::fromJSON(const JSON& value) {
    JSONReader reader(value);
    return RemoteAccount{reader.decode<Identifier>("id"),           reader.decode<std::string>("name"),
                         reader.decode<JSON>("metadata"),           reader.decode<Data>("sealing_public_key"),
                         reader.decode<Data>("signing_public_key"), reader.decode<Date>("inserted_at"),
                         reader.decode<std::int64_t>("generation")};
}

std::size_t RemoteAccount::hash() const noexcept {
    return hashFields(id, name, metadata, sealingPublicKey, signingPublicKey, insertedAt, generation);
}

Account Account::fromRemote(const RemoteAccount& remote) {
    return Account{remote.id,
                   remote.generation,
                   remote.name,
                   AccountMetadata(remote.metadata),
                   remote.sealingPublicKey,
                   remote.signingPublicKey,
                   remote.insertedAt};
}

RemoteAccount Account::remote() const {
    return RemoteAccount{id, name, metadata.json(), sealingPublicKey, signingPublicKey, createdAt, generation};
}

std::size_t Account::hash() const noexcept {
    return hashFields(id, generation, name, metadata, sealingPublicKey, signingPublicKey, createdAt);
}

}  // namespace quoril::Models
