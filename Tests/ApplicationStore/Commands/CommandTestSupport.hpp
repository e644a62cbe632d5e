#pragma once

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "ImportClient/ImportClient.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quoril::ApplicationStore::Testing {

// A perform that keeps every action, in the order performed, from any thread.
class RecordedActions {
public:
    Command::Perform perform() {
        return [state = state_](UIAction action) {
            std::lock_guard lock(state->mutex);
            state->actions.push_back(std::move(action));
        };
    }
    std::vector<UIAction> actions() const {
        std::lock_guard lock(state_->mutex);
        return state_->actions;
    }
    // The application actions' case names, in order ("showError", "selectSpace" ...).
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& action : actions()) {
            if (const auto* app = std::get_if<iOSAppAction>(&action))
                names.emplace_back(iOSAppAction::name(app->kind()));
            else
                names.emplace_back(description(action));
        }
        return names;
    }
    template <typename Case>
    std::vector<Case> all() const {
        std::vector<Case> found;
        for (const auto& action : actions()) {
            if (const auto* app = std::get_if<iOSAppAction>(&action); app && app->is<Case>())
                found.push_back(app->get<Case>());
        }
        return found;
    }
    // The one error shown, or null.
    std::exception_ptr shownError() const {
        auto shown = all<iOSAppAction::ShowError>();
        return shown.size() == 1 ? shown.front().error : nullptr;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<UIAction> actions;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline Task<void> awaitHandle(TaskHandle<void> handle) {
    co_await handle.value();
}

// Runs the main loop until the command's task has ended.
inline void finish(const TaskHandle<void>& handle) {
    MainLoop::runUntilComplete(awaitHandle(handle));
}

// The description key of a CommandError, or the type name of any other error.
inline std::string describe(const std::exception_ptr& error) {
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const CommandError& commandError) {
        return "CommandError(" + commandError.errorDescription().value_or("") + ")";
    } catch (const std::exception& other) {
        return other.what();
    }
}

// The underlying error of a CommandError, as the thrown error's what().
inline std::string underlying(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CommandError& commandError) {
        return describe(commandError.underlyingError());
    } catch (...) {
        return "not a CommandError";
    }
}
// Holds posted work until the test runs it, on the test's thread.
class ManualExecutor final : public Executor {
public:
    void post(Work work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    bool isCurrent() const override { return running_; }
    // Runs the queued work and the work it queues; how many items ran.
    std::size_t runAll() {
        std::size_t count = 0;
        while (true) {
            Work work;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return count;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            running_ = true;
            work();
            running_ = false;
            ++count;
        }
    }

private:
    std::mutex mutex_;
    std::deque<Work> queue_;
    bool running_ = false;
};

// The actions a command performed, in order, from whichever thread.
class ActionRecorder {
public:
    Command::Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex_);
            actions_.push_back(std::move(action));
        };
    }
    std::vector<UIAction> actions() {
        std::lock_guard lock(mutex_);
        return actions_;
    }
    // The case names of the window actions, "showError(<description>)" for an error.
    std::vector<std::string> names() {
        std::vector<std::string> names;
        for (const auto& action : actions()) {
            const auto* window = std::get_if<iOSAppAction>(&action);
            if (!window) {
                names.push_back("other");
                continue;
            }
            std::string name(iOSAppAction::name(window->kind()));
            if (const auto* shown = window->as<iOSAppAction::ShowError>()) {
                name += "(" + description(shown->error).value_or("") + ")";
            }
            names.push_back(std::move(name));
        }
        return names;
    }
    // The underlying error of the one error shown, or null.
    std::exception_ptr shownError() {
        for (const auto& action : actions()) {
            const auto* window = std::get_if<iOSAppAction>(&action);
            if (!window) continue;
            if (const auto* shown = window->as<iOSAppAction::ShowError>()) {
                try {
                    std::rethrow_exception(shown->error);
                } catch (const CommandError& error) {
                    return error.underlyingError();
                } catch (...) {
                    return nullptr;
                }
            }
        }
        return nullptr;
    }

private:
    static std::optional<std::string> description(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const CommandError& commandError) {
            return commandError.errorDescription();
        } catch (...) {
            return std::nullopt;
        }
    }

    std::mutex mutex_;
    std::vector<UIAction> actions_;
};

}  // namespace quoril::ApplicationStore::Testing

namespace quoril::ApplicationStore::Testing {

// The clients a purge stops, each recording its calls as "kind:id", in order, from any thread.
class RecordingPurgeClients {
public:
    ImportClient::ImportClient importClient() {
        auto client = ImportClient::ImportClient::noop();
        client.cancelImports = [log = log_](const std::vector<Identifier>& ids) {
            for (const auto& id : ids) log->add("import:" + id.base64URLEncodedString());
        };
        return client;
    }
    SpotlightClient::SpotlightClient spotlight(bool fails = false) {
        auto client = SpotlightClient::SpotlightClient::noop();
        client.deleteItems = [log = log_, fails](std::vector<Identifier> ids) -> Task<void> {
            for (const auto& id : ids) log->add("spotlight:" + id.base64URLEncodedString());
            if (fails) throw std::runtime_error("index unavailable");
            co_return;
        };
        return client;
    }
    HTTPClient::HTTPClient httpClient() {
        auto client = HTTPClient::HTTPClient::noop();
        auto record = [log = log_](std::string kind) {
            return [log, kind](Identifier id) -> Task<void> {
                log->add(kind + ":" + id.base64URLEncodedString());
                co_return;
            };
        };
        client.cancelDownload = record("download");
        client.cancelUpload = record("upload");
        client.cancelSmartDocumentUpload = record("smart-upload");
        return client;
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(log_->mutex);
        return log_->calls;
    }

private:
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;
        void add(std::string call) {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

inline std::string call(std::string_view kind, const Identifier& id) {
    return std::string(kind) + ":" + id.base64URLEncodedString();
}

// Items with a file attachment and a running download, in the spaces of one account.
class PurgeFixture : public WorkflowFixture {
public:
    struct StoredItem {
        Identifier id;
        Identifier attachmentID;
        Identifier downloadID;
    };

    // A stored attachment of the item, with a file in the state when one is given.
    Models::Attachment attachment(const Identifier& itemID, Models::AttachmentEncryptedMetadata encryptedMetadata,
                                  std::optional<Identifier> parentID = std::nullopt,
                                  std::optional<Models::AttachmentFile::State> fileState = std::nullopt,
                                  std::optional<std::string> relativePath = std::nullopt) {
        Models::Attachment made{
            .id = Identifier::random(16),
            .itemID = itemID,
            .createdByDeviceID = device().id,
            .createdByAccountID = std::nullopt,
            .lastUpdatedByDeviceID = std::nullopt,
            .lastUpdatedByAccountID = std::nullopt,
            .parentID = std::move(parentID),
            .generation = 1,
            .key = Encryption::Symmetric::makeKey(),
            .metadata = Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                   std::nullopt, std::nullopt, std::nullopt),
            .encryptedMetadata = std::move(encryptedMetadata),
            .createdAt = created,
            .updatedAt = created,
            .localViewedAt = std::nullopt,
            .file = std::nullopt,
            .compareBase = std::nullopt,
            .links = {}};
        if (fileState) {
            made.file =
                Models::AttachmentFile{made.id, UTTypeExtensions::UTType::pdf(), 10,     *fileState, Data{1, 2}, 65536,
                                       1,       std::move(relativePath),         created};
        }
        Database::AttachmentTable::insert(made, *database);
        return made;
    }

    // An item with a file attachment, its directory and a running download.
    StoredItem storedItem() {
        const auto owner = item();
        const auto made = attachment(owner.id, Models::AttachmentEncryptedMetadata::file("a.pdf"));
        fileSystem.createDirectoryForAttachment(made.id.base64URLEncodedString(), owner.id.base64URLEncodedString());
        const Models::Download download{Identifier::random(16), made.id, owner.id, std::nullopt, created};
        Database::DownloadTable::insert(download, *database);
        const Models::InProgressDownload downloading{
            Identifier::random(16), made.id, owner.id, download.id, 0, 0, created};
        Database::InProgressDownloadTable::insert(downloading, *database);
        return {owner.id, made.id, downloading.id};
    }

    bool isStored(const StoredItem& stored) {
        return Database::AttachmentTable::getForID(stored.attachmentID, *database).has_value() &&
               std::filesystem::exists(itemDirectory(stored.id));
    }
    std::filesystem::path itemDirectory(const Identifier& itemID) {
        return fileSystem.directoryURL("velmora/items/" + itemID.base64URLEncodedString()).path();
    }

    const Date created{std::chrono::seconds(1'700'000'000)};
    FileSystem fileSystem{directory.path() / "container"};
    RecordingPurgeClients clients;
    ActionRecorder recorder;
};

}  // namespace quoril::ApplicationStore::Testing
