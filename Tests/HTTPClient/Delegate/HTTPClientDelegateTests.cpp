#include "HTTPClient/Delegate/HTTPClientDelegate.hpp"

#include "CombineExtensions/TestScheduler.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Net/URLError.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <zip.h>
#include <chrono>
#include <fstream>
#include <map>

namespace quoril::HTTPClient {
namespace {

using namespace std::chrono_literals;
using Event = DelegateEvent;

class Delegate : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("quoril-delegate-" + Identifier::random(8).base64URLEncodedString());
        std::filesystem::create_directories(root_);
        LocalEnvironment::LocalEnvironment environment;
        environment.bundleIdentifier = [] { return std::string("app.test.bundle"); };
        environment.fileSystem = [root = root_] { return FileSystem(root); };
        delegate_ = HTTPClientDelegate::make(environment, HTTPClientSubject::make(), scheduler_);
        token_ = delegate_->subject().publisher() | sink([this](Event event) { events_.push_back(event); });
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static SessionTask task(std::int64_t id, std::string description, TaskDescription::TaskKind kind, long status) {
        Net::Response response;
        response.statusCode = status;
        response.headers = {{"x-velmora-error-code", "7"}};
        return {"session", id, std::move(description), kind, response};
    }
    SessionTask upload(std::int64_t id, long status = 200) const {
        return task(id, "upload:" + id_.base64URLEncodedString(), TaskDescription::TaskKind::upload, status);
    }
    SessionTask download(std::int64_t id, long status = 200) const {
        return task(id, "download:" + id_.base64URLEncodedString(), TaskDescription::TaskKind::download, status);
    }
    static Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

    const Identifier id_ = Identifier::fromBase64URLEncoded("aW4tcHJvZ3Jlc3M");
    std::filesystem::path root_;
    std::shared_ptr<CombineExtensions::TestScheduler> scheduler_ =
        CombineExtensions::TestScheduler::dispatchQueueTest();
    std::shared_ptr<HTTPClientDelegate> delegate_;
    std::vector<Event> events_;
    AnyCancellable token_;
};

TEST_F(Delegate, AnUploadFinishesOnExactlyTheAcknowledgementAndFailsOnAnyOtherSuccessBody) {
    struct Row {
        std::vector<std::string> chunks;
        bool acknowledged;
    };
    const Row rows[] = {
        {{"{}"}, true}, {{"{", "}"}, true}, {{"{}\n"}, false}, {{"{ }"}, false}, {{}, false},
    };
    std::int64_t taskID = 1;
    for (const auto& row : rows) {
        events_.clear();
        const SessionTask task = upload(++taskID);
        for (const auto& chunk : row.chunks) delegate_->didReceiveData(task, bytes(chunk));
        delegate_->didComplete(task, nullptr);
        const Event expected =
            row.acknowledged ? Event{Event::DidFinishUpload{id_}}
                             : Event{Event::DidFailUpload{
                                   id_, HTTPClientError(HTTPClientError::Case::invalidResponseData), std::nullopt}};
        EXPECT_EQ(events_, std::vector<Event>{expected}) << row.chunks.size();
        EXPECT_EQ(delegate_->receivedText(task), "");
    }
}

TEST_F(Delegate, AFailedUploadCarriesTheServersErrorBody) {
    struct Row {
        std::optional<std::string> body;
        std::optional<HTTPErrorResponse> response;
    };
    const Row rows[] = {
        {R"({"code":3,"name":"gone","message":"space is gone"})", VelmoraHTTPErrorResponse{3, "gone", "space is gone"}},
        {"plain text", VelmoraHTTPErrorResponse{0, "plain text", "plain text"}},
        {std::string("\xff\xfe"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    std::int64_t taskID = 100;
    for (const auto& row : rows) {
        events_.clear();
        const SessionTask task = upload(++taskID, 410);
        if (row.body) delegate_->didReceiveData(task, bytes(*row.body));
        delegate_->didComplete(task, nullptr);
        ASSERT_EQ(events_.size(), 1u);
        const auto* failed = events_[0].as<Event::DidFailUpload>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->errorResponse, row.response);
        EXPECT_EQ(failed->error.errorCase(), HTTPClientError::Case::sessionTaskFailed);
        EXPECT_EQ(failed->error.platformError()->domain, "HTTPClient.HTTPClientError");
    }
}

TEST_F(Delegate, CompletionStatusesChooseSuccessOrTheClassifiedFailure) {
    LogCapture log;
    struct Row {
        long status;
        std::exception_ptr transportError;
        std::optional<std::int64_t> failedWith;  // the HTTP status the failure names, 0 for unknown
        std::string statusField;
    };
    const Row rows[] = {
        {200, nullptr, std::nullopt, ""},
        {299, nullptr, std::nullopt, ""},
        {300, nullptr, 0, "statusCode=0"},
        {404, nullptr, 404, "statusCode=404"},
        {200, std::make_exception_ptr(Net::URLError::make(Net::URLError::Code::timedOut)), -1001, "statusCode=0"},
    };
    std::int64_t taskID = 200;
    for (const auto& row : rows) {
        events_.clear();
        const SessionTask task = download(++taskID, row.status);
        delegate_->didComplete(task, row.transportError);
        if (!row.failedWith) {
            EXPECT_TRUE(events_.empty()) << row.status;
            continue;
        }
        ASSERT_EQ(events_.size(), 1u) << row.status;
        const auto* failed = events_[0].as<Event::DidFailDownload>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->error.errorCase(), HTTPClientError::Case::sessionTaskFailed);
        const PlatformError& platform = *failed->error.platformError();
        if (row.transportError)
            EXPECT_EQ(platform.code, -1001);
        else
            EXPECT_EQ(platform.code, static_cast<std::int64_t>(HTTPClientError::Case::httpError));
        bool logged = false;
        for (const auto& record : log.records())
            logged |= record.level == LogLevel::error && record.message.find("download error") != std::string::npos &&
                      record.message.find(row.statusField) != std::string::npos &&
                      record.message.find("taskID=" + std::to_string(taskID)) != std::string::npos;
        EXPECT_TRUE(logged) << row.status;
    }
}

TEST_F(Delegate, ACancelledTaskEndsSilently) {
    LogCapture log;
    delegate_->didReceiveData(upload(7, 500), bytes("partial"));
    delegate_->didComplete(upload(7, 500),
                           std::make_exception_ptr(Net::URLError::make(Net::URLError::Code::cancelled)));
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(log.contains("upload error"));
}

TEST_F(Delegate, ReceivedBytesNeverReachTheLog) {
    LogCapture log;
    Logger::setDebugLogging(true);
    const std::string secret = "the user's private answer";
    const SessionTask smart = task(9, "smart-document-upload:" + id_.base64URLEncodedString() + "\nprovider:claude",
                                   TaskDescription::TaskKind::upload, 500);
    delegate_->didReceiveData(smart, bytes(secret));
    delegate_->didComplete(smart, nullptr);
    delegate_->didReceiveData(upload(10, 500), bytes(secret));
    delegate_->didComplete(upload(10, 500), nullptr);
    Logger::setDebugLogging(false);
    ASSERT_FALSE(log.records().empty());
    for (const auto& record : log.records())
        EXPECT_EQ(record.message.find("private answer"), std::string::npos) << record.message;
    EXPECT_TRUE(log.contains("bytes=25"));
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_TRUE(events_[0].as<Event::DidFailSmartDocumentUpload>());
}

TEST_F(Delegate, DataOnADownloadFailsItWithTheRepairedText) {
    delegate_->didReceiveData(download(11), bytes("oops \xff"));
    ASSERT_EQ(events_.size(), 1u);
    const auto* failed = events_[0].as<Event::DidFailDownload>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.errorCase(), HTTPClientError::Case::sessionTaskFailed);
    EXPECT_EQ(failed->receivedText, std::nullopt);
}

TEST_F(Delegate, AFinishedDownloadIsMovedIntoItsInProgressFolder) {
    const auto location = root_ / "tmp-download";
    std::ofstream(location) << "content";
    delegate_->didFinishDownloading(download(12), location);
    ASSERT_EQ(events_.size(), 1u);
    const auto* finished = events_[0].as<Event::DidFinishDownload>();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->location, FileSystem(root_).urlForInProgressDownload(id_.base64URLEncodedString()).path());
    EXPECT_TRUE(std::filesystem::exists(finished->location));
    EXPECT_FALSE(std::filesystem::exists(location));

    events_.clear();
    delegate_->didFinishDownloading(download(13, 500), location);
    EXPECT_TRUE(events_.empty());
    delegate_->didFinishDownloading(download(14), root_ / "missing");
    ASSERT_EQ(events_.size(), 1u);
    ASSERT_TRUE(events_[0].as<Event::DidFailDownload>());
    EXPECT_EQ(events_[0].as<Event::DidFailDownload>()->error.errorCase(), HTTPClientError::Case::copyingFailed);

    events_.clear();
    LogCapture log;
    const SessionTask unreadable = task(15, "download:not base64!", TaskDescription::TaskKind::download, 200);
    delegate_->didWriteData(unreadable, 1, 1, 2);
    delegate_->didFinishDownloading(unreadable, location);
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(log.contains("downloaded invalid data"));
    EXPECT_TRUE(log.contains("finish invalid download"));
}

TEST_F(Delegate, ProgressOfDownloadsAndUploadsIsCoalescedAndModelProgressIsNot) {
    delegate_->didSendBodyData(upload(20), 10, 10, 100);
    delegate_->didSendBodyData(upload(20), 10, 20, 100);
    delegate_->didWriteData(task(21, "model-download:m", TaskDescription::TaskKind::download, 200), 5, 5, 50);
    delegate_->didSendBodyData(task(22, "smart-document-upload:" + id_.base64URLEncodedString() + "\nprovider:claude",
                                    TaskDescription::TaskKind::upload, 200),
                               5, 5, 50);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].as<Event::DidDownloadModelBytes>());
    scheduler_->advance(1s);
    EXPECT_EQ(events_.back(), (Event{Event::DidUploadBytes{id_, 20, 100}}));
}

TEST_F(Delegate, AFinishedModelArchiveIsUnpackedOrReportedAsACopyingFailure) {
    const auto writeArchive = [](const std::filesystem::path& path, const std::map<std::string, std::string>& entries) {
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, content] : entries) {
            zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
            zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_EQ(zip_close(zip), 0);
    };
    const auto model = Models::LocalModel::fromRawValue("tiny-model");
    const SessionTask modelTask = task(30, "model-download:tiny-model", TaskDescription::TaskKind::download, 200);

    const auto good = root_ / "good.zip";
    writeArchive(good, {{"tiny-model/weights.bin", "weights"}});
    delegate_->didFinishDownloading(modelTask, good);
    ASSERT_EQ(events_, std::vector<Event>{{Event::DidFinishModelDownload{model}}});
    EXPECT_TRUE(std::filesystem::exists(FileSystem(root_).directoryForLocalLLM("tiny-model").path() / "weights.bin"));

    events_.clear();
    const auto wrong = root_ / "wrong.zip";
    writeArchive(wrong, {{"other-model/weights.bin", "weights"}});
    delegate_->didFinishDownloading(task(31, "model-download:tiny-model", TaskDescription::TaskKind::download, 200),
                                    wrong);
    ASSERT_EQ(events_.size(), 1u);
    const auto* failed = events_[0].as<Event::DidFailModelDownload>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.errorCase(), HTTPClientError::Case::copyingFailed);
    EXPECT_EQ(failed->error.platformError()->domain, "NSURLErrorDomain");
    EXPECT_EQ(failed->error.platformError()->code, -1100);
}

TEST_F(Delegate, BackgroundEventsEndIsReported) {
    delegate_->didFinishEventsForBackgroundSession("background");
    EXPECT_EQ(events_, std::vector<Event>{{Event::DidFinishEventsForBackgroundSession{}}});
}

}  // namespace
}  // namespace quoril::HTTPClient
