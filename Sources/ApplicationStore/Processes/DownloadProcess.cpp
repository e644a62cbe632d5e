#include "ApplicationStore/Processes/DownloadProcess.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Database.hpp"
#include "Database/Publishers/TransferPublishers.hpp"
#include "Database/Streams/AttachmentWorkStream.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "HTTPClient/Transfers/DownloadDecoder.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/Debounce.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Catch.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("download-process");
    return logger;
}

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The decrypted content on its way to the attachment's file: a fresh file beside the destination, which
// replaces the destination only once it is whole, so neither a failed decode nor an earlier leftover ever
// becomes part of the file. Removed unless committed.
class PartialFile {
public:
    explicit PartialFile(const std::filesystem::path& destination) {
        unsigned char random[12];
        randombytes_buf(random, sizeof random);
        char hex[sizeof random * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, random, sizeof random);
        path_ = destination.parent_path() / ("." + std::string(hex) + ".partial");
        fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd_) throwErrno("could not create " + path_.filename().string());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (!committed_) ::unlink(path_.c_str());
    }

    void append(std::span<const std::uint8_t> bytes) {
        if (writeAll(fd_.get(), bytes) != 0) throwErrno("could not write the attachment's file");
    }
    // Flushes the content to the disk and puts it in the destination's place.
    void commit(const std::filesystem::path& destination) {
        if (::fsync(fd_.get()) != 0) throwErrno("could not flush the attachment's file");
        if (fd_.close() != 0) throwErrno("could not close the attachment's file");
        if (::rename(path_.c_str(), destination.c_str()) != 0) throwErrno("could not move the attachment's file");
        committed_ = true;
    }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    bool committed_ = false;
};

std::optional<std::string> fileName(const Models::Attachment& attachment) {
    auto type = attachment.encryptedMetadata.type();
    if (const auto* file = type.as<Models::AttachmentEncryptedMetadataType::File>()) return file->name;
    return std::nullopt;
}

}  // namespace

DownloadProcess::DownloadProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<DownloadProcess> DownloadProcess::make(Dependencies dependencies) {
    auto process = std::shared_ptr<DownloadProcess>(new DownloadProcess(std::move(dependencies)));
    std::weak_ptr<DownloadProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser) -> Task<void> {
            if (auto self = weak.lock()) self->start();
            co_return;
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) {
                self->tasks_->cancel("download");
                self->tasks_->cancel("visible-thumbnails");
            }
            co_return;
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = true}, process->dependencies_.delay,
                          process->dependencies_.runningState));
    process->state_->follow();
    return process;
}

void DownloadProcess::start() {
    log().debug("starting downloads");
    std::weak_ptr<const DownloadProcess> weak = shared_from_this();
    tasks_->storedTask("download", std::nullopt, [weak]() -> Task<void> {
        auto loops = [weak](TaskGroup<void>& group) -> Task<void> {
            group.addTask(&DownloadProcess::scheduleDownloads, weak);
            group.addTask(&DownloadProcess::startDownloads, weak);
            group.addTask(&DownloadProcess::decodeDownloads, weak);
            co_return;
        };
        auto running = withTaskGroup<void>(loops);
        co_await std::move(running);
    });
    tasks_->storedTask("visible-thumbnails", TaskPriority::utility,
                       [weak] { return DownloadProcess::queueVisibleThumbnails(weak); });
    ProcessState::cancelStoredIfStopped(*tasks_, {"download", "visible-thumbnails"});
}

void DownloadProcess::schedule(const std::vector<Models::Attachment>& attachments) const {
    auto& database = *dependencies_.database;
    for (const auto& attachment : attachments) {
        try {
            database.inTransaction([&](SQLite::DatabaseProtocol& db) {
                auto download = Models::Download::make(attachment);
                if (!download) {
                    Database::AttachmentFileNeedingDownloadTable::deleteWithID(attachment.id, db);
                    return;
                }
                // An attachment that has a download already keeps it.
                Database::DownloadTable::insertOrIgnore(*download, db);
            });
        } catch (...) {
            log().error("could not save download", {{"attachmentID", attachment.id.description(), true},
                                                    {"error", errorDescription(std::current_exception()), true}});
        }
    }
}

Task<void> DownloadProcess::scheduleDownloads(std::weak_ptr<const DownloadProcess> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    std::exception_ptr failure;
    try {
        auto stream = Database::AttachmentsStream::needingDownload(schedulingLimit, self->dependencies_.database,
                                                                   self->dependencies_.clock);
        auto iterator = stream.makeAsyncIterator();
        for (;;) {
            auto batch = co_await iterator.next();
            if (!batch) break;
            TaskBase::checkCancellation();
            log().info("downloads: scheduling attachments for download",
                       {{"count", std::to_string(batch->size()), true}});
            self->schedule(*batch);
        }
        TaskBase::checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) log().error("could not schedule downloads", {{"error", errorDescription(failure), true}});
}

Task<void> DownloadProcess::startDownloads(std::weak_ptr<const DownloadProcess> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    auto downloads = Database::DownloadsPublisher::needingInProgressDownloadCreation(self->dependencies_.database) |
                     replaceError(std::vector<Models::Download>{});
    auto stream = AnyPublisher<std::vector<Models::Download>, Never>(std::move(downloads)) |
                  AsyncExtensions::allAsyncValues();
    auto iterator = stream.makeAsyncIterator();
    // Each download is handed to the HTTP side effect once per run.
    std::unordered_set<Identifier> started;
    for (;;) {
        auto batch = co_await iterator.next();
        if (!batch || TaskBase::isCancelled()) co_return;
        for (const auto& download : *batch) {
            if (!started.insert(download.id).second) continue;
            self->dependencies_.perform(iOSAppAction(iOSAppAction::StartDownload{download}));
        }
    }
}

Task<void> DownloadProcess::decodeDownloads(std::weak_ptr<const DownloadProcess> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    std::exception_ptr failure;
    try {
        auto stream = AnyPublisher<Models::Download>(
                          Database::DownloadsPublisher::needingDecryption(self->dependencies_.database)) |
                      AsyncExtensions::allAsyncValues();
        auto iterator = stream.makeAsyncIterator();
        for (;;) {
            auto download = co_await iterator.next();
            if (!download || TaskBase::isCancelled()) co_return;
            auto decoding = self->decode(std::move(*download));
            co_await std::move(decoding);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) log().error("could not start processing downloads", {{"error", errorDescription(failure), true}});
}

Task<void> DownloadProcess::decode(Models::Download download) const {
    const auto& fileSystem = dependencies_.fileSystem;
    auto& database = *dependencies_.database;
    std::optional<Models::Attachment> attachment;
    try {
        attachment = Database::AttachmentTable::getForID(download.attachmentID, database);
    } catch (...) {
    }
    const auto name = attachment ? fileName(*attachment) : std::nullopt;
    if (!attachment || !name || !download.relativePath) {
        Database::DownloadTable::deleteWithID(download.id, database);
        co_return;
    }
    std::optional<FileURL> source;
    std::exception_ptr failure;
    try {
        source = fileSystem.fileURL(*download.relativePath);
        const auto destination =
            fileSystem.urlForAttachment(attachment->id.base64URLEncodedString(), attachment->itemID.base64URLEncodedString(), *name);
        auto decoder = HTTPClient::DownloadDecoder::make(
            download, *attachment, [fileSystem](const std::string& relative) { return fileSystem.fileURL(relative).path(); });
        fileSystem.createDirectoryForAttachment(attachment->id.base64URLEncodedString(), attachment->itemID.base64URLEncodedString());
        PartialFile partial(destination.path());
        auto iterator = decoder->makeAsyncIterator();
        for (;;) {
            auto chunk = co_await iterator.next();
            if (!chunk) break;
            partial.append(*chunk);
            iterator.recycle(std::move(*chunk));
        }
        partial.commit(destination.path());
        fileSystem.secureFile(destination);
        const auto relativePath = fileSystem.relativePath(destination);
        database.inTransaction([&](SQLite::DatabaseProtocol& db) {
            // Deleting the download deletes its queue entry too.
            Database::DownloadTable::deleteWithID(download.id, db);
            Database::AttachmentFileTable::update(relativePath, attachment->id, db);
            Database::AttachmentNeedingProcessingTable::insertSearchIndexingIfNeeded(attachment->id, db);
            Database::AttachmentNeedingProcessingTable::insertThumbnailIfNeeded(attachment->id, db);
            Database::AttachmentNeedingProcessingTable::insertTextExtractionIfNeeded(attachment->id, db);
        });
        fileSystem.removeDirectoryForInProgressDownload(*source);
        log().debug("finished decoding download", {{"attachmentID", attachment->id.description(), true}});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) decodingFailed(download, source.value_or(FileURL{}), failure);
}

void DownloadProcess::decodingFailed(const Models::Download& download, const FileURL& source,
                                     std::exception_ptr error) const {
    log().error("could not decode download",
                {{"attachmentID", download.attachmentID.description(), true}, {"error", errorDescription(error), true}});
    if (!source.path().empty()) {
        try {
            dependencies_.fileSystem.removeDirectoryForInProgressDownload(source);
        } catch (...) {
        }
    }
    try {
        dependencies_.database->inTransaction([&](SQLite::DatabaseProtocol& db) {
            auto entry = Database::AttachmentFileNeedingDownloadTable::getForID(download.attachmentID, db);
            if (!entry) {
                Database::DownloadTable::deleteWithID(download.id, db);
                return;
            }
            entry->prepareForRetry();
            if (entry->shouldCancel()) {
                Database::AttachmentFileNeedingDownloadTable::deleteWithID(entry->id, db);
                Database::DownloadTable::deleteWithID(download.id, db);
                return;
            }
            Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite(*entry, db);
            Database::DownloadTable::updateRelativePath(std::nullopt, download.id, db);
        });
    } catch (...) {
    }
}

void DownloadProcess::queueVisibleThumbnails(const FocusClient::IDs& itemIDs, std::int64_t queueCount) const {
    if (itemIDs.empty() || queueCount > visibleThumbnailQueueLimit) return;
    try {
        dependencies_.database->inTransaction([&](SQLite::DatabaseProtocol& db) {
            std::vector<Identifier> ids(itemIDs.begin(), itemIDs.end());
            for (const auto& id : Database::AttachmentFileNeedingDownloadTable::getUndownloadedThumbnailFileIDsForItemIDs(ids, db))
                Database::AttachmentFileNeedingDownloadTable::insertThumbnail(id, true, db);
        });
    } catch (...) {
        log().error("failed to queue visible thumbnails", {{"error", errorDescription(std::current_exception()), true}});
    }
}

Task<void> DownloadProcess::queueVisibleThumbnails(std::weak_ptr<const DownloadProcess> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    const auto& dependencies = self->dependencies_;
    auto scheduler = ExecutorScheduler::make(globalPool(), dependencies.clock);
    auto visible = dependencies.focus.visibleItemIDs() | debounce(visibleItemsQuietTime, scheduler) | removeDuplicates();
    auto count = dependencies.database->publisher(Database::AttachmentFileNeedingDownloadTable::getCountSQL) |
                 replaceError(SQLite::Rows{}) | map([](const SQLite::Rows& rows) -> std::int64_t {
                     if (rows.empty()) return 0;
                     return rows.front().at("count").int64Value().value_or(0);
                 }) |
                 removeDuplicates();
    auto pairs = AnyPublisher<FocusClient::IDs, Never>(std::move(visible)) | combineLatest(std::move(count));
    auto stream = AnyPublisher<std::tuple<FocusClient::IDs, std::int64_t>, Never>(std::move(pairs)) |
                  AsyncExtensions::allAsyncValues();
    auto iterator = stream.makeAsyncIterator();
    self.reset();
    for (;;) {
        auto pair = co_await iterator.next();
        if (!pair) co_return;
        if (TaskBase::isCancelled()) continue;
        auto process = weak.lock();
        if (!process) co_return;
        process->queueVisibleThumbnails(std::get<0>(*pair), std::get<1>(*pair));
    }
}

}  // namespace quoril::ApplicationStore
