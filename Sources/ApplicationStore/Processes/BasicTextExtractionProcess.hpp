#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Models/Attachments/Attachment.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Works through the basic text extraction queue while a user is signed in: each queued attachment is handed
// to the extraction, its item records the attempt (and the quality when text was found) and the entry goes.
// Runs after the start delay; it does not wait for the initial sync.
class BasicTextExtractionProcess : public std::enable_shared_from_this<BasicTextExtractionProcess> {
public:
    // The identifier of what the extracted text was stored as, or none when there was no text.
    using ExtractText = std::function<Task<std::optional<Identifier>>(Models::Attachment)>;
    struct Dependencies {
        std::shared_ptr<Database::Database> database;
        ExtractText extractText;
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        std::function<Task<void>()> delay;  // the start delay; randomStartDelay in production
    };

    static constexpr std::int64_t basicQuality = 1;

    static std::shared_ptr<BasicTextExtractionProcess> make(Dependencies dependencies);
    BasicTextExtractionProcess(const BasicTextExtractionProcess&) = delete;
    BasicTextExtractionProcess& operator=(const BasicTextExtractionProcess&) = delete;

    // One attachment, acting as the device. An extraction that was cancelled (the process stopping) leaves
    // the queue entry and the item as they were, so the attachment is tried again on the next run; any other
    // outcome records the attempt and removes the entry. Returns false when cancelled.
    Task<bool> extract(Models::Attachment attachment, Identifier deviceID) const;

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit BasicTextExtractionProcess(Dependencies dependencies);
    static Task<void> run(std::weak_ptr<const BasicTextExtractionProcess> weak,
                          std::shared_ptr<Database::Database> database, Identifier deviceID);

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
