#include "Platform/Log/Logger.hpp"
#include "Server/DescriptorLimit.hpp"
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

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <thread>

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

// A heartbeat whose ref is large: its reply is as large, so replies pile up fast.
std::string bigHeartbeat(std::size_t index, std::size_t refSize) {
    return R"([null,")" + std::to_string(index) + "-" + std::string(refSize, 'r') + R"(","phoenix","heartbeat",{}])";
}

using Backpressure = ServerFixture;

// A client that sends without reading: the server stops reading once its replies wait beyond the limit,
// so the client's sends soon block, and the stalled write cuts the socket after the write time-out.
TEST_F(Backpressure, AClientThatNeverReadsIsCut) {
    verifyDevice();
    HTTPServer::Options options;
    options.maximumQueuedBytes = 64 * 1024;
    options.writeTimeout = std::chrono::milliseconds(300);
    start(options);

    websocket::stream<beast::tcp_stream> socket(context);
    auto& stream = beast::get_lowest_layer(socket);
    stream.socket().open(tcp::v4());
    stream.socket().set_option(asio::socket_base::receive_buffer_size(4096));
    stream.connect(endpoint());
    socket.handshake("127.0.0.1", socketTarget());

    const std::string frame = bigHeartbeat(0, 100 * 1024);
    // Without back-pressure every frame would go through; the bound leaves room for every buffer on the way.
    constexpr std::size_t attempted = 256u << 20;
    std::size_t sent = 0;
    std::optional<beast::error_code> failure;
    std::function<void()> next = [&] {
        if (sent >= attempted) return;
        socket.async_write(asio::buffer(frame), [&](beast::error_code error, std::size_t) {
            if (error) {
                failure = error;
                return;
            }
            sent += frame.size();
            next();
        });
    };
    next();
    context.run_for(std::chrono::seconds(60));
    ASSERT_TRUE(failure) << "the socket was not cut after " << sent << " bytes";
    EXPECT_LT(sent, 64u << 20);
}

// A client that reads while it sends gets every reply, in order, however far past the limit it runs.
TEST_F(Backpressure, AReaderGetsEveryReplyInOrder) {
    verifyDevice();
    HTTPServer::Options options;
    options.maximumQueuedBytes = 64 * 1024;
    start(options);
    websocket::stream<beast::tcp_stream> socket(context);
    beast::get_lowest_layer(socket).connect(endpoint());
    socket.handshake("127.0.0.1", socketTarget());

    constexpr std::size_t count = 200;
    std::vector<std::string> frames;
    for (std::size_t index = 0; index < count; ++index) frames.push_back(bigHeartbeat(index, 50 * 1024));
    std::size_t written = 0;
    std::vector<std::string> replies;
    std::optional<beast::error_code> failure;
    std::function<void()> write = [&] {
        if (written == count) return;
        socket.async_write(asio::buffer(frames[written]), [&](beast::error_code error, std::size_t) {
            if (error) return void(failure = error);
            ++written;
            write();
        });
    };
    beast::flat_buffer buffer;
    std::function<void()> read = [&] {
        if (replies.size() == count) return;
        socket.async_read(buffer, [&](beast::error_code error, std::size_t) {
            if (error) return void(failure = error);
            replies.push_back(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
            read();
        });
    };
    write();
    read();
    context.run_for(std::chrono::seconds(60));
    ASSERT_FALSE(failure) << failure->message();
    ASSERT_EQ(replies.size(), count);
    for (std::size_t index = 0; index < count; ++index) {
        JSON reply = JSON::decode(replies[index]);
        EXPECT_EQ(*reply.element(1)->stringValue(), std::to_string(index) + "-" + std::string(50 * 1024, 'r'));
    }
}

// A message over the limit, sent whole, is refused with a closing handshake carrying 1009, not a reset.
TEST_F(Backpressure, AnOversizedMessageClosesWithMessageTooBig) {
    verifyDevice();
    HTTPServer::Options options;
    options.maximumMessageSize = 1 << 20;
    start(options);
    websocket::stream<beast::tcp_stream> socket(context);
    beast::get_lowest_layer(socket).connect(endpoint());
    socket.handshake("127.0.0.1", socketTarget());
    beast::error_code error;
    socket.write(asio::buffer(bigHeartbeat(1, 3 << 20)), error);
    ASSERT_FALSE(error) << error.message();
    beast::flat_buffer buffer;
    socket.read(buffer, error);
    EXPECT_EQ(error, websocket::error::closed) << error.message();
    EXPECT_EQ(socket.reason().code, websocket::close_code::too_big);
}

// A storage whose registrations or nonces (a device's proof) can be held at a gate inside their commit.
class GatedStorage final : public ServerStorage {
public:
    enum class Gate { registrations, nonces };

    SQLiteServerStorage inner{":memory:"};
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;
    Gate gate = Gate::registrations;

    void hold(Gate held) {
        std::lock_guard lock(mutex);
        armed = true;
        entered = false;
        gate = held;
    }
    void pass(Gate at) {
        std::unique_lock lock(mutex);
        if (!armed || gate != at) return;
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !armed; });
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            armed = false;
        }
        changed.notify_all();
    }

    void inTransaction(const std::function<void()>& work) override { inner.inTransaction(work); }
    std::optional<DeviceRecord> device(const std::string& id) override { return inner.device(id); }
    void saveRegistration(const DeviceRecord& device, const ChallengeRecord& challenge, std::int64_t now,
                          std::int64_t unverifiedBefore) override {
        pass(Gate::registrations);
        inner.saveRegistration(device, challenge, now, unverifiedBefore);
    }
    std::optional<ChallengeRecord> challenge(const std::string& id) override { return inner.challenge(id); }
    bool completeChallenge(const std::string& challengeID) override { return inner.completeChallenge(challengeID); }
    void deleteChallenge(const std::string& challengeID) override { inner.deleteChallenge(challengeID); }
    bool rememberNonce(const std::string& deviceID, const Data& random, std::int64_t expiresAt,
                       std::int64_t now) override {
        pass(Gate::nonces);
        return inner.rememberNonce(deviceID, random, expiresAt, now);
    }
};

// With one I/O thread, storage work held in its commit leaves that thread free: a heartbeat on an open
// socket is answered meanwhile, and the held request is answered once its commit goes through. Held: a
// registration, and the device proof of each binary transfer route (its nonce is remembered).
TEST(StorageOffTheIOThreads, AHeartbeatIsAnsweredWhileARequestsStorageWorkCommits) {
    quoril::testing::TemporaryDirectory directory;
    GatedStorage storage;
    DeviceRegistry registry{storage, {secret, 300, 600, {}}};
    TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};
    HTTPAnswer challenge = registry.registerDevice(device.registerBody());
    ASSERT_EQ(registry.answerChallenge(device.answerBody(*challenge.body.stringValue("id"),
                                                         *challenge.body.stringValue("encrypted_data")))
                  .status,
              201u);
    HTTPServer::Options options;
    options.threads = 1;
    options.binaryDirectory = directory.path() / "blobs";
    HTTPServer server(options, registry);
    server.start();
    tcp::endpoint endpoint{asio::ip::make_address("127.0.0.1"), server.port()};

    asio::io_context context;
    websocket::stream<beast::tcp_stream> socket(context);
    beast::get_lowest_layer(socket).connect(endpoint);
    socket.handshake("127.0.0.1", "/socket/websocket?device_id=" + device.id + "&shared_secret=" + secret +
                                      "&connect_nonce=" + device.nonce(secondsNow()) + "&vsn=2.0.0");

    // Each proof with a nonce of its own; the answers show that the proof passed (or, for a registration,
    // that it was stored).
    auto proven = [&](http::verb method, const std::string& target, std::uint8_t random) {
        http::request<http::string_body> request{method, target, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set("X-Velmora-Nonce", device.nonce(secondsNow(), Data(8, random)));
        request.set(http::field::content_type, "text/plain");
        request.body() = "x";
        request.prepare_payload();
        return request;
    };
    const std::string attachment = "EBESExQVFhcYGRobHB0eHw";
    struct Case {
        const char* name;
        GatedStorage::Gate gate;
        std::function<http::request<http::string_body>()> request;
        unsigned status;
    };
    const std::vector<Case> cases = {
        {"registration", GatedStorage::Gate::registrations,
         [&] {
             http::request<http::string_body> request{http::verb::post, "/api/v1/devices/new", 11};
             request.set(http::field::host, "127.0.0.1");
             request.set(http::field::content_type, "application/json");
             request.body() = TestDevice("AQECAwQFBgcICQoLDA0ODw").registerBody();
             request.prepare_payload();
             return request;
         },
         201},
        {"upload", GatedStorage::Gate::nonces,
         [&] { return proven(http::verb::put, "/binary/api/user/" + device.id, 1); }, 415},
        {"download", GatedStorage::Gate::nonces,
         [&] { return proven(http::verb::get, "/binary/api/user/" + device.id + "/downloads/" + attachment, 2); },
         404},
    };
    int ref = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        storage.hold(test.gate);
        unsigned status = 0;
        std::thread requesting([&] {
            asio::io_context own;
            beast::tcp_stream stream(own);
            stream.connect(endpoint);
            auto request = test.request();
            http::write(stream, request);
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            beast::error_code error;
            http::read(stream, buffer, response, error);
            status = response.result_int();
        });
        storage.waitUntilHeld();

        const auto sentRef = std::to_string(++ref);
        std::string frame = R"([null,")" + sentRef + R"(","phoenix","heartbeat",{}])";
        beast::flat_buffer buffer;
        std::optional<beast::error_code> result;
        socket.async_write(asio::buffer(frame), [&](beast::error_code error, std::size_t) {
            if (error) return void(result = error);
            socket.async_read(buffer, [&](beast::error_code readError, std::size_t) { result = readError; });
        });
        context.restart();
        context.run_for(std::chrono::seconds(20));
        storage.release();
        requesting.join();
        ASSERT_TRUE(result) << "no heartbeat reply while the storage work was held";
        EXPECT_FALSE(*result);
        EXPECT_EQ(beast::buffers_to_string(buffer.data()),
                  R"([null,")" + sentRef + R"(","phoenix","phx_reply",{"response":{},"status":"ok"}])");
        EXPECT_EQ(status, test.status);
    }
    server.stop();
}

// Every malformed request gets its status and a close, not a bare close.
TEST_F(ServerFixture, MalformedRequestsGetTheirStatus) {
    start({});
    struct Case {
        const char* name;
        std::string request;
        unsigned status;
    } cases[] = {
        {"header over 16 KiB", "GET /api/v1/devices HTTP/1.1\r\nHost: a\r\nX-Padding: " + std::string(20'000, 'p') + "\r\n\r\n", 431},
        {"malformed length", "POST /api/v1/devices HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n", 400},
        {"two lengths", "POST /api/v1/devices HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"bad request line", "GET  HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& testCase : cases) {
        beast::tcp_stream stream(context);
        stream.connect(endpoint());
        asio::write(stream, asio::buffer(testCase.request));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        beast::error_code error;
        http::read(stream, buffer, response, error);
        ASSERT_FALSE(error) << testCase.name << ": " << error.message();
        EXPECT_EQ(response.result_int(), testCase.status) << testCase.name;
        EXPECT_FALSE(response.keep_alive()) << testCase.name;
        EXPECT_EQ(JSON::decode(response.body()).intValue("code"), static_cast<std::int64_t>(testCase.status)) << testCase.name;
    }
}

// An authorized upgrade that the WebSocket handshake itself refuses gets the JSON error body too.
TEST_F(ServerFixture, AHandshakeRefusedByTheProtocolGetsTheJSONErrorBody) {
    start({});
    verifyDevice();
    auto upgrade = [&](std::string_view headers) {
        return "GET " + socketTarget() + " HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
               std::string(headers) + "\r\n";
    };
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        const char* name;
        std::string request;
        unsigned status;
    } cases[] = {
        {"no Host", upgrade(key + "Sec-WebSocket-Version: 13\r\n"), 400},
        {"no key", upgrade("Host: a\r\nSec-WebSocket-Version: 13\r\n"), 400},
        {"another version", upgrade("Host: a\r\n" + key + "Sec-WebSocket-Version: 8\r\n"), 426},
    };
    for (const auto& testCase : cases) {
        beast::tcp_stream stream(context);
        stream.connect(endpoint());
        asio::write(stream, asio::buffer(testCase.request));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        beast::error_code error;
        http::read(stream, buffer, response, error);
        ASSERT_FALSE(error) << testCase.name << ": " << error.message();
        EXPECT_EQ(response.result_int(), testCase.status) << testCase.name;
        EXPECT_EQ(response[http::field::content_type], "application/json") << testCase.name;
        EXPECT_EQ(JSON::decode(response.body()).intValue("code"), static_cast<std::int64_t>(testCase.status))
            << testCase.name;
    }
}

// The log records of the accept loop's pauses, with when they came, for a test to wait on. The capture is the
// last member, so it is registered after the rest exists and gone before the rest is destroyed.
class PauseLog {
public:
    std::vector<Clock::time_point> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return times_.size() >= count; });
        return times_;
    }

private:
    void heard(const LogRecord& record) {
        if (record.message.find("accept paused") == std::string::npos) return;
        {
            std::lock_guard lock(mutex_);
            times_.push_back(Clock::now());
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> times_;
    LogCapture capture_{[this](const LogRecord& record) { heard(record); }};
};

// Out of descriptors, a waiting connection cannot be accepted: the loop pauses, longer each time, instead
// of spinning, and serves the connection once descriptors are free again.
TEST_F(ServerFixture, TheAcceptLoopPausesWhileOutOfDescriptors) {
    HTTPServer::Options options;
    options.threads = 1;
    options.acceptBackoff = std::chrono::milliseconds(40);
    start(options);
    PauseLog pauses;

    // The client's socket (and its reactor) made first: filling the table leaves nothing for the server.
    tcp::socket client(context);
    client.open(tcp::v4());
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    int highest = open("/dev/null", O_RDONLY);
    ASSERT_GE(highest, 0);
    close(highest);
    rlimit lowered{static_cast<rlim_t>(highest + 64), original.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    for (int descriptor; (descriptor = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(descriptor);
    beast::error_code connectError;
    client.connect(endpoint(), connectError);

    std::vector<Clock::time_point> times = connectError ? std::vector<Clock::time_point>{} : pauses.waitFor(3);
    for (int descriptor : fillers) close(descriptor);
    setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_FALSE(connectError) << connectError.message();
    ASSERT_GE(times.size(), 3u);
    // Timers never fire early: a loop that spun would have logged these within microseconds.
    EXPECT_GE(times[2] - times[0], std::chrono::milliseconds(40 + 80));

    beast::tcp_stream stream(std::move(client));
    http::request<http::string_body> request{http::verb::get, "/nothing", 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    EXPECT_EQ(response.result_int(), 404u);
    server->stop();
}

TEST(DescriptorLimit, TheSoftLimitRisesToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max > 4096) {
        rlimit lowered{4096, original.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    EXPECT_EQ(raiseDescriptorLimit(), original.rlim_max);
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    setrlimit(RLIMIT_NOFILE, &original);
}

}  // namespace
}  // namespace quoril::Server
