#include "Models/Accounts/KeyPair.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

std::string redactedDescription(const Data& secret) {
    return "<redacted, " + std::to_string(secret.size()) + " bytes>";
}

JSON KeyPair::toJSON() const {
    return std::move(WireWriter().put("public_key", publicKey).put("private_key", privateKey)).json();
}

KeyPair KeyPair::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Data publicKey = reader.decode<Data>("public_key");
    Data privateKey = reader.decode<Data>("private_key");
    return KeyPair(std::move(publicKey), std::move(privateKey));
}

std::string KeyPair::description() const {
    return "KeyPair(publicKey: " + base64URLEncodedString(publicKey) +
           ", privateKey: " + redactedDescription(privateKey) + ")";
}

JSON KeyPairs::toJSON() const {
    WireWriter writer;
    writer.put("sealing_public_key", sealing.publicKey).put("sealing_private_key", sealing.privateKey);
    writer.put("signing_public_key", signing.publicKey).put("signing_private_key", signing.privateKey);
    return std::move(writer).json();
}

KeyPairs KeyPairs::fromJSON(const JSON& value) {
    JSONReader reader(value);
    KeyPairs pairs;
    pairs.sealing.publicKey = reader.decode<Data>("sealing_public_key");
    pairs.sealing.privateKey = reader.decode<Data>("sealing_private_key");
    pairs.signing.publicKey = reader.decode<Data>("signing_public_key");
    pairs.signing.privateKey = reader.decode<Data>("signing_private_key");
    return pairs;
}

std::string KeyPairs::description() const {
    return "KeyPairs(sealing: " + sealing.description() + ", signing: " + signing.description() + ")";
}

RemoteKeyPair RemoteKeyPair::fromWire(const JSON& json) {
    WireReader reader(json, "Keypair");
    reader.text("public_key");
    reader.text("encrypted_private_key");
    Data publicKey = reader.bytes("public_key");
    Data encryptedPrivateKey = reader.bytes("encrypted_private_key");
    return RemoteKeyPair{std::move(publicKey), std::move(encryptedPrivateKey)};
}

JSON RemoteKeyPair::json() const {
    return std::move(WireWriter().put("public_key", publicKey).put("encrypted_private_key", encryptedPrivateKey))
        .json();
}

}  // namespace quoril::Models
