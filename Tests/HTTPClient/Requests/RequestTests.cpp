#include "HTTPClient/Requests/BinaryTransferRequests.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"

#include "Base64URL/Base64URL.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

namespace quoril::HTTPClient {
namespace {

TEST(ConnectNonce, IsRandomDotSecondsDotASignatureLibsodiumAccepts) {
    ASSERT_GE(sodium_init(), 0);
    Data publicKey(crypto_sign_PUBLICKEYBYTES);
    Data privateKey(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(publicKey.data(), privateKey.data());

    const auto nonce = makeConnectNonce(privateKey, 1700000000);
    const auto first = nonce.find('.');
    const auto second = nonce.find('.', first + 1);
    ASSERT_EQ(first, 11u);
    EXPECT_EQ(nonce.substr(first + 1, second - first - 1), "1700000000");
    auto random = base64URLDecoded(nonce.substr(0, first));
    auto signature = base64URLDecoded(nonce.substr(second + 1));
    ASSERT_TRUE(random && signature);
    ASSERT_EQ(random->size(), 8u);
    Data message = *random;
    for (char c : std::string(".1700000000")) message.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(crypto_sign_verify_detached(signature->data(), message.data(), message.size(), publicKey.data()), 0);

    EXPECT_NE(makeConnectNonce(privateKey, 1700000000), nonce);  // a fresh random part each time
    EXPECT_ANY_THROW(makeConnectNonce(Data(10, 1)));
}

TEST(BinaryTransferRequests, NameAndProveTheDeviceAndNeverFollowRedirects) {
    const auto base = *URL::fromString("https://api.example.test/");
    const auto device = Identifier::fromBase64URLEncoded("ZGV2");
    const auto download =
        BinaryTransferRequests::download(base, device, Identifier::fromBase64URLEncoded("YXR0"), "nonce-text");
    EXPECT_EQ(download.method, "GET");
    EXPECT_EQ(download.url, "https://api.example.test/binary/api/user/ZGV2/downloads/YXR0");
    EXPECT_EQ(download.header("X-Velmora-Device-ID"), "ZGV2");
    EXPECT_EQ(download.header("X-Velmora-Nonce"), "nonce-text");
    EXPECT_EQ(download.idleTimeout, std::chrono::seconds(60));
    EXPECT_FALSE(download.followRedirects);

    const auto upload = BinaryTransferRequests::upload(base, device, "/tmp/body.bin", failedConnectNonce);
    EXPECT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.url, "https://api.example.test/binary/api/user/ZGV2");
    EXPECT_EQ(upload.header("Content-Type"), "application/x.velmora.binary.v1");
    EXPECT_EQ(upload.header("X-Velmora-Nonce"), "****");
    EXPECT_EQ(std::get<std::filesystem::path>(upload.body), "/tmp/body.bin");
    // An identifier read from outside may hold "/" (standard base64): it never becomes a path.
    EXPECT_ANY_THROW(BinaryTransferRequests::upload(base, Identifier::fromBase64URLEncoded("a/b+"), "/tmp/b", "n"));
}

}  // namespace
}  // namespace quoril::HTTPClient
