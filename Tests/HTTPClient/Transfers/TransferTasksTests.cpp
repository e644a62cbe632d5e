#include "HTTPClient/HTTPClient.hpp"

#include "HTTPClient/ClientTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quoril::HTTPClient {
namespace {

using testing::RecordingPeer;
using testing::run;
using testing::text;
using testing::ReceivedRequest;

class TransferTasksTest : public ::testing::Test {
protected:
    void SetUp() override { authentication_.setCurrentDevice(device_); }

    HTTPClient clientFor(const RecordingPeer& peer) {
        return HTTPClient::production(authentication_, testing::environmentFor(peer.url(), directory_.path()),
                                      [] { return std::optional<URL>(); }, [] { return std::optional<URL>(); });
    }

    // A peer that never answers: the started transfers stay running until they are cancelled.
    RecordingPeer silentPeer_{[](const ReceivedRequest&) { return std::string(); }};
    Authentication::Authentication authentication_ = Authentication::Authentication::temporary();
    quoril::testing::TemporaryDirectory directory_;
    Models::CurrentDevice device_ = testing::signingDevice();
};

TEST_F(TransferTasksTest, StartedTransfersAreListedByTheirInProgressIdentifierAndCancelledByIt) {
    auto client = clientFor(silentPeer_);
    const auto download = testing::inProgressDownload();
    std::filesystem::create_directories(directory_.path() / "uploads");
    std::ofstream(directory_.path() / "uploads" / "body") << "frames";
    const auto upload = testing::inProgressUpload("uploads/body");

    EXPECT_GT(client.download(download), 0);
    EXPECT_GT(client.upload(upload), 0);
    EXPECT_EQ(run(client.inProgressDownloadIDs()), std::vector<Identifier>{download.id});
    EXPECT_EQ(run(client.inProgressUploadIDs()), std::vector<Identifier>{upload.id});
    EXPECT_TRUE(run(client.inProgressSmartDocumentUploadIDs()).empty());
    // Another identifier cancels nothing: both are still listed.
    run(client.cancelDownload(upload.id));
    run(client.cancelUpload(download.id));
    EXPECT_EQ(run(client.inProgressDownloadIDs()).size(), 1u);
    EXPECT_EQ(run(client.inProgressUploadIDs()).size(), 1u);
    run(client.cancelAllTasks());
}

TEST_F(TransferTasksTest, TransferRequestsNameAndProveTheDevice) {
    auto client = clientFor(silentPeer_);
    const auto download = testing::inProgressDownload();
    std::vector<DelegateEvent> events;
    auto subscription = client.delegate | sink([&](DelegateEvent event) { events.push_back(event); });
    ASSERT_GT(client.download(download), 0);
    // The request reaches the peer while the task runs; the listing above shows it started, the peer what it sent.
    std::vector<ReceivedRequest> requests;
    while ((requests = silentPeer_.requests()).empty()) std::this_thread::yield();
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/binary/api/user/" + device_.id.base64URLEncodedString() + "/downloads/" +
                                      download.attachmentID.base64URLEncodedString());
    EXPECT_EQ(requests[0].header("X-Velmora-Device-ID"), device_.id.base64URLEncodedString());
    const std::string nonce = requests[0].header("X-Velmora-Nonce");
    EXPECT_EQ(std::count(nonce.begin(), nonce.end(), '.'), 2);
    run(client.cancelAllTasks());
    EXPECT_TRUE(events.empty());
}

TEST_F(TransferTasksTest, AnUploadWhoseFileIsGoneThrowsTheMissingFileError) {
    auto client = clientFor(silentPeer_);
    const auto upload = testing::inProgressUpload("uploads/gone");
    try {
        client.upload(upload);
        FAIL() << "the upload started without its file";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), CocoaError::domain);
        EXPECT_EQ(error.code(), static_cast<std::int64_t>(CocoaError::Code::fileNoSuchFile));
    }
    EXPECT_TRUE(run(client.inProgressUploadIDs()).empty());
}

}  // namespace
}  // namespace quoril::HTTPClient
