#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/ServerTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>

namespace quoril::Server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using testing::TestDevice;

const std::string secret = "s3cret";

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The server on a free loopback port, over a fresh database.
struct ServerFixture : ::testing::Test {
    SQLiteServerStorage storage{":memory:"};
    DeviceRegistry registry{storage, {secret, 300, 600, {}}};
    TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};
    std::unique_ptr<HTTPServer> server;
    asio::io_context context;

    void start(HTTPServer::Options options) {
        server = std::make_unique<HTTPServer>(std::move(options), registry);
        server->start();
    }
    tcp::endpoint endpoint() const { return {asio::ip::make_address("127.0.0.1"), server->port()}; }

    // The device registered and verified through the registry itself.
    void verifyDevice() {
        HTTPAnswer challenge = registry.registerDevice(device.registerBody());
        ASSERT_EQ(challenge.status, 201u);
        ASSERT_EQ(registry
                      .answerChallenge(device.answerBody(*challenge.body.stringValue("id"),
                                                         *challenge.body.stringValue("encrypted_data")))
                      .status,
                  201u);
    }

    std::string socketTarget() const {
        Data random(8);
        randombytes_buf(random.data(), random.size());
        return "/socket/websocket?device_id=" + device.id + "&shared_secret=" + secret +
               "&connect_nonce=" + device.nonce(secondsNow(), random) + "&vsn=2.0.0";
    }
};

template <class Stream>
std::string roundTrip(websocket::stream<Stream>& socket, const std::string& frame) {
    socket.write(asio::buffer(frame));
    beast::flat_buffer buffer;
    socket.read(buffer);
    return beast::buffers_to_string(buffer.data());
}

template <class Stream>
http::response<http::string_body> postJSON(Stream& stream, const std::string& target, std::string body) {
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(body);
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response;
}

using IdleClose = ServerFixture;

// The socket closes (normally, "idle") once no frame came for the idle time, and every frame the client
// sends starts that time again. Only lower bounds on the close are checked, so a slow machine cannot fail it.
TEST_F(IdleClose, ComesOnlyAfterTheIdleTimeWithoutAFrame) {
    verifyDevice();
    HTTPServer::Options options;
    // Long beside the heartbeats' 25 ms spacing, so that a loaded machine never stalls one past it.
    options.idleTimeout = std::chrono::seconds(2);
    start(options);

    for (int heartbeats : {0, 8}) {
        SCOPED_TRACE(heartbeats);
        websocket::stream<beast::tcp_stream> socket(context);
        beast::get_lowest_layer(socket).connect(endpoint());
        socket.handshake("127.0.0.1", socketTarget());
        auto lastFrame = Clock::now();
        for (int index = 0; index < heartbeats; ++index) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            lastFrame = Clock::now();
            EXPECT_NE(roundTrip(socket, R"([null,")" + std::to_string(index) + R"(","phoenix","heartbeat",{}])")
                          .find(R"("status":"ok")"),
                      std::string::npos);
        }

        beast::flat_buffer buffer;
        std::optional<beast::error_code> result;
        socket.async_read(buffer, [&](beast::error_code error, std::size_t) { result = error; });
        context.restart();
        context.run_for(std::chrono::seconds(30));
        const auto closedAfter = Clock::now() - lastFrame;
        ASSERT_TRUE(result) << "no close within 30 s";
        EXPECT_EQ(*result, websocket::error::closed);
        EXPECT_EQ(socket.reason().code, websocket::close_code::normal);
        EXPECT_EQ(std::string(socket.reason().reason.c_str()), "idle");
        EXPECT_GE(closedAfter, options.idleTimeout);
    }
}

// A self-signed certificate for 127.0.0.1, made with OpenSSL directly.
struct Certificate {
    quoril::testing::TemporaryDirectory folder;
    std::filesystem::path chain = folder.path() / "certificate.pem";
    std::filesystem::path key = folder.path() / "key.pem";
    std::string pem;

    Certificate() {
        EVP_PKEY* privateKey = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, privateKey);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX extensions;
        X509V3_set_ctx_nodb(&extensions);
        X509V3_set_ctx(&extensions, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* alternative = X509V3_EXT_conf_nid(nullptr, &extensions, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(certificate, alternative, -1);
        X509_EXTENSION_free(alternative);
        X509_sign(certificate, privateKey, EVP_sha256());

        BIO* keyFile = BIO_new_file(key.c_str(), "w");
        PEM_write_bio_PrivateKey(keyFile, privateKey, nullptr, nullptr, 0, nullptr, nullptr);
        BIO_free(keyFile);
        BIO* chainFile = BIO_new_file(chain.c_str(), "w");
        PEM_write_bio_X509(chainFile, certificate);
        BIO_free(chainFile);
        X509_free(certificate);
        EVP_PKEY_free(privateKey);
        std::ifstream input(chain);
        pem.assign(std::istreambuf_iterator<char>(input), {});
    }
};

using TLS = ServerFixture;

// Registration, its answer and the socket all work over TLS, checked by a client that trusts only that
// certificate and checks the address in it; a client that speaks plain HTTP to the port gets no answer.
TEST_F(TLS, ServesRegistrationAndTheSocket) {
    Certificate certificate;
    HTTPServer::Options options;
    options.tls = HTTPServer::Options::TLS{certificate.chain, certificate.key};
    start(options);

    asio::ssl::context trust(asio::ssl::context::tls_client);
    trust.add_certificate_authority(asio::buffer(certificate.pem));
    trust.set_verify_mode(asio::ssl::verify_peer);

    beast::ssl_stream<beast::tcp_stream> https(context, trust);
    https.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    beast::get_lowest_layer(https).connect(endpoint());
    https.handshake(asio::ssl::stream_base::client);
    auto registered = postJSON(https, "/api/v1/devices/new", device.registerBody());
    ASSERT_EQ(registered.result_int(), 201u) << registered.body();
    JSON challenge = JSON::decode(registered.body());
    auto verified = postJSON(https, "/api/v1/devices",
                         device.answerBody(*challenge.stringValue("id"), *challenge.stringValue("encrypted_data")));
    EXPECT_EQ(verified.result_int(), 201u) << verified.body();

    websocket::stream<beast::ssl_stream<beast::tcp_stream>> wss(context, trust);
    wss.next_layer().set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    beast::get_lowest_layer(wss).connect(endpoint());
    wss.next_layer().handshake(asio::ssl::stream_base::client);
    wss.handshake("127.0.0.1", socketTarget());
    EXPECT_EQ(roundTrip(wss, R"(["1","1","devices:)" + device.id + R"(","phx_join",{}])"),
              R"(["1","1","devices:)" + device.id + R"(","phx_reply",{"response":{},"status":"ok"}])");
    wss.close(websocket::close_code::normal);

    beast::tcp_stream plain(context);
    plain.connect(endpoint());
    beast::error_code error;
    http::request<http::string_body> request{http::verb::post, "/api/v1/devices/new", 11};
    request.body() = device.registerBody();
    request.prepare_payload();
    http::write(plain, request, error);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(plain, buffer, response, error);
    EXPECT_TRUE(error);
}

TEST_F(TLS, AStartWithAnUnusableCertificateFails) {
    quoril::testing::TemporaryDirectory folder;
    std::ofstream(folder.path() / "empty.pem") << "";
    HTTPServer::Options options;
    options.tls = HTTPServer::Options::TLS{folder.path() / "missing.pem", folder.path() / "empty.pem"};
    HTTPServer refused(options, registry);
    EXPECT_THROW(refused.start(), std::exception);
}

}  // namespace
}  // namespace quoril::Server
