#include "ApplicationStore/Processes/BasicTextExtractionProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/UpdateItemEncryptedMetadataWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Streams/AttachmentWorkStream.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("basic-text-extraction-process");
    return logger;
}

// The file's type when the attachment has a file, else the kind of its metadata.
std::string typeOf(const Models::Attachment& attachment) {
    if (attachment.file) return attachment.file->kind.identifier();
    return std::string(attachment.encryptedMetadata.type().description());
}

}  // namespace

BasicTextExtractionProcess::BasicTextExtractionProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<BasicTextExtractionProcess> BasicTextExtractionProcess::make(Dependencies dependencies) {
    auto process = std::shared_ptr<BasicTextExtractionProcess>(new BasicTextExtractionProcess(std::move(dependencies)));
    std::weak_ptr<const BasicTextExtractionProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser user) -> Task<void> {
            if (auto self = weak.lock()) {
                self->tasks_->storedTask("needingTextExtraction", std::nullopt,
                                         [weak, database = self->dependencies_.database, deviceID = user.device().id] {
                                             return run(weak, database, deviceID);
                                         });
            }
            co_return;
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) self->tasks_->cancel("needingTextExtraction");
            co_return;
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = false}, process->dependencies_.delay,
                          RunningState::noop()));
    process->state_->follow();
    return process;
}

Task<void> BasicTextExtractionProcess::run(std::weak_ptr<const BasicTextExtractionProcess> weak,
                                           std::shared_ptr<Database::Database> database, Identifier deviceID) {
    auto stream = Database::AttachmentsStream::needingBasicTextExtraction(database);
    auto iterator = stream.makeAsyncIterator();
    for (;;) {
        auto batch = co_await iterator.next();
        if (!batch) co_return;
        for (auto& attachment : *batch) {
            auto self = weak.lock();
            if (!self) co_return;
            auto extracting = self->extract(std::move(attachment), deviceID);
            const bool finished = co_await std::move(extracting);
            if (!finished) co_return;
        }
    }
}

Task<bool> BasicTextExtractionProcess::extract(Models::Attachment attachment, Identifier deviceID) const {
    auto& database = *dependencies_.database;
    std::optional<Identifier> extracted;
    std::exception_ptr failure;
    try {
        auto extracting = dependencies_.extractText(attachment);
        extracted = co_await std::move(extracting);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stop is no answer about the attachment: recording it would keep it from ever being tried again, on
    // every device of the account.
    if ((failure && isCancellation(failure)) || TaskBase::isCancelled()) co_return false;
    const std::string id = attachment.id.description();
    if (failure) {
        log().error("extract text error", {{"id", id, true}, {"error", errorDescription(failure), true}});
    } else if (extracted) {
        try {
            database.inTransaction([&](SQLite::DatabaseProtocol& db) {
                UpdateItemEncryptedMetadataWorkflow::updateTextExtractionQuality(basicQuality, attachment.itemID,
                                                                                 deviceID, db);
            });
        } catch (...) {
        }
        log().debug("extract text success", {{"id", id, true}, {"type", typeOf(attachment), true}});
    } else {
        log().debug("could not extract text", {{"id", id, true}, {"type", typeOf(attachment), true}});
    }
    try {
        database.inTransaction([&](SQLite::DatabaseProtocol& db) {
            Database::AttachmentNeedingProcessingTable::deleteBasicTextExtractionWithID(attachment.id, db);
            UpdateItemEncryptedMetadataWorkflow::update(true, attachment.itemID, deviceID, db);
        });
    } catch (...) {
    }
    co_return true;
}

}  // namespace quoril::ApplicationStore
