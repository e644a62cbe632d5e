// An attachment's content from one device of an account to another through quoril-server on loopback. The first
// device's HTTP side effect sends the body the HTTP encoder made; the second pulls and applies its logs with the
// activity processor, whose download policy queues the file, and its running download process has the HTTP side
// effect fetch it and decodes it into the attachment's file.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Processes/DownloadProcess.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "EndToEnd/LoopbackClients.hpp"
#include "EndToEnd/LoopbackServerFixture.hpp"
#include "EndToEnd/LoopbackTransfers.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Server/BinaryTransfers.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

Data contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const std::filesystem::path& path, const Data& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DownloadBetweenDevices : public LoopbackServerFixture {
protected:
    // One device's installation: its files and database, its socket, the processor of what it pulls.
    struct Installation {
        std::filesystem::path folder;
        Models::CurrentUser user;
        std::shared_ptr<Database::Database> database;
        Authentication::Authentication authentication;
        std::shared_ptr<PhoenixClient::PhoenixClient> client;
        std::shared_ptr<ActivityProcessor> processor;
        FileSystem fileSystem{folder};
    };

    Installation install(const std::string& name, const Models::CurrentAccount& account,
                         const Models::CurrentDevice& device) {
        registerOnServer(device, &account);
        auto path = installation(name);
        auto database = Database::ApplicationDatabase::open(path, sharedStore);
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentUser(account, device);
        return Installation{path,
                            Models::CurrentUser::account(account, device),
                            database,
                            authentication,
                            connect(device),
                            loopbackProcessor(authentication, database, path, now)};
    }

    // The download side of one run of the application: its HTTP side effect and its download process, both
    // following their own sign-in. The process hands each download it starts to the side effect.
    struct Run {
        Authentication::Authentication authentication = Authentication::Authentication::temporary();
        std::shared_ptr<HTTPClient::HTTPSideEffect> sideEffect;
        std::shared_ptr<DownloadProcess> process;
    };

    Run launch(const Installation& device) {
        Run run;
        run.sideEffect = loopbackHTTPSideEffect(run.authentication, device.database, device.folder, server.port());
        std::weak_ptr<HTTPClient::HTTPSideEffect> weak = run.sideEffect;
        run.process =
            DownloadProcess::make({.database = device.database,
                                   .fileSystem = device.fileSystem,
                                   .focus = FocusClient::production(),
                                   .runningState = RunningState::production(device.database),
                                   .perform =
                                       [weak](UIAction action) {
                                           const auto* app = std::get_if<iOSAppAction>(&action);
                                           auto sideEffect = weak.lock();
                                           if (!app || !sideEffect || app->kind() != iOSAppAction::Kind::startDownload)
                                               return;
                                           sideEffect->receive({HTTPClient::HTTPSideEffect::InputAction::StartDownload{
                                               app->as<iOSAppAction::StartDownload>()->download}});
                                       },
                                   .application = ApplicationClient::ApplicationClient::alwaysActive(),
                                   .authentication = run.authentication,
                                   .delay = []() -> Task<void> { co_return; }});
        run.authentication.setCurrentUser(*device.user.account(), device.user.device());
        return run;
    }

    // The run ends as at quitting: signed out, its process stopped and its transfers cancelled.
    static void quit(Run& run) {
        run.authentication.removeCurrentUser();
        ASSERT_TRUE(quoril::testing::eventually(
            [&] { return run.process->state()->status().kind == ProcessState::StatusKind::waitingForUser; }));
        run.process.reset();
        run.sideEffect.reset();
    }

    LocalEnvironment::SecureStore sharedStore = LocalEnvironment::SecureStore::inMemory();
};

// The file equals the original, also when the first fetch brings damaged content: that decode leaves nothing
// behind, and the next run fetches again and writes a fresh file whole, whatever lay at the destination.
TEST_F(DownloadBetweenDevices, AFileOfOneDeviceIsFetchedAndDecodedIntoItsFileOnTheOther) {
    const Models::CurrentAccount account = newAccount("Ada");
    auto first = install("first", account, newDevice());
    auto second = install("second", account, newDevice());

    // The first device uploads 3 MB in 64 KiB chunks through its HTTP side effect.
    Data plaintext(3'000'000);
    randombytes_buf(plaintext.data(), plaintext.size());
    const auto made =
        prepareFileAttachmentUpload(first.user, *first.database, first.fileSystem, plaintext, 65536 + 17, "report.pdf");
    const auto& attachmentID = made.attachment.id;
    auto sender = loopbackHTTPSideEffect(first.authentication, first.database, first.folder, server.port());
    sender->receive({HTTPClient::HTTPSideEffect::InputAction::StartUpload{made.upload}});
    ASSERT_TRUE(quoril::testing::eventually([&] { return Database::UploadTable::getAll(*first.database).empty(); }))
        << "the upload was not acknowledged";
    ASSERT_TRUE(Database::InProgressUploadTable::getAll(*first.database).empty());

    // The second device pulls its account's log, then the new space's timeline: the completed file is queued.
    catchUp(second.processor, second.client, second.user);
    const auto timelineID = Database::TimelineTable::getIDForSpaceID(made.spaceID, *second.database);
    ASSERT_TRUE(timelineID);
    catchUp(second.processor, second.client, second.user, *timelineID);
    const auto received = Database::AttachmentTable::getForID(attachmentID, *second.database);
    ASSERT_TRUE(received && received->file);
    EXPECT_EQ(received->file->state, Models::AttachmentFile::State::complete);
    EXPECT_EQ(received->key, made.attachment.key);
    const auto queued = Database::AttachmentFileNeedingDownloadTable::getForID(attachmentID, *second.database);
    ASSERT_TRUE(queued);
    RunningState::production(second.database).setInitialSyncCompleted(true);

    // The server's copy of the second chunk is damaged for the first fetch.
    const auto chunk = Server::BinaryStore(folder.path() / "blobs").chunkPath(attachmentID.description(), 1);
    const Data stored = contentsOf(chunk);
    ASSERT_GT(stored.size(), 1000u);
    Data damaged = stored;
    damaged[damaged.size() / 2] ^= 0x01;
    write(chunk, damaged);

    const auto destination = second.fileSystem.urlForAttachment(attachmentID.base64URLEncodedString(),
                                                                made.item.id.base64URLEncodedString(), "report.pdf");
    const auto lowered = [&] {
        auto entry = Database::AttachmentFileNeedingDownloadTable::getForID(attachmentID, *second.database);
        return entry && entry->priority < queued->priority;
    };
    {
        auto run = launch(second);
        ASSERT_TRUE(quoril::testing::eventually(lowered)) << "the damaged content was not refused";
        quit(run);
    }
    auto download = Database::DownloadTable::getForFileAttachmentID(attachmentID, *second.database);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->relativePath, std::nullopt);
    const auto inProgress = second.fileSystem.urlForInProgressDownload("any").path().parent_path().parent_path();
    EXPECT_EQ(namesIn(inProgress), std::vector<std::string>{});
    // The decoder made the attachment's folder and left nothing in it.
    EXPECT_TRUE(std::filesystem::is_directory(destination.path().parent_path()));
    EXPECT_EQ(namesIn(destination.path().parent_path()), std::vector<std::string>{});
    EXPECT_EQ(Database::AttachmentTable::getForID(attachmentID, *second.database)->file->relativePath, std::nullopt);

    // The next run: the server's copy is whole again, and a leftover lies where the file goes.
    write(chunk, stored);
    std::filesystem::create_directories(destination.path().parent_path());
    write(destination.path(), Data(plaintext.begin(), plaintext.begin() + 65536));
    {
        auto run = launch(second);
        ASSERT_TRUE(quoril::testing::eventually([&] {
            return Database::AttachmentTable::getForID(attachmentID, *second.database)->file->relativePath.has_value();
        })) << "the file was not decoded";
        quit(run);
    }
    EXPECT_EQ(contentsOf(destination.path()), plaintext);
    EXPECT_EQ(namesIn(destination.path().parent_path()), std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(Database::AttachmentTable::getForID(attachmentID, *second.database)->file->relativePath,
              second.fileSystem.relativePath(destination));
    EXPECT_EQ(Database::DownloadTable::getForFileAttachmentID(attachmentID, *second.database), std::nullopt);
    EXPECT_EQ(Database::AttachmentFileNeedingDownloadTable::getForID(attachmentID, *second.database), std::nullopt);
    EXPECT_EQ(namesIn(inProgress), std::vector<std::string>{});
}

}  // namespace
}  // namespace quoril::ApplicationStore
