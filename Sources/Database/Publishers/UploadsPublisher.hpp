#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Reactive/Publisher.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quoril::Database {

// The queued uploads that may be attempted now: rows of the uploads table with no in-progress upload
// whose next attempt time has come. Each subscription delivers every attempt (an upload and its next
// attempt time) once; an upload whose attempt lies ahead is remembered and delivered by a check every
// checkInterval seconds once it is due. A row that does not decode is logged and skipped; a failing query
// or check read fails the subscription with its error. Cancelling completes the subscriber normally.
class UploadsPublisher final : public Publisher<std::vector<Models::Upload>, std::exception_ptr> {
public:
    static constexpr const char* notUploadingSQL =
        "SELECT uploads.*\nFROM uploads\nLEFT JOIN in_progress_uploads ON in_progress_uploads.upload_id = uploads.id\n"
        "WHERE in_progress_uploads.upload_id IS NULL\nORDER BY uploads.created_at ASC, uploads.id ASC;";

    // The checks run on the scheduler (the main executor's when none is given); now gives the current date.
    // A check interval that is not positive (or NaN) throws std::invalid_argument.
    UploadsPublisher(std::shared_ptr<Database> database, double checkInterval,
                     std::shared_ptr<Scheduler> scheduler = nullptr, std::function<Date()> now = nullptr);

    void receive(std::shared_ptr<Subscriber<std::vector<Models::Upload>, std::exception_ptr>> subscriber) override;

private:
    std::shared_ptr<Database> database_;
    double checkInterval_;
    std::shared_ptr<Scheduler> scheduler_;
    std::function<Date()> now_;
};

}  // namespace quoril::Database
