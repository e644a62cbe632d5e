#include "HTTPClient/Sessions/HTTPSession.hpp"

#include "CombineExtensions/TestScheduler.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <future>

namespace quoril::HTTPClient {
namespace {

using Kind = TaskDescription::TaskKind;

// A loopback port that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class HTTPSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<HTTPClientDelegate> delegate_ =
        HTTPClientDelegate::make({}, HTTPClientSubject::make(), CombineExtensions::TestScheduler::dispatchQueueTest());
    HTTPSession background_{
        HTTPSession::Background{"app.test", "group.app.test", "Quoril Background  Transfers", delegate_}};
    HTTPSession foreground_{HTTPSession::Foreground{"app.test", delegate_}};

    static Net::Request get(int port) {
        Net::Request request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
        return request;
    }
};

TEST_F(HTTPSessionTest, SessionsAreNamedAndIdentifiedByTheirKind) {
    EXPECT_EQ(HTTPSession::normalizedIdentifier("Quoril Background Transfers"), "quoril.background.transfers");
    EXPECT_EQ(HTTPSession::normalizedIdentifier("QuorilBackground"), "quorilbackground");
    EXPECT_EQ(HTTPSession::normalizedIdentifier("a  b"), "a..b");

    EXPECT_EQ(foreground_.currentSession()->sessionDescription(), "default.app.test");
    EXPECT_EQ(background_.currentSession()->sessionDescription(), "app.test");
    EXPECT_TRUE(background_.hasIdentifier("quoril.background..transfers"));
    EXPECT_FALSE(background_.hasIdentifier("Quoril Background  Transfers"));
    EXPECT_FALSE(foreground_.hasIdentifier(""));
    EXPECT_EQ(foreground_.currentSession()->configuration().timeoutIntervalForRequest, std::chrono::seconds(300));
    EXPECT_FALSE(background_.currentSession()->configuration().timeoutIntervalForRequest);
}

TEST_F(HTTPSessionTest, AnInvalidatedSessionIsReplacedAtItsNextUseAndItsTasksAreStillListed) {
    auto first = foreground_.currentSession();
    const auto task = first->makeTask(get(closedPort()), Kind::upload, "smart-document-upload:YQ\nprovider:claude");
    first->makeTask(get(closedPort()), Kind::upload, "upload:Yg");
    first->makeTask(get(closedPort()), Kind::data, std::nullopt);

    foreground_.invalidateCurrentSession();
    foreground_.invalidateCurrentSession();
    auto second = foreground_.currentSession();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isValid());
    EXPECT_EQ(foreground_.currentSession(), second);
    EXPECT_EQ(foreground_.allSessions(), (std::vector<std::shared_ptr<URLSession>>{second, first}));

    second->makeTask(get(closedPort()), Kind::download, "download:Yw");
    EXPECT_EQ(foreground_.allTasks().size(), 4u);
    const auto byKind = foreground_.tasksByKind();
    EXPECT_EQ(byKind.dataTasks.size(), 1u);
    EXPECT_EQ(byKind.uploadTasks.size(), 2u);
    EXPECT_EQ(byKind.downloadTasks.size(), 1u);
    const auto smart = foreground_.smartDocumentUploadTasks();
    ASSERT_EQ(smart.size(), 1u);
    EXPECT_EQ(smart[0].taskIdentifier, task.taskIdentifier);
}

TEST_F(HTTPSessionTest, AnUploadWithoutItsFileIsRefusedWithTheCocoaCode) {
    Net::Request request = get(closedPort());
    request.method = "PUT";
    request.body = std::filesystem::path("/nonexistent/quoril-upload-body");
    try {
        background_.currentSession()->makeTask(request, Kind::upload, "upload:YQ");
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error.code(), 4);
    }
    EXPECT_TRUE(background_.allTasks().empty());
}

TEST_F(HTTPSessionTest, ACompletedTaskReachesTheDelegateAndLeavesTheList) {
    std::promise<DelegateEvent> received;
    auto token = delegate_->subject().publisher() | sink([&](DelegateEvent event) { received.set_value(event); });
    auto session = background_.currentSession();
    const auto task = session->makeTask(get(closedPort()), Kind::upload, "upload:YQ");
    session->resume(task.taskIdentifier);
    const DelegateEvent event = received.get_future().get();
    const auto* failed = event.as<DelegateEvent::DidFailUpload>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.platformError()->code, -1004);
    EXPECT_TRUE(background_.allTasks().empty());
}

}  // namespace
}  // namespace quoril::HTTPClient
