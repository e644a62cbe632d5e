// The on-device model commands against a scripted device channel on loopback, a real file system and an HTTP
// client that records what it was asked.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/LocalModelCommands.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Platform/Net/URLError.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Local = Models::LocalFamily::Case;

Models::CurrentDevice makeDevice() {
    return Models::CurrentDevice{Identifier::random(16),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

// The underlying error of the one failure performed, as its case name.
std::string failureCase(const Testing::RecordedActions& actions) {
    const auto failed = actions.all<iOSAppAction::DidFailToDownloadLocalModel>();
    if (failed.size() != 1) return "failures: " + std::to_string(failed.size());
    // "DownloadLocalLLMError 1 insufficientDiskSpace": the case's name is the last word.
    const std::string text = Testing::underlying(failed.front().error);
    return text.substr(text.rfind(' ') + 1);
}

class LocalModelDownload : public ::testing::Test {
protected:
    LocalModelDownload() {
        settings.websocketURL = [url = peer.url()] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return std::string("secret"); };
        authentication.setCurrentDevice(device);
        MainLoop::runUntilComplete(signInAndConnect(socket, device, settings));
        httpClient.cancelModelDownload = [this](Models::LocalModel model) -> Task<void> {
            // Whether the model's directory was still there when its download was cancelled.
            const bool present = std::filesystem::exists(modelDirectory(model));
            record("cancel:" + std::string(model.rawValue()) + (present ? ":present" : ":absent"));
            co_return;
        };
        httpClient.downloadModelAtURL = [this](Models::LocalModel model, URL url) -> Task<std::int64_t> {
            record("download:" + std::string(model.rawValue()) + ":" + url.absoluteString());
            co_return 1;
        };
    }
    ~LocalModelDownload() override { MainLoop::runUntilComplete(socket->signOut()); }

    std::filesystem::path modelDirectory(const Models::LocalModel& model) {
        return fileSystem.directoryForLocalLLM(model.rawValue()).path();
    }
    // An earlier, partial copy of the model.
    void leavePartialCopy(const Models::LocalModel& model) {
        std::filesystem::create_directories(modelDirectory(model));
        std::ofstream(modelDirectory(model) / "part") << "partial";
    }
    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    void replyWith(const std::string& response) {
        peer.setReply("devices:" + device.id.base64URLEncodedString(), "get_ai_model_download_url", "ok", response);
    }
    void download(Models::LocalModel model, std::int64_t available, bool allowsPlainHTTP = false) {
        LocalModelDownloadOptions options;
        options.allowsPlainHTTP = allowsPlainHTTP;
        options.availableBytes = [available] { return available; };
        MainLoop::runUntilComplete(Command::downloadLocalLLM(model, authentication, fileSystem, socket, httpClient,
                                                             actions.perform(), options));
    }

    quoril::testing::WebSocketPeer peer;
    quoril::testing::TemporaryDirectory folder;
    FileSystem fileSystem{folder.path()};
    Models::CurrentDevice device = makeDevice();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    HTTPClient::HTTPClient httpClient = HTTPClient::HTTPClient::noop();
    Testing::RecordedActions actions;
    std::mutex mutex;
    std::vector<std::string> calls;
};

TEST(LocalModelFreeSpace, EachModelNeedsItsOwnRoom) {
    const std::vector<std::pair<Local, std::int64_t>> table{
        {Local::devstral2_24B, 28241952992},       {Local::foundationModel, 0},
        {Local::gemma3_1B, 1543726042},            {Local::gemma3_4B, 6069371736},
        {Local::gemma3_12B, 16136054678},          {Local::gemma4_12B, 13546745696},
        {Local::gptOSS, 44513061030},              {Local::lfm2_8B_A1B, 10437682120},
        {Local::ministral_14B, 23687789544},       {Local::nemotron3Nano_30B, 35585370496},
        {Local::qwen3__1_7B, 1968031374},          {Local::qwen3_4B, 4557944366},
        {Local::qwen3_8B, 9247569942},             {Local::qwen3VL_2B_Instruct, 3596047548},
        {Local::qwen3VL_2B_Thinking, 3596047180},  {Local::qwen3VL_4B_Instruct, 6219464142},
        {Local::qwen3VL_4B_Thinking, 6219464250},  {Local::qwen3_5__2B, 4438802434},
        {Local::qwen3_5__4B, 6122265840},          {Local::qwen3_5__9B, 11954146606},
        {Local::qwen3_5__27B, 32162988722},        {Local::qwen3_5MoE_35B, 40837249090}};
    for (const auto& [model, bytes] : table) EXPECT_EQ(requiredFreeBytes(Models::LocalModel(model)), bytes);
    EXPECT_EQ(requiredFreeBytes(Models::LocalModel::unsupported("future-model")), 0);
}

TEST_F(LocalModelDownload, FreeSpaceMustExceedWhatTheModelNeeds) {
    const Models::LocalModel model(Local::gemma3_1B);
    ASSERT_EQ(requiredFreeBytes(model), 1543726042);
    replyWith(R"({"url": "https://models.example/gemma.zip"})");
    struct Row {
        const char* name;
        Models::LocalModel model;
        std::int64_t available;
        bool starts;
    };
    for (const auto& row : {Row{"exactly the need", model, 1543726042, false},
                            Row{"one byte more", model, 1543726043, true},
                            Row{"unreadable space reads 0", Models::LocalModel(Local::foundationModel), 0, false},
                            Row{"no need, one byte free", Models::LocalModel(Local::foundationModel), 1, true},
                            Row{"unsupported name, one byte free", Models::LocalModel::unsupported("future-model"), 1,
                                true}}) {
        SCOPED_TRACE(row.name);
        actions = Testing::RecordedActions();
        leavePartialCopy(row.model);
        download(row.model, row.available);
        EXPECT_FALSE(std::filesystem::exists(modelDirectory(row.model)));
        if (row.starts) {
            EXPECT_EQ(actions.names(), std::vector<std::string>{"didStartDownloadingLocalModel"});
            const auto recorded = takeCalls();
            ASSERT_EQ(recorded.size(), 2u);
            EXPECT_EQ(recorded.back(),
                      "download:" + std::string(row.model.rawValue()) + ":https://models.example/gemma.zip");
        } else {
            // Refused before it started: no start, and the failure names the lack of space.
            EXPECT_EQ(actions.names(), std::vector<std::string>{"didFailToDownloadLocalModel"});
            EXPECT_EQ(failureCase(actions), "insufficientDiskSpace");
            takeCalls();
        }
    }
}

TEST_F(LocalModelDownload, OnlyAWebAddressOfTheAllowedSchemesIsDownloaded) {
    const Models::LocalModel model(Local::qwen3_4B);
    struct Row {
        const char* response;
        bool allowsPlainHTTP;
        bool downloads;
    };
    for (const auto& row : {
             Row{R"({"url": "https://models.example/q.zip"})", false, true},
             Row{R"({"url": "HTTPS://models.example/q.zip"})", false, true},
             Row{R"({"url": "http://127.0.0.1:4000/models/q.zip"})", true, true},
             Row{R"({"url": "http://models.example/q.zip"})", false, false},
             Row{R"({"url": "file:///etc/passwd"})", true, false},
             Row{R"({"url": "ftp://models.example/q.zip"})", true, false},
             Row{R"({"url": "https:///no-host.zip"})", false, false},
             Row{R"({"url": "not a url"})", false, false},
             Row{R"({"url": ""})", false, false},
             Row{R"({"url": 42})", false, false},
             Row{R"({})", false, false},
         }) {
        SCOPED_TRACE(row.response);
        actions = Testing::RecordedActions();
        replyWith(row.response);
        download(model, std::numeric_limits<std::int64_t>::max(), row.allowsPlainHTTP);
        const auto recorded = takeCalls();
        if (row.downloads) {
            EXPECT_EQ(actions.names(), std::vector<std::string>{"didStartDownloadingLocalModel"});
            ASSERT_EQ(recorded.size(), 2u);
            EXPECT_TRUE(recorded.back().starts_with("download:"));
        } else {
            EXPECT_EQ(actions.names(),
                      (std::vector<std::string>{"didStartDownloadingLocalModel", "didFailToDownloadLocalModel"}));
            EXPECT_EQ(failureCase(actions), "invalidResponse");
            // The failure cancels the model's download again; nothing is downloaded.
            const std::string cancel = "cancel:" + std::string(model.rawValue()) + ":absent";
            EXPECT_EQ(recorded, (std::vector<std::string>{cancel, cancel}));
        }
    }
}

// A download of the model may still be running in the HTTP client: it is cancelled before its directory is
// removed, on every start.
TEST_F(LocalModelDownload, ARunningDownloadIsCancelledBeforeItsDirectoryIsRemoved) {
    const Models::LocalModel model(Local::qwen3_8B);
    replyWith(R"({"url": "https://models.example/q8.zip"})");
    const std::string name(model.rawValue());
    for (int attempt = 0; attempt < 2; ++attempt) {
        leavePartialCopy(model);
        download(model, std::numeric_limits<std::int64_t>::max());
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"cancel:" + name + ":present",
                                                         "download:" + name + ":https://models.example/q8.zip"}));
    }
    EXPECT_EQ(actions.names(),
              (std::vector<std::string>{"didStartDownloadingLocalModel", "didStartDownloadingLocalModel"}));
}

TEST_F(LocalModelDownload, ARefusedRequestFailsTheDownload) {
    peer.setReply("devices:" + device.id.base64URLEncodedString(), "get_ai_model_download_url", "error",
                  R"({"code": 404})");
    download(Models::LocalModel(Local::qwen3_4B), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(actions.names(),
              (std::vector<std::string>{"didStartDownloadingLocalModel", "didFailToDownloadLocalModel"}));
    const auto failed = actions.all<iOSAppAction::DidFailToDownloadLocalModel>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(Testing::describe(failed.front().error), "CommandError(download_local_llm_error_description)");
}

TEST_F(LocalModelDownload, CancellingWhileWaitingForTheAddressShowsNothing) {
    peer.ignoreEvent("get_ai_model_download_url");
    LogCapture logs;
    const Models::LocalModel model(Local::qwen3_4B);
    auto handle = startTask(Command::downloadLocalLLM, model, authentication, fileSystem, socket, httpClient,
                            actions.perform(), LocalModelDownloadOptions{false, [] { return std::int64_t(1) << 50; }});
    ASSERT_TRUE(peer.waitFor([&] {
        for (const auto& frame : peer.frames())
            if (frame.find("get_ai_model_download_url") != std::string::npos) return true;
        return false;
    }));
    handle.cancel();
    Testing::finish(handle);
    EXPECT_EQ(actions.names(), std::vector<std::string>{"didStartDownloadingLocalModel"});
    EXPECT_TRUE(logs.contains("download local LLM name=Qwen3-4B-4bit error=cancel"));
    const auto recorded = takeCalls();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(recorded.back().starts_with("cancel:Qwen3-4B-4bit"));
}

TEST_F(LocalModelDownload, NothingHappensWhileSignedOut) {
    authentication.removeCurrentUser();
    download(Models::LocalModel(Local::qwen3_4B), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(actions.names().empty());
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(LocalModelDownload, DeletingWaitsForTheCancellationThenRemovesTheDirectory) {
    const Models::LocalModel model(Local::gemma3_4B);
    leavePartialCopy(model);
    ExposeThisMacWorkflow::Environment environment{
        fileSystem, HTTPClient::LMStudioClient::noop(), HTTPClient::OllamaClient::noop(),
        [] { return std::optional<std::vector<std::string>>(); },
        [] { return Date(std::chrono::seconds(1'800'000'000)); }};
    std::filesystem::create_directories(folder.path() / "db");
    auto database = Database::ApplicationDatabase::open(folder.path() / "db", LocalEnvironment::SecureStore::inMemory());
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second time nothing is there: still a success.
        MainLoop::runUntilComplete(
            Command::deleteLocalLLM(model, authentication, database, httpClient, environment, actions.perform()));
        EXPECT_EQ(takeCalls(), std::vector<std::string>{"cancel:" + std::string(model.rawValue()) +
                                                        (attempt == 0 ? ":present" : ":absent")});
        EXPECT_FALSE(std::filesystem::exists(modelDirectory(model)));
    }
    EXPECT_TRUE(actions.names().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
