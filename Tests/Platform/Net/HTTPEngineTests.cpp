#include "Platform/Net/HTTPEngine.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Net/LoopbackPeers.hpp"
#include "Platform/Net/URLError.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

namespace quoril::Net {
namespace {

using namespace std::chrono_literals;
using quoril::testing::fileContents;
using quoril::testing::TemporaryDirectory;
using testing::NghttpdPeer;
using testing::PeerConnection;
using testing::ScriptedPeer;

// Everything one transfer reported, in order, and its end.
struct Recording {
    std::vector<std::string> events;
    std::optional<Response> response;
    std::string body;
    std::int64_t sent = 0;
    std::int64_t written = 0;
    Data downloaded;
    Completion completion;
};

class RecordedTask {
public:
    RecordedTask(HTTPEngine& engine, Request request, TaskOptions options = {},
                 std::function<void(const std::filesystem::path&)> onDownload = {}) {
        TaskCallbacks callbacks;
        callbacks.didReceiveResponse = [this](const Response& response) {
            recording_.events.push_back("response");
            recording_.response = response;
        };
        callbacks.didReceiveData = [this](Data bytes) { recording_.body.append(bytes.begin(), bytes.end()); };
        callbacks.didSendBodyData = [this](std::int64_t, std::int64_t total, std::int64_t) { recording_.sent = total; };
        callbacks.didWriteData = [this](std::int64_t, std::int64_t total, std::int64_t) { recording_.written = total; };
        callbacks.didFinishDownloading = [this, onDownload](const std::filesystem::path& path) {
            recording_.events.push_back("downloaded");
            recording_.downloaded = fileContents(path);
            if (onDownload) onDownload(path);
        };
        callbacks.didComplete = [this](const Completion& completion) {
            recording_.events.push_back("complete");
            recording_.completion = completion;
            done_.set_value();
        };
        id = engine.makeTask(std::move(request), std::move(options), queue_, std::move(callbacks));
    }

    const Recording& wait() {
        done_.get_future().wait();
        return recording_;
    }

    std::int64_t id = 0;

private:
    std::shared_ptr<Executor> queue_ = makeSerialQueue("tests.http-engine");
    Recording recording_;
    std::promise<void> done_;
};

std::int64_t errorCode(const Completion& completion) {
    if (!completion.error) return 0;
    try {
        std::rethrow_exception(completion.error);
    } catch (const Error& error) {
        return error.domain() == URLError::domain ? error.code() : 1;
    }
}

std::string describe(const Completion& completion) {
    try {
        if (completion.error) std::rethrow_exception(completion.error);
    } catch (const Error& error) {
        auto found = error.userInfo().find("NSLocalizedDescription");
        return found == error.userInfo().end() ? error.what() : found->second;
    }
    return "no error";
}

Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

class HTTPEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<HTTPEngine> engine = HTTPEngine::make();
    TemporaryDirectory directory;

    std::filesystem::path writeFile(const std::string& name, std::size_t size) {
        auto path = directory.path() / name;
        std::ofstream file(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) file.put(static_cast<char>('a' + i % 26));
        return path;
    }
};

TEST_F(HTTPEngineTest, ParallelRequestsToAnHTTP2PeerShareOneConnection) {
    auto root = directory.path() / "www";
    std::filesystem::create_directories(root);
    std::ofstream(root / "a.txt") << "first";
    std::ofstream(root / "b.txt") << "second";
    NghttpdPeer peer(root, directory.path());

    std::vector<std::unique_ptr<RecordedTask>> tasks;
    for (int i = 0; i < 6; ++i) {
        auto request = get(peer.url(i % 2 ? "/b.txt" : "/a.txt"));
        request.trustedCertificatesFile = peer.certificate();
        tasks.push_back(std::make_unique<RecordedTask>(*engine, request));
    }
    for (auto& task : tasks) engine->resume(task->id);
    std::int64_t connections = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& result = tasks[i]->wait();
        ASSERT_EQ(errorCode(result.completion), 0) << describe(result.completion);
        EXPECT_EQ(result.response->httpVersion, 2);
        EXPECT_EQ(result.response->statusCode, 200);
        EXPECT_EQ(result.body, i % 2 ? "second" : "first");
        connections += result.completion.newConnections;
    }
    EXPECT_EQ(connections, 1);
}

TEST_F(HTTPEngineTest, AnUntrustedCertificateFailsVerification) {
    auto root = directory.path() / "www";
    std::filesystem::create_directories(root);
    NghttpdPeer peer(root, directory.path());
    RecordedTask task(*engine, get(peer.url("/")));
    engine->resume(task.id);
    EXPECT_EQ(errorCode(task.wait().completion), -1202);
}

TEST_F(HTTPEngineTest, UploadsAFileAndDownloadsTheEchoToATemporaryFile) {
    auto root = directory.path() / "www";
    std::filesystem::create_directories(root);
    NghttpdPeer peer(root, directory.path());
    auto body = writeFile("body.bin", 300'000);

    Request request;
    request.method = "PUT";
    request.url = peer.url("/echo");
    request.body = body;
    request.trustedCertificatesFile = peer.certificate();
    std::filesystem::path kept = directory.path() / "kept.bin";
    RecordedTask task(*engine, request, {directory.path() / "tmp"},
                      [&](const std::filesystem::path& path) { std::filesystem::rename(path, kept); });
    engine->resume(task.id);
    const auto& result = task.wait();

    ASSERT_EQ(errorCode(result.completion), 0);
    EXPECT_EQ(result.sent, 300'000);
    EXPECT_EQ(result.written, 300'000);
    EXPECT_EQ(result.downloaded, fileContents(body));
    EXPECT_EQ(fileContents(kept), fileContents(body));
    EXPECT_EQ((std::vector<std::string>{"response", "downloaded", "complete"}), result.events);
    // Nothing of the transfer is left in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path() / "tmp"));
}

TEST_F(HTTPEngineTest, AnUnclaimedDownloadFileIsRemoved) {
    auto root = directory.path() / "www";
    std::filesystem::create_directories(root);
    std::ofstream(root / "a.txt") << "content";
    NghttpdPeer peer(root, directory.path());
    auto request = get(peer.url("/a.txt"));
    request.trustedCertificatesFile = peer.certificate();
    RecordedTask task(*engine, request, {directory.path() / "tmp"});
    engine->resume(task.id);
    const auto& result = task.wait();
    EXPECT_EQ(std::string(result.downloaded.begin(), result.downloaded.end()), "content");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path() / "tmp"));
}

TEST_F(HTTPEngineTest, CancellingEndsATransferWithCancelledAndNothingElse) {
    std::promise<void> arrived;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.readHead();
        arrived.set_value();
        connection.waitForClose();
    });
    RecordedTask running(*engine, get(peer.url("/slow")));
    engine->resume(running.id);
    arrived.get_future().wait();
    engine->cancel(running.id);
    const auto& result = running.wait();
    EXPECT_EQ(errorCode(result.completion), -999);
    EXPECT_EQ(result.events, std::vector<std::string>{"complete"});

    RecordedTask suspended(*engine, get(peer.url("/never")));
    engine->cancel(suspended.id);
    EXPECT_EQ(errorCode(suspended.wait().completion), -999);
    // Cancelling twice, or a finished task, changes nothing.
    engine->cancel(running.id);
}

// libcurl judges idleness by the average speed over its window, so a server that stalls after some bytes takes a
// few seconds longer than the limit; one that never answers fails right at it.
TEST_F(HTTPEngineTest, AStalledServerTimesOutOnTheIdleLimit) {
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.readHead();
        connection.waitForClose();
    });
    auto request = get(peer.url("/stall"));
    request.idleTimeout = 1s;
    RecordedTask task(*engine, request);
    engine->resume(task.id);
    const auto& result = task.wait();
    EXPECT_EQ(errorCode(result.completion), -1001);
    EXPECT_FALSE(result.completion.response);
}

TEST_F(HTTPEngineTest, ExpectContinueIsAnsweredBeforeTheBodyOrRefusedWithoutIt) {
    struct Case {
        bool accept;
        long status;
        std::size_t bodyReceived;
    };
    for (auto testCase : {Case{true, 201, 5000}, Case{false, 403, 0}}) {
        std::string head;
        std::size_t received = 0;
        ScriptedPeer peer([&](PeerConnection& connection) {
            head = connection.readHead();
            if (testCase.accept) {
                connection.write("HTTP/1.1 100 Continue\r\n\r\n");
                received = connection.readBytes(5000).size();
                connection.write("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}");
            } else {
                connection.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            }
        });
        Request request;
        request.method = "PUT";
        request.url = peer.url("/upload");
        request.body = Data(5000, 0x2A);
        request.headers = {{"Content-Type", "application/x.velmora.binary.v1"}};
        RecordedTask task(*engine, request);
        engine->resume(task.id);
        const auto& result = task.wait();
        EXPECT_EQ(errorCode(result.completion), 0);
        EXPECT_NE(head.find("Expect: 100-continue"), std::string::npos);
        EXPECT_EQ(result.response->statusCode, testCase.status);
        EXPECT_EQ(received, testCase.bodyReceived);
    }
}

TEST_F(HTTPEngineTest, RedirectsAreFollowedOnlyWhenAskedAndNeverWithCredentials) {
    std::vector<std::string> paths;
    std::mutex mutex;
    ScriptedPeer peer([&](PeerConnection& connection) {
        for (auto head = connection.readHead(); !head.empty(); head = connection.readHead()) {
            auto path = head.substr(4, head.find(' ', 4) - 4);
            {
                std::lock_guard lock(mutex);
                paths.push_back(path);
            }
            if (path == "/moved") {
                connection.write("HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n");
            } else {
                connection.write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal");
            }
        }
    });
    struct Case {
        bool follow;
        HeaderFields headers;
        long status;
    };
    const Case cases[] = {
        {true, {}, 200},
        {false, {}, 302},
        {true, {{"x-api-key", "secret"}}, 302},
        {true, {{"X-Velmora-Nonce", "n"}}, 302},
        {true, {{"Authorization", "Bearer t"}}, 302},
    };
    for (const auto& testCase : cases) {
        auto request = get(peer.url("/moved"));
        request.followRedirects = testCase.follow;
        request.headers = testCase.headers;
        RecordedTask task(*engine, request);
        engine->resume(task.id);
        const auto& result = task.wait();
        EXPECT_EQ(result.response->statusCode, testCase.status);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/final"), 1);
}

TEST_F(HTTPEngineTest, TransportFailuresMapToURLErrors) {
    unsigned short closedPort = 0;
    ::close(testing::listenOnLoopback(closedPort));
    ScriptedPeer hangsUp([](PeerConnection& connection) { connection.readHead(); });
    ScriptedPeer loops([](PeerConnection& connection) {
        while (!connection.readHead().empty())
            connection.write("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    });
    struct Case {
        std::string url;
        std::int64_t code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", -1004},
        {hangsUp.url("/"), -1005},
        {"ftp://127.0.0.1/file", -1002},
        {"http://[::1", -1002},
        {loops.url("/start"), -1007},
    };
    for (const auto& testCase : cases) {
        auto request = get(testCase.url);
        request.followRedirects = true;
        RecordedTask task(*engine, request);
        engine->resume(task.id);
        EXPECT_EQ(errorCode(task.wait().completion), testCase.code) << testCase.url;
    }
}

TEST_F(HTTPEngineTest, RefusesAMissingBodyFileAndHeadersThatWouldChangeTheRequest) {
    Request upload;
    upload.method = "PUT";
    upload.url = "http://127.0.0.1:1/";
    upload.body = directory.path() / "missing.bin";
    try {
        engine->makeTask(upload, {}, makeSerialQueue("tests.http-engine"), {});
        FAIL() << "a missing body file was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), CocoaError::domain);
        EXPECT_EQ(error.code(), 4);
    }
    for (auto header : {std::pair<std::string, std::string>{"x-api-key", "a\r\nX-Other: b"},
                        {"Bad:Name", "v"},
                        {"Name", std::string("a\0b", 3)}}) {
        auto request = get("http://127.0.0.1:1/");
        request.headers = {header};
        EXPECT_THROW(engine->makeTask(request, {}, makeSerialQueue("tests.http-engine"), {}), std::invalid_argument);
    }
}

TEST_F(HTTPEngineTest, TaskIdentifiersAreUniqueAcrossEngines) {
    auto other = HTTPEngine::make();
    auto queue = makeSerialQueue("tests.http-engine");
    auto first = engine->makeTask(get("http://127.0.0.1:1/"), {}, queue, {});
    auto second = other->makeTask(get("http://127.0.0.1:1/"), {}, queue, {});
    auto third = engine->makeTask(get("http://127.0.0.1:1/"), {}, queue, {});
    EXPECT_NE(first, second);
    EXPECT_LT(first, third);
    EXPECT_NE(second, third);
}

}  // namespace
}  // namespace quoril::Net
