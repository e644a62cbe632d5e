#include "Models/Accounts/RemotePublicKey.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

RemotePublicKey RemotePublicKey::parse(const JSON& json) {
    WireReader reader(json, "PublicKey");
    const std::string& idText = reader.text("id");
    const std::string& spaceIDText = reader.text("space_id");
    Data data = reader.bytes("data");
    std::int64_t generation = reader.int64("generation");
    Identifier id = Identifier::fromBase64URLEncoded(idText);
    Identifier spaceID = Identifier::fromBase64URLEncoded(spaceIDText);
    return RemotePublicKey{std::move(id), std::move(spaceID), std::move(data), generation};
}

JSON RemotePublicKey::json() const {
    WireWriter writer;
    writer.put("id", id).put("space_id", spaceID).put("data", data).put("generation", generation);
    return std::move(writer).json();
}

RemotePublicKey RemotePublicKey::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    Identifier spaceID = reader.decode<Identifier>("space_id");
    Data data = reader.decode<Data>("data");
    std::int64_t generation = reader.decode<std::int64_t>("generation");
    return RemotePublicKey{std::move(id), std::move(spaceID), std::move(data), generation};
}

RemoteEncryptedPrivateKey RemoteEncryptedPrivateKey::parse(const JSON& json) {
    WireReader reader(json, "RemoteEncryptedPrivateKey");
    const std::string& idText = reader.text("id");
    const std::string& publicKeyIDText = reader.text("public_key_id");
    Data encryptedData = reader.bytes("encrypted_data");
    Identifier id = Identifier::fromBase64URLEncoded(idText);
    Identifier publicKeyID = Identifier::fromBase64URLEncoded(publicKeyIDText);
    return RemoteEncryptedPrivateKey{std::move(id), std::move(publicKeyID), std::move(encryptedData)};
}

JSON RemoteEncryptedPrivateKey::json() const {
    WireWriter writer;
    writer.put("id", id).put("public_key_id", publicKeyID).put("encrypted_data", encryptedData);
    return std::move(writer).json();
}

RemoteEncryptedPrivateKey RemoteEncryptedPrivateKey::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    Identifier publicKeyID = reader.decode<Identifier>("public_key_id");
    Data encryptedData = reader.decode<Data>("encrypted_data");
    return RemoteEncryptedPrivateKey{std::move(id), std::move(publicKeyID), std::move(encryptedData)};
}

}  // namespace quoril::Models
