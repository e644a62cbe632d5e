#include "ApplicationStore/Processes/DownloadProcess.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Encryption/Symmetric.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::Attachment;

constexpr std::int64_t sliceSize = 1000;
constexpr std::int64_t maxChunkSize = sliceSize + crypto_secretstream_xchacha20poly1305_ABYTES;

void putU32(Data& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Content encrypted with libsodium's secret stream directly, laid out as the server stores a download: per
// chunk 0x2A, the index (u32, least significant first), "message" or "final  ", the length (u32), the cipher.
struct EncryptedContent {
    Data key = Data(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    Data header = Data(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    Data plaintext;
    Data file;
    std::int64_t chunkCount = 0;

    explicit EncryptedContent(std::size_t size) {
        plaintext.resize(size);
        randombytes_buf(plaintext.data(), plaintext.size());
        crypto_secretstream_xchacha20poly1305_keygen(key.data());
        crypto_secretstream_xchacha20poly1305_state state;
        crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.data());
        for (std::size_t offset = 0; offset < size; offset += sliceSize) {
            const std::size_t length = std::min<std::size_t>(sliceSize, size - offset);
            const bool last = offset + length >= size;
            Data cipher(length + crypto_secretstream_xchacha20poly1305_ABYTES);
            crypto_secretstream_xchacha20poly1305_push(
                &state, cipher.data(), nullptr, plaintext.data() + offset, length, nullptr, 0,
                last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
            file.push_back(0x2A);
            putU32(file, static_cast<std::uint32_t>(chunkCount));
            const std::string_view tag = last ? "final  " : "message";
            file.insert(file.end(), tag.begin(), tag.end());
            putU32(file, static_cast<std::uint32_t>(cipher.size()));
            file.insert(file.end(), cipher.begin(), cipher.end());
            ++chunkCount;
        }
    }
    // The same file with one byte of the given chunk's cipher changed.
    Data withDamagedChunk(std::int64_t index) const {
        Data damaged = file;
        const std::size_t record = 1 + 4 + 7 + 4 + static_cast<std::size_t>(maxChunkSize);
        damaged[static_cast<std::size_t>(index) * record + 16 + 3] ^= 0x01;
        return damaged;
    }
};

Data contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const std::filesystem::path& path, const Data& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

class DownloadProcessTest : public WorkflowFixture {
public:
    FileSystem fileSystem{directory.path() / "container"};
    const Date created{std::chrono::seconds(1'700'000'000)};
    std::shared_ptr<std::pair<std::mutex, std::vector<Models::Download>>> started =
        std::make_shared<std::pair<std::mutex, std::vector<Models::Download>>>();

    DownloadProcess::Dependencies dependencies() {
        return {.database = database,
                .fileSystem = fileSystem,
                .focus = FocusClient::production(),
                .runningState = RunningState::production(database),
                .perform =
                    [started = started](UIAction action) {
                        const auto* app = std::get_if<iOSAppAction>(&action);
                        if (!app || app->kind() != iOSAppAction::Kind::startDownload) return;
                        std::lock_guard lock(started->first);
                        started->second.push_back(app->as<iOSAppAction::StartDownload>()->download);
                    },
                .application = ApplicationClient::ApplicationClient::alwaysActive(),
                .authentication = Authentication::Authentication::temporary(),
                .delay = []() -> Task<void> { co_return; }};
    }
    std::vector<Models::Download> startedDownloads() {
        std::lock_guard lock(started->first);
        return started->second;
    }

    // A file attachment of a new item whose content is the given one, not yet on this device.
    Attachment attachment(const EncryptedContent& content, std::optional<Identifier> parentID = std::nullopt,
                          Models::AttachmentMetadata::AttachmentType::Case type =
                              Models::AttachmentMetadata::AttachmentType::Case::file,
                          Models::AttachmentEncryptedMetadata encrypted =
                              Models::AttachmentEncryptedMetadata::file("report.pdf")) {
        auto owner = item();
        Attachment made = Models::Testing::sampleAttachment(type, std::move(encrypted));
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.createdByDeviceID = device().id;
        made.parentID = parentID;
        made.generation = 1;
        made.key = content.key;
        made.createdAt = created;
        made.updatedAt = created;
        made.file = Models::AttachmentFile{made.id,
                                           UTTypeExtensions::UTType("com.adobe.pdf"),
                                           static_cast<std::int64_t>(content.plaintext.size()),
                                           Models::AttachmentFile::State::complete,
                                           content.header,
                                           maxChunkSize,
                                           content.chunkCount,
                                           std::nullopt,
                                           created};
        Database::AttachmentTable::insert(made, *database);
        return made;
    }
    // What the HTTP side effect leaves once it has fetched a download: the encrypted file and its path.
    Models::Download fetched(const Attachment& attachment, const Data& file, std::int64_t priority = 1) {
        Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite({attachment.id, priority, created}, *database);
        auto download = Database::DownloadTable::getForFileAttachmentID(attachment.id, *database);
        if (!download) {
            download = Models::Download{Identifier::random(16), attachment.id, attachment.itemID, std::nullopt, created};
            Database::DownloadTable::insert(*download, *database);
        }
        return fetchedAgain(*download, file);
    }
    Models::Download fetchedAgain(Models::Download download, const Data& file) {
        fileSystem.createDirectoryForInProgressDownload(download.id.base64URLEncodedString());
        const auto source = fileSystem.urlForInProgressDownload(download.id.base64URLEncodedString());
        write(source.path(), file);
        download.relativePath = fileSystem.relativePath(source);
        Database::DownloadTable::updateRelativePath(download.relativePath, download.id, *database);
        return download;
    }
    std::filesystem::path destination(const Attachment& attachment) {
        return fileSystem
            .urlForAttachment(attachment.id.base64URLEncodedString(), attachment.itemID.base64URLEncodedString(),
                              "report.pdf")
            .path();
    }
    // Whatever else lies in the attachment's folder (a partial file left behind would show here).
    std::vector<std::string> strays(const Attachment& attachment) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(destination(attachment).parent_path()))
            if (entry.path().filename() != "report.pdf") names.push_back(entry.path().filename().string());
        return names;
    }
    std::optional<std::int64_t> queuedPriority(const Attachment& attachment) {
        auto entry = Database::AttachmentFileNeedingDownloadTable::getForID(attachment.id, *database);
        if (!entry) return std::nullopt;
        return entry->priority;
    }
    void decode(const DownloadProcess& process, Models::Download download) {
        MainLoop::runUntilComplete(process.decode(std::move(download)));
    }
};

// A whole download becomes the attachment's file (replacing whatever stood there), its path is recorded,
// the download and its queue entry go, and the file is queued for indexing, a thumbnail and text.
TEST_F(DownloadProcessTest, AFetchedDownloadBecomesTheAttachmentsFileAndIsQueuedForProcessing) {
    auto process = DownloadProcess::make(dependencies());
    EncryptedContent content(2500);
    auto attachment = this->attachment(content);
    auto download = fetched(attachment, content.file);
    fileSystem.createDirectoryForAttachment(attachment.id.base64URLEncodedString(),
                                            attachment.itemID.base64URLEncodedString());
    write(destination(attachment), Data(5000, 7));  // a leftover of an earlier attempt

    decode(*process, download);

    EXPECT_EQ(contents(destination(attachment)), content.plaintext);
    EXPECT_TRUE(strays(attachment).empty());
    auto stored = Database::AttachmentTable::getForID(attachment.id, *database);
    ASSERT_TRUE(stored && stored->file);
    EXPECT_EQ(stored->file->relativePath,
              fileSystem.relativePath(fileSystem.urlForAttachment(attachment.id.base64URLEncodedString(),
                                                                  attachment.itemID.base64URLEncodedString(),
                                                                  "report.pdf")));
    EXPECT_EQ(count("downloads"), 0);
    EXPECT_EQ(count("files_needing_download"), 0);
    EXPECT_EQ(count("attachments_needing_processing"), 3);
    EXPECT_FALSE(std::filesystem::exists(fileSystem.fileURL(*download.relativePath).path()));
}

// A decode that fails part-way writes nothing into the attachment's place and leaves no partial file; the
// retry writes exactly the content, not the content after the failed attempt's chunks.
TEST_F(DownloadProcessTest, ARetriedDecodeAfterAFailurePartWayWritesExactlyTheContent) {
    auto process = DownloadProcess::make(dependencies());
    EncryptedContent content(2500);
    auto attachment = this->attachment(content);

    decode(*process, fetched(attachment, content.withDamagedChunk(2)));
    EXPECT_FALSE(std::filesystem::exists(destination(attachment)));
    EXPECT_TRUE(strays(attachment).empty());
    EXPECT_EQ(queuedPriority(attachment), 0);
    auto download = Database::DownloadTable::getForFileAttachmentID(attachment.id, *database);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->relativePath, std::nullopt);

    decode(*process, fetchedAgain(*download, content.file));
    EXPECT_EQ(contents(destination(attachment)), content.plaintext);
    EXPECT_TRUE(strays(attachment).empty());
    EXPECT_EQ(count("downloads"), 0);
}

// Each failed decode lowers the entry's priority by one; the fifth failure of a priority-1 entry gives the
// file up, with its download.
TEST_F(DownloadProcessTest, EachFailureLowersThePriorityAndTheFifthGivesUp) {
    auto process = DownloadProcess::make(dependencies());
    EncryptedContent content(1500);
    auto attachment = this->attachment(content);
    auto download = fetched(attachment, content.withDamagedChunk(0), 1);
    const std::vector<std::optional<std::int64_t>> expected{0, -1, -2, -3, std::nullopt};
    for (const auto& priority : expected) {
        decode(*process, download);
        EXPECT_EQ(queuedPriority(attachment), priority);
        if (priority) {
            download = fetchedAgain(*Database::DownloadTable::getForFileAttachmentID(attachment.id, *database),
                                    content.withDamagedChunk(0));
        }
    }
    EXPECT_EQ(count("downloads"), 0);
}

// A download whose attachment is gone or is not a file is dropped and writes nothing.
TEST_F(DownloadProcessTest, ADownloadWithNothingToDecodeIsDropped) {
    auto process = DownloadProcess::make(dependencies());
    EncryptedContent content(100);
    auto note = this->attachment(content, std::nullopt, Models::AttachmentMetadata::AttachmentType::Case::file,
                                 Models::AttachmentEncryptedMetadata::note("report.pdf", "text"));
    decode(*process, fetched(note, content.file));
    EXPECT_EQ(count("downloads"), 0);
    EXPECT_FALSE(std::filesystem::exists(destination(note)));

    Models::Download orphan{Identifier::random(16), Identifier::random(16), Identifier::random(16), "x", created};
    Database::DownloadTable::insert(orphan, *database);
    decode(*process, orphan);
    EXPECT_EQ(count("downloads"), 0);
}

// Scheduling writes one download per attachment however often it runs; an attachment without a file loses
// its queue entry instead.
TEST_F(DownloadProcessTest, SchedulingWritesOneDownloadPerAttachment) {
    auto process = DownloadProcess::make(dependencies());
    EncryptedContent content(100);
    auto withFile = attachment(content);
    auto withoutFile = withFile;
    withoutFile.file.reset();
    process->schedule({withFile, withFile});
    process->schedule({withFile});
    EXPECT_EQ(count("downloads"), 1);

    auto stored = attachment(content);
    Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite({stored.id, 0, created}, *database);
    stored.file.reset();
    process->schedule({stored});
    EXPECT_EQ(queuedPriority(stored), std::nullopt);
    EXPECT_EQ(count("downloads"), 1);
}

// Thumbnails of visible items are queued at priority 3 only while the queue holds at most 4 entries.
TEST_F(DownloadProcessTest, VisibleThumbnailsAreQueuedOnlyWhileTheQueueIsShort) {
    auto process = DownloadProcess::make(dependencies());
    EncryptedContent content(100);
    auto original = attachment(content);
    auto thumbnail = attachment(content, original.id, Models::AttachmentMetadata::AttachmentType::Case::thumbnail);
    const FocusClient::IDs visible{original.itemID};

    process->queueVisibleThumbnails({}, 0);
    process->queueVisibleThumbnails(visible, 5);
    EXPECT_EQ(queuedPriority(thumbnail), std::nullopt);
    process->queueVisibleThumbnails(visible, 4);
    EXPECT_EQ(queuedPriority(thumbnail), 3);
}

// The running process: a queued file becomes a download, the HTTP side effect is asked once to fetch it,
// and once fetched it is decoded into the attachment's file.
TEST_F(DownloadProcessTest, ARunningProcessSchedulesStartsOnceAndDecodes) {
    RunningState::production(database).setInitialSyncCompleted(true);
    auto deps = dependencies();
    auto authentication = deps.authentication;
    auto process = DownloadProcess::make(deps);
    EncryptedContent content(1800);
    auto attachment = this->attachment(content);
    Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite({attachment.id, 0, created}, *database);

    const Models::CurrentUser user = accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    ASSERT_TRUE(quoril::testing::eventually([&] { return startedDownloads().size() == 1; }));
    auto download = startedDownloads()[0];
    EXPECT_EQ(download.attachmentID, attachment.id);

    fetchedAgain(download, content.file);
    ASSERT_TRUE(quoril::testing::eventually([&] { return count("downloads") == 0; }));
    EXPECT_EQ(contents(destination(attachment)), content.plaintext);
    EXPECT_EQ(startedDownloads().size(), 1u);
}

}  // namespace
}  // namespace quoril::ApplicationStore
