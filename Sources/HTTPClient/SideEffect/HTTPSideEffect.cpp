#include "HTTPClient/SideEffect/HTTPSideEffect.hpp"

#include "CombineExtensions/RetryIf.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "HTTPClient/HTTPClientLog.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Share.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Platform/Reactive/TryMap.hpp"
#include "SQLite/SQLiteError.hpp"

#include <chrono>

namespace quoril::HTTPClient {

namespace {

using namespace std::chrono_literals;

const char* errorCaseName(HTTPSideEffectError::Case errorCase) {
    switch (errorCase) {
        case HTTPSideEffectError::Case::couldNotGetDownloadForInProgressDownloadID:
            return "couldNotGetDownloadForInProgressDownloadID";
        case HTTPSideEffectError::Case::couldNotGetInProgressUploadForID:
            return "couldNotGetInProgressUploadForID";
    }
    return "";
}

Date now() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

bool isMissingFile(const std::exception_ptr& error) {
    const auto platform = PlatformError::from(error);
    return platform.domain == CocoaError::domain &&
           platform.code == static_cast<std::int64_t>(CocoaError::Code::fileNoSuchFile);
}

template <typename Error>
bool is(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

HTTPSideEffectError::HTTPSideEffectError(Case errorCase, const Identifier& id)
    : Error("HTTPSideEffectError", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase),
            {{"NSLocalizedDescription", std::string(errorCaseName(errorCase)) + "(" + id.description() + ")"}}),
      case_(errorCase) {}

std::string HTTPSideEffect::InputAction::description() const {
    return std::visit(
        [](const auto& action) -> std::string {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, HandleEventsFromBackgroundSession>) {
                return "handleEventsFromBackgroundSession(" + action.identifier + ")";
            } else if constexpr (std::is_same_v<Action, StartDownload>) {
                return "startDownload(" + action.download.id.description() + ")";
            } else {
                return "startUpload(" + action.upload.id.description() + ")";
            }
        },
        value);
}

std::shared_ptr<HTTPSideEffect> HTTPSideEffect::make(Authentication::Authentication authentication,
                                                     LocalEnvironment::LocalEnvironment environment,
                                                     std::shared_ptr<Database::Database> database, HTTPClient client,
                                                     ReachabilityClient reachability, Timing timing) {
    if (!timing.clock) timing.clock = Clock::continuous();
    if (!timing.mainQueue) timing.mainQueue = mainExecutor();
    if (!timing.retryScheduler) timing.retryScheduler = ExecutorScheduler::make(timing.mainQueue);
    std::shared_ptr<HTTPSideEffect> sideEffect(new HTTPSideEffect(std::move(authentication), std::move(environment),
                                                                  std::move(database), std::move(client),
                                                                  std::move(reachability), std::move(timing)));
    sideEffect->subscribeToClient();
    // Signing out stops every transfer; the task holds the records it needs, not the side effect.
    auto watchCurrentUser = [](Authentication::Authentication authentication, HTTPClient client) -> Task<void> {
        auto users = authentication.users();
        auto iterator = users.makeAsyncIterator();
        for (;;) {
            auto user = co_await iterator.next();
            if (!user) break;
            if (Models::isRegistered(*user)) continue;
            auto cancelling = client.cancelAllTasks();
            co_await std::move(cancelling);
        }
    };
    auto watching = startTask(std::move(watchCurrentUser), sideEffect->authentication_, sideEffect->client_);
    sideEffect->tasks_->add(watching);
    return sideEffect;
}

HTTPSideEffect::HTTPSideEffect(Authentication::Authentication authentication,
                               LocalEnvironment::LocalEnvironment environment,
                               std::shared_ptr<Database::Database> database, HTTPClient client,
                               ReachabilityClient reachability, Timing timing)
    : authentication_(std::move(authentication)),
      environment_(std::move(environment)),
      fileSystem_(environment_.fileSystem()),
      database_(std::move(database)),
      client_(std::move(client)),
      reachability_(std::move(reachability)),
      timing_(std::move(timing)),
      clientSubscription_(CombineExtensions::SingleSubscriptionStore::make()),
      subscriptions_(CombineExtensions::KeyedSubscriptionStore::make()),
      subject_(PassthroughSubject<HTTPEvent, Never>::make()),
      tasks_(AsyncExtensions::TaskStore::make()) {}

void HTTPSideEffect::subscribeToClient() {
    std::weak_ptr<HTTPSideEffect> weak = weak_from_this();
    clientSubscription_->store(client_.delegate | share() | sink([weak](DelegateEvent event) {
                                   if (auto sideEffect = weak.lock()) sideEffect->handleDelegateEvent(event);
                               }));
}

Logger HTTPSideEffect::logger() const {
    return httpClientLogger(environment_);
}

void HTTPSideEffect::send(HTTPEvent event) {
    subject_->send(std::move(event));
}

AnyPublisher<HTTPEvent, Never> HTTPSideEffect::events() const {
    return eraseToAnyPublisher(subject_);
}

void HTTPSideEffect::receiveCompletion() {
    subject_->send(Completion<Never>::finished());
}

HTTPSideEffect::State HTTPSideEffect::state() const {
    return state_.access([](const State& state) { return state; });
}

void HTTPSideEffect::receive(InputAction action) {
    auto self = shared_from_this();
    if (auto* events = std::get_if<InputAction::HandleEventsFromBackgroundSession>(&action.value)) {
        logger().info("handle events from background session", {logPublic("id", events->identifier)});
        auto replaced = state_.access([&](State& state) {
            return std::exchange(state.backgroundURLSessionCompletion, std::move(events->completion));
        });
        if (replaced) replaced();
        return;
    }
    if (auto* start = std::get_if<InputAction::StartDownload>(&action.value)) {
        auto begin = [](std::shared_ptr<HTTPSideEffect> sideEffect, Models::Download download) {
            return sideEffect->beginDownload(std::move(download));
        };
        startTask(std::move(begin), self, start->download);
        return;
    }
    if (auto* start = std::get_if<InputAction::StartUpload>(&action.value)) {
        auto begin = [](std::shared_ptr<HTTPSideEffect> sideEffect, Models::Upload upload) {
            return sideEffect->beginUpload(std::move(upload));
        };
        startTask(std::move(begin), self, start->upload);
    }
}

void HTTPSideEffect::finishEventsForBackgroundSession() {
    auto held = state_.access([](State& state) { return std::exchange(state.backgroundURLSessionCompletion, {}); });
    if (!held) return;
    logger().info("finish events from background session");
    timing_.mainQueue->post(std::move(held));
}

void HTTPSideEffect::handleDelegateEvent(const DelegateEvent& event) {
    std::visit(
        [this](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, DelegateEvent::DidDownloadBytes>) {
                recordDownloadedBytes(payload.inProgressID, payload.totalBytesReceived,
                                      payload.totalBytesExpectedToReceive);
            } else if constexpr (std::is_same_v<Payload, DelegateEvent::DidFailDownload>) {
                handleDownloadFailed(payload.inProgressID, payload.error, payload.receivedText);
            } else if constexpr (std::is_same_v<Payload, DelegateEvent::DidFinishDownload>) {
                handleDownloadFinished(payload.inProgressID, payload.location);
            } else if constexpr (std::is_same_v<Payload, DelegateEvent::DidUploadBytes>) {
                recordUploadedBytes(payload.inProgressID, payload.totalBytesSent);
            } else if constexpr (std::is_same_v<Payload, DelegateEvent::DidFailUpload>) {
                handleUploadFailed(payload.inProgressID, payload.error, payload.errorResponse);
            } else if constexpr (std::is_same_v<Payload, DelegateEvent::DidFinishUpload>) {
                handleUploadFinished(payload.inProgressID);
            } else if constexpr (std::is_same_v<Payload, DelegateEvent::DidFinishEventsForBackgroundSession>) {
                finishEventsForBackgroundSession();
            }
            // Model downloads are for the models' own subscribers; smart-document uploads for the AI pipeline's.
        },
        event.value);
}

Clock::Duration HTTPSideEffect::nextAttemptDelay(const Identifier& id, Attempts& attempts) {
    std::int64_t& stored = attempts.try_emplace(id, 0).first->second;
    const std::int64_t count = std::max<std::int64_t>(stored, 0);
    stored = count + 1;
    switch (count) {
        case 0: return 10ms;
        case 1: return 30s;
        case 2: return 300s;
        default: return 3600s;
    }
}

bool HTTPSideEffect::isTransientDatabaseError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::SQLiteError& sqlite) {
        const auto code = sqlite.rawValue();
        return code == 4 || code == 5 || code == 9 || code == 21;
    } catch (...) {
        return false;
    }
}

Scheduler::Stride HTTPSideEffect::transientRetryDelay(std::int64_t retry) {
    return std::chrono::duration_cast<Scheduler::Stride>(std::chrono::milliseconds(10 * retry));
}

template <typename MakeRecord, typename Record>
std::optional<std::pair<Record, Clock::Duration>> HTTPSideEffect::prepareAttempt(
    std::map<Identifier, Identifier>& inProgress, Attempts& attempts, const Identifier& id, MakeRecord makeRecord,
    void (*insert)(const Record&, SQLite::DatabaseProtocol&), std::string_view failureLine,
    std::string_view idName) {
    if (inProgress.contains(id)) return std::nullopt;
    const auto delay = nextAttemptDelay(id, attempts);
    Record record = makeRecord();
    try {
        insert(record, *database_);
    } catch (...) {
        // The attempt stays counted: the next start waits the next delay.
        logger().error(failureLine, {logPublic(std::string(idName), id.description()),
                                     logPublic("error", errorText(std::current_exception()))});
        return std::nullopt;
    }
    inProgress.insert_or_assign(id, record.id);
    return std::make_pair(std::move(record), delay);
}

template <typename Transaction, typename FollowUp, typename OnFailure>
void HTTPSideEffect::storeFinishChain(const std::string& key, Transaction transaction, FollowUp followUp,
                                      OnFailure onFailure) {
    std::weak_ptr<HTTPSideEffect> weak = weak_from_this();
    auto completion = [weak, key, onFailure = std::move(onFailure)](Completion<std::exception_ptr> completion) {
        if (completion.error) onFailure(*completion.error);
        if (auto sideEffect = weak.lock()) sideEffect->subscriptions_->removeSubscription(key);
    };
    // A transient database failure runs the transaction again after n × 10 ms, without limit.
    subscriptions_->store(database_->inTransactionPublisher(std::move(transaction)) |
                              CombineExtensions::retryIf(isTransientDatabaseError, transientRetryDelay,
                                                         timing_.retryScheduler, Scheduler::Stride::zero()) |
                              tryMap(std::move(followUp)) | sink(std::move(completion), [](bool) {}),
                          key);
}

// Downloads.

std::optional<std::pair<Models::InProgressDownload, Clock::Duration>> HTTPSideEffect::prepareDownload(
    State& state, const Models::Download& download) {
    return prepareAttempt(state.inProgressDownloads, state.downloadAttempts, download.id,
                          [&] {
                              return Models::InProgressDownload{Identifier::random(16), download.attachmentID,
                                                                download.itemID, download.id, 0, 0, now()};
                          },
                          Database::InProgressDownloadTable::insert, "could not save in-progress download error",
                          "downloadID");
}

Task<void> HTTPSideEffect::beginDownload(Models::Download download) {
    auto prepared = state_.access([&](State& state) { return prepareDownload(state, download); });
    if (!prepared) co_return;
    try {
        auto waiting = TaskBase::sleep(prepared->second, timing_.clock);
        co_await std::move(waiting);
    } catch (...) {
        co_return;
    }
    client_.download(prepared->first);
}

void HTTPSideEffect::recordDownloadedBytes(const Identifier& id, std::int64_t received, std::int64_t expected) {
    try {
        database_->inTransaction([&](Database::DatabaseProtocol& database) {
            Database::InProgressDownloadTable::updateTotalByteSize(expected, id, database);
            Database::InProgressDownloadTable::updateDownloadedBytes(received, id, database);
        });
    } catch (...) {
        logger().error("could not update downloaded bytes error",
                    {logPublic("id", id.description()), logPublic("totalBytesDownloaded", received),
                     logPublic("totalBytesExpectedToDownload", expected),
                     logPublic("error", errorText(std::current_exception()))});
    }
}

void HTTPSideEffect::handleDownloadFailed(const Identifier& id, const HTTPClientError& error,
                                          const std::optional<std::string>& message) {
    std::optional<Models::InProgressDownload> record;
    try {
        record = Database::InProgressDownloadTable::getForID(id, *database_);
    } catch (...) {
        record.reset();
    }
    const std::string errorDescription = error.errorDescription();
    if (!record) {
        logger().error("download failed error", {logPublic("id", id.description()), logPublic("error", errorDescription),
                                              logPublic("message", message.value_or(""))});
        logger().error("could not get download for id error", {logPublic("id", id.description())});
        return;
    }
    std::optional<Models::AttachmentFileNeedingDownload> entry;
    std::optional<Models::Download> download;
    try {
        entry = Database::AttachmentFileNeedingDownloadTable::getForID(record->attachmentID, *database_);
        if (entry) download = Database::DownloadTable::getForID(record->downloadID, *database_);
    } catch (...) {
        download.reset();
    }
    if (!entry || !download) {
        logger().error("download failed error",
                    {logPublic("in_progress_download_id", id.description()), logPublic("error", errorDescription),
                     logPublic("message", message.value_or(""))});
        try {
            database_->inTransaction([&](Database::DatabaseProtocol& database) {
                Database::AttachmentFileNeedingDownloadTable::deleteWithID(record->attachmentID, database);
                Database::InProgressDownloadTable::deleteWithID(record->id, database);
                Database::DownloadTable::deleteWithID(record->downloadID, database);
            });
        } catch (...) {
            // The store hears of the failure either way.
        }
        send({HTTPEvent::DidFailDownload{record->attachmentID, error}});
        return;
    }
    logger().error("download failed error",
                {logPublic("download_id", download->id.description()),
                 logPublic("in_progress_download_id", id.description()),
                 logPublic("attachment_id", download->attachmentID.description()),
                 logPublic("priority", entry->priority), logPublic("error", errorDescription),
                 logPublic("message", message.value_or(""))});
    Models::AttachmentFileNeedingDownload lowered = *entry;
    lowered.priority = entry->priority == std::numeric_limits<std::int64_t>::min() ? entry->priority
                                                                                   : entry->priority - 1;
    const bool givenUp = lowered.priority < -3;
    try {
        database_->inTransaction([&](Database::DatabaseProtocol& database) {
            if (givenUp) {
                Database::AttachmentFileNeedingDownloadTable::deleteWithID(lowered.id, database);
                Database::DownloadTable::deleteWithID(download->id, database);
            } else {
                Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite(lowered, database);
            }
            Database::InProgressDownloadTable::deleteWithID(id, database);
        });
    } catch (...) {
        // Logged above; the next failure or start finds the rows as they are.
    }
    if (givenUp) {
        send({HTTPEvent::DidFailDownload{record->attachmentID, error}});
        return;
    }
    state_.access([&](State& state) { state.inProgressDownloads.erase(download->id); });
    auto retry = [](std::shared_ptr<HTTPSideEffect> sideEffect, Models::Download download) {
        return sideEffect->retryDownloadWhenConnected(std::move(download));
    };
    startTask(std::move(retry), shared_from_this(), *download);
}

Task<void> HTTPSideEffect::retryDownloadWhenConnected(Models::Download download) {
    try {
        auto connected = reachability_.connected(std::nullopt, timing_.clock);
        co_await std::move(connected);
    } catch (...) {
        co_return;
    }
    auto beginning = beginDownload(std::move(download));
    co_await std::move(beginning);
}

void HTTPSideEffect::handleDownloadFinished(const Identifier& id, const std::filesystem::path& location) {
    logger().info("download finished", {logPublic("downloadID", id.description())});
    const std::string key = "didFinishDownload" + id.description();
    auto database = database_;
    const FileSystem fileSystem = fileSystem_;
    auto transaction = [id](Database::DatabaseProtocol& database) {
        auto record = Database::InProgressDownloadTable::getForID(id, database);
        std::optional<Models::Download> download;
        if (record) download = Database::DownloadTable::getForID(record->downloadID, database);
        if (!download) {
            throw HTTPSideEffectError(HTTPSideEffectError::Case::couldNotGetDownloadForInProgressDownloadID, id);
        }
        return *download;
    };
    auto followUp = [database, fileSystem, id, location](Models::Download download) {
        // The client moved the file below the base directory; the record keeps its path from there.
        const auto relative = location.lexically_relative(fileSystem.baseDir().path());
        if (relative.empty() || *relative.begin() == "..") {
            throw CocoaError::make(CocoaError::Code::fileNoSuchFile, location.string());
        }
        const std::string relativePath = relative.string();
        database->inTransaction([&](Database::DatabaseProtocol& database) {
            Database::DownloadTable::updateRelativePath(relativePath, download.id, database);
            Database::InProgressDownloadTable::deleteWithID(id, database);
        });
        return true;
    };
    const Logger log = logger();
    auto onFailure = [database, fileSystem, id, log](const std::exception_ptr& error) {
        log.error("could not decode download for id error",
                  {logPublic("id", id.description()), logPublic("error", errorText(error))});
        try {
            fileSystem.removeDirectoryForInProgressDownload(id.description());
        } catch (...) {
            // Best effort: the download is gone either way.
        }
        try {
            Database::InProgressDownloadTable::deleteWithID(id, *database);
        } catch (...) {
            // As above.
        }
    };
    storeFinishChain(key, std::move(transaction), std::move(followUp), std::move(onFailure));
}

// Uploads.

std::optional<std::pair<Models::InProgressUpload, Clock::Duration>> HTTPSideEffect::prepareUpload(
    State& state, const Models::Upload& upload) {
    return prepareAttempt(state.inProgressUploads, state.uploadAttempts, upload.id,
                          [&] {
                              return Models::InProgressUpload{Identifier::random(16), upload.attachmentID,
                                                              upload.itemID, upload.id, upload.relativePath, 0,
                                                              upload.encryptedFileSize, now()};
                          },
                          Database::InProgressUploadTable::insert, "could not save in-progress upload error",
                          "uploadID");
}

Task<void> HTTPSideEffect::beginUpload(Models::Upload upload) {
    auto prepared = state_.access([&](State& state) { return prepareUpload(state, upload); });
    if (!prepared) co_return;
    const auto& record = prepared->first;
    std::exception_ptr failure;
    try {
        auto waiting = TaskBase::sleep(prepared->second, timing_.clock);
        co_await std::move(waiting);
        client_.upload(record);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || is<CancellationError>(failure) || is<TimeoutError>(failure)) co_return;
    logger().error("could not upload in-progress upload error",
                {logPublic("uploadID", upload.id.description()), logPublic("error", errorText(failure))});
    // The attempt is over: the upload may start again, after the next delay of its count.
    state_.access([&](State& state) { state.inProgressUploads.erase(upload.id); });
    try {
        database_->inTransaction([&](Database::DatabaseProtocol& database) {
            Database::InProgressUploadTable::deleteWithID(record.id, database);
            if (!isMissingFile(failure)) return;
            // The encrypted file is gone: the upload can never succeed.
            Database::UploadTable::deleteWithID(record.uploadID, database);
            Database::AttachmentTable::update(Models::Attachment::UploadEncodingState::failed, record.attachmentID,
                                              database);
        });
    } catch (...) {
        // Nothing more to do: a later start finds the rows as they are.
    }
}

void HTTPSideEffect::recordUploadedBytes(const Identifier& id, std::int64_t sent) {
    try {
        Database::InProgressUploadTable::updateUploadedBytes(sent, id, *database_);
    } catch (...) {
        logger().error("could not update uploaded bytes error",
                    {logPublic("id", id.description()), logPublic("totalBytesSent", sent),
                     logPublic("error", errorText(std::current_exception()))});
    }
}

void HTTPSideEffect::handleUploadFailed(const Identifier& id, const HTTPClientError& error,
                                        const std::optional<HTTPErrorResponse>& response) {
    logger().error("upload failed error", {logPublic("id", id.description()), logPublic("error", error.errorDescription()),
                                        logPublic("message", response ? response->message() : std::string())});
    std::optional<Models::InProgressUpload> record;
    try {
        record = Database::InProgressUploadTable::getForID(id, *database_);
    } catch (...) {
        record.reset();
    }
    if (!record) {
        logger().error("could not get upload for id error", {logPublic("id", id.description())});
        return;
    }
    try {
        Database::InProgressUploadTable::deleteWithID(id, *database_);
    } catch (...) {
        // A stale row is cleaned at the next launch.
    }
    // A failed attempt ends here: the next start of the upload makes a new one, after the next delay.
    state_.access([&](State& state) { state.inProgressUploads.erase(record->uploadID); });
    if (response && response->code() == 410) {
        send({HTTPEvent::DidFailToUploadToMissingSpace{record->uploadID}});
        return;
    }
    send({HTTPEvent::DidFailUpload{record->attachmentID, error}});
}

void HTTPSideEffect::handleUploadFinished(const Identifier& id) {
    logger().debug("upload finished", {logPublic("uploadID", id.description())});
    const std::string key = "didFinishUpload" + id.description();
    auto transaction = [id](Database::DatabaseProtocol& database) {
        auto record = Database::InProgressUploadTable::getForID(id, database);
        if (!record) throw HTTPSideEffectError(HTTPSideEffectError::Case::couldNotGetInProgressUploadForID, id);
        Database::UploadTable::deleteWithID(record->uploadID, database);
        Database::InProgressUploadTable::deleteWithID(id, database);
        return *record;
    };
    std::weak_ptr<HTTPSideEffect> weak = weak_from_this();
    const FileSystem fileSystem = fileSystem_;
    auto followUp = [weak, fileSystem](Models::InProgressUpload record) {
        auto sideEffect = weak.lock();
        if (!sideEffect) return true;
        sideEffect->state_.access([&](State& state) {
            state.inProgressUploads.erase(record.uploadID);
            state.uploadAttempts.erase(record.uploadID);
        });
        fileSystem.removeDirectoryForUpload(record.uploadID.description(), record.attachmentID.description(),
                                            record.itemID.description());
        return true;
    };
    const Logger log = logger();
    auto onFailure = [id, log](const std::exception_ptr& error) {
        log.error("could not clean up in-progress upload for id error",
                  {logPublic("id", id.description()), logPublic("error", errorText(error))});
    };
    storeFinishChain(key, std::move(transaction), std::move(followUp), std::move(onFailure));
}

}  // namespace quoril::HTTPClient
