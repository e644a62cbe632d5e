#pragma once

#include "Base64URL/Base64URL.hpp"
#include "Platform/Foundation/Data.hpp"

#include <sodium.h>

#include <string>

namespace quoril::Server::testing {

// A device's keys made with libsodium directly, not through the code under test.
struct TestDevice {
    std::string id;
    Data sealingPublic = Data(crypto_box_PUBLICKEYBYTES);
    Data sealingPrivate = Data(crypto_box_SECRETKEYBYTES);
    Data signingPublic = Data(crypto_sign_PUBLICKEYBYTES);
    Data signingPrivate = Data(crypto_sign_SECRETKEYBYTES);

    explicit TestDevice(std::string identifier) : id(std::move(identifier)) {
        if (sodium_init() < 0) std::abort();
        crypto_box_keypair(sealingPublic.data(), sealingPrivate.data());
        crypto_sign_keypair(signingPublic.data(), signingPrivate.data());
    }

    std::string registerBody() const {
        return R"({"color":"blue.1","id":")" + id + R"(","name":"Desk","sealing_public_key":")" +
               base64URLEncodedString(sealingPublic) + R"(","signing_public_key":")" +
               base64URLEncodedString(signingPublic) + R"("})";
    }

    Data sign(const Data& message) const {
        Data signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), signingPrivate.data());
        return signature;
    }

    Data open(const Data& sealed) const {
        if (sealed.size() < crypto_box_SEALBYTES) return {};
        Data plaintext(sealed.size() - crypto_box_SEALBYTES);
        if (crypto_box_seal_open(plaintext.data(), sealed.data(), sealed.size(), sealingPublic.data(),
                                 sealingPrivate.data()) != 0) {
            return {};
        }
        return plaintext;
    }

    // The body of POST /api/v1/devices for a registration's answer: the challenge's plaintext, opened and signed.
    std::string answerBody(const std::string& challengeID, const std::string& encryptedData) const {
        const auto sealed = base64URLDecoded(encryptedData);
        return R"({"id":")" + challengeID + R"(","signature":")" +
               base64URLEncodedString(sign(open(sealed.value_or(Data{})))) + R"("})";
    }

    // base64url(R) "." T "." base64url(signature over R "." T)
    std::string nonce(std::int64_t time, Data random = Data(8, 7)) const {
        std::string seconds = std::to_string(time);
        Data message = random;
        message.push_back('.');
        message.insert(message.end(), seconds.begin(), seconds.end());
        return base64URLEncodedString(random) + "." + seconds + "." + base64URLEncodedString(sign(message));
    }
};

}  // namespace quoril::Server::testing
