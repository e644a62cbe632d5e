// An attachment's content through quoril-server on loopback: the upload body from the HTTP encoder is sent with
// PUT /binary, fetched back, and decoded by the download process of another installation's database.
#include "ApplicationStore/Processes/DownloadAttachmentPolicy.hpp"
#include "ApplicationStore/Processes/DownloadProcess.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/Symmetric.hpp"
#include "HTTPClient/Requests/BinaryTransferRequests.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "HTTPClient/Transfers/UploadContentSupport.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/ServerTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace quoril::ApplicationStore {
namespace {

using Models::Testing::dateAt;

Data contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DownloadThroughServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto challenge = registry.registerDevice(device.registerBody());
        ASSERT_EQ(challenge.status, 201u);
        ASSERT_EQ(registry
                      .answerChallenge(device.answerBody(*challenge.body.stringValue("id"),
                                                         *challenge.body.stringValue("encrypted_data")))
                      .status,
                  201u);
        Server::HTTPServer::Options options;
        options.binaryDirectory = directory.path() / "blobs";
        server = std::make_unique<Server::HTTPServer>(options, registry);
        server->start();
    }

    URL baseURL() const { return *URL::fromString("http://127.0.0.1:" + std::to_string(server->port()) + "/"); }

    // The status, and the body file when asked for one.
    std::pair<long, std::optional<std::filesystem::path>> perform(Net::Request request, bool toFile) {
        struct Outcome {
            long status = 0;
            std::optional<std::filesystem::path> file;
        };
        std::promise<Outcome> done;
        auto outcome = std::make_shared<Outcome>();
        Net::TaskCallbacks callbacks;
        callbacks.didFinishDownloading = [this, outcome](const std::filesystem::path& path) {
            outcome->file = directory.path() / ("fetched-" + std::to_string(fetches++));
            std::filesystem::rename(path, *outcome->file);
        };
        callbacks.didComplete = [outcome, &done](const Net::Completion& completion) {
            if (completion.response) outcome->status = completion.response->statusCode;
            done.set_value(*outcome);
        };
        Net::TaskOptions options;
        if (toFile) options.downloadDirectory = directory.path() / "incoming";
        auto id = engine->makeTask(std::move(request), options, makeSerialQueue("tests.download-through-server"),
                                   callbacks);
        engine->resume(id);
        auto result = done.get_future().get();
        return {result.status, result.file};
    }

    std::int64_t count(const std::string& table) {
        return database->read("SELECT COUNT(*) AS n FROM " + table + ";").front().at("n").int64Value().value_or(-1);
    }
    Models::Item item() {
        Models::Item made{.id = Identifier::random(16),
                          .createdByDeviceID = Identifier::fromBase64URLEncoded(device.id),
                          .createdByAccountID = std::nullopt,
                          .generation = 0,
                          .key = Encryption::Symmetric::makeKey(),
                          .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                          .localCreatedAt = dateAt(1),
                          .createdAt = std::nullopt,
                          .updatedAt = std::nullopt,
                          .compareBase = std::nullopt,
                          .uiVersion = 1};
        Database::ItemTable::insert(made, *database);
        return made;
    }

    quoril::testing::TemporaryDirectory directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(directory.path(), store);
    quoril::testing::TemporaryDirectory serverFolder;
    Server::SQLiteServerStorage storage{(serverFolder.path() / "server.db").string()};
    Server::DeviceRegistry registry{storage, {"s3cret", 300, 600, {}}};
    Server::testing::TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};
    std::unique_ptr<Server::HTTPServer> server;
    std::shared_ptr<Net::HTTPEngine> engine = Net::HTTPEngine::make();
    FileSystem fileSystem{directory.path() / "container"};
    int fetches = 0;
};

// The file equals the original, also when the first decode fails part-way and the fetch is retried.
TEST_F(DownloadThroughServer, AnUploadedFileIsFetchedAndDecodedExactlyOnceIntoItsFile) {
    // The sending side: 3 MB in 64 KiB chunks, encrypted and framed by the HTTP encoder.
    Data plaintext(3'000'000);
    randombytes_buf(plaintext.data(), plaintext.size());
    auto encrypter = Encryption::AsyncStreamEncrypter::make(plaintext, 65536 + 17);
    auto owner = item();
    const auto attachmentID = Identifier::random(16);
    Models::RemoteAttachmentFile remoteFile{attachmentID, "application/pdf", static_cast<std::int64_t>(plaintext.size()),
                                            "incomplete", encrypter->chunkCount(), encrypter->maxChunkSize(),
                                            encrypter->header(), dateAt(3)};
    auto content = HTTPClient::testing::uploadContent(remoteFile, Identifier::fromBase64URLEncoded(device.id), attachmentID);
    auto frames = HTTPClient::UploadEncoder::encodedFileAttachment(encrypter, content);
    const auto body = directory.path() / "upload.body";
    {
        std::ofstream out(body, std::ios::binary);
        while (auto frame = MainLoop::runUntilComplete(frames->next()))
            out.write(reinterpret_cast<const char*>(frame->data()), static_cast<std::streamsize>(frame->size()));
    }
    const auto nonce = [this] { return HTTPClient::makeConnectNonce(device.signingPrivate); };
    ASSERT_EQ(perform(HTTPClient::BinaryTransferRequests::upload(baseURL(), Identifier::fromBase64URLEncoded(device.id),
                                                                 body, nonce()),
                      false)
                  .first,
              200);

    // The receiving installation: the attachment as sync stores it, queued by the policy.
    auto attachment = Models::Testing::sampleAttachment();
    attachment.id = attachmentID;
    attachment.itemID = owner.id;
    attachment.key = encrypter->key();
    attachment.file = Models::Testing::attachmentFile(UTTypeExtensions::UTType("com.adobe.pdf"), std::nullopt);
    attachment.file->id = attachmentID;
    attachment.file->header = encrypter->header();
    attachment.file->maxChunkSize = encrypter->maxChunkSize();
    attachment.file->chunkCount = encrypter->chunkCount();
    attachment.file->size = static_cast<std::int64_t>(plaintext.size());
    Database::AttachmentTable::insert(attachment, *database);
    const DownloadAttachmentPolicy policy{[] { return true; }, std::chrono::seconds(604'800), [] { return Date{}; }};
    auto entry = policy.download(attachment, 5'242'880);
    ASSERT_TRUE(entry);
    Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite(*entry, *database);

    auto process = DownloadProcess::make({.database = database,
                                          .fileSystem = fileSystem,
                                          .focus = FocusClient::production(),
                                          .runningState = RunningState::noop(),
                                          .perform = [](UIAction) {},
                                          .application = ApplicationClient::ApplicationClient::alwaysActive(),
                                          .authentication = Authentication::Authentication::temporary(),
                                          .delay = []() -> Task<void> { co_return; }});
    process->schedule({attachment});
    auto download = Database::DownloadTable::getForFileAttachmentID(attachment.id, *database);
    ASSERT_TRUE(download);

    // What the HTTP side effect does for a started download: fetch into the in-progress place, record it.
    const auto fetch = [&](bool damaged) {
        auto [status, file] = perform(HTTPClient::BinaryTransferRequests::download(
                                          baseURL(), Identifier::fromBase64URLEncoded(device.id), attachment.id, nonce()),
                                      true);
        ASSERT_EQ(status, 200);
        ASSERT_TRUE(file);
        if (damaged) {
            auto bytes = contentsOf(*file);
            bytes[bytes.size() / 2] ^= 0x01;
            std::ofstream(*file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const auto id = download->id.base64URLEncodedString();
        fileSystem.createDirectoryForInProgressDownload(id);
        const auto destination = fileSystem.urlForInProgressDownload(id);
        std::filesystem::rename(*file, destination.path());
        download->relativePath = fileSystem.relativePath(destination);
        Database::DownloadTable::updateRelativePath(download->relativePath, download->id, *database);
    };

    fetch(true);
    MainLoop::runUntilComplete(process->decode(*download));
    const auto target = fileSystem.urlForAttachment(attachment.id.base64URLEncodedString(),
                                                    owner.id.base64URLEncodedString(), "a");
    EXPECT_FALSE(std::filesystem::exists(target.path()));
    EXPECT_EQ(Database::AttachmentFileNeedingDownloadTable::getForID(attachment.id, *database)->priority, entry->priority - 1);

    fetch(false);
    MainLoop::runUntilComplete(process->decode(*download));
    EXPECT_EQ(contentsOf(target.path()), plaintext);
    EXPECT_EQ(count("downloads"), 0);
    EXPECT_EQ(Database::AttachmentTable::getForID(attachment.id, *database)->file->relativePath,
              fileSystem.relativePath(target));
}

}  // namespace
}  // namespace quoril::ApplicationStore
