#include "ApplicationStore/Queries/TransferProgress.hpp"

#include "CombineExtensions/UIScheduler.hpp"
#include "Database/Publishers/AttachmentPublishers.hpp"
#include "Database/Publishers/TransferPublishers.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Throttle.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

template <typename Record>
AnyPublisher<std::optional<Record>, Never> settled(AnyPublisher<std::optional<Record>> rows) {
    return eraseToAnyPublisher(std::move(rows) | replaceError(std::optional<Record>()) | removeDuplicates());
}

double clamped(double fraction) {
    return std::clamp(fraction, 0.0, 1.0);
}

std::shared_ptr<Scheduler> orUIScheduler(std::shared_ptr<Scheduler> scheduler) {
    if (scheduler) return scheduler;
    return CombineExtensions::UIScheduler::shared();
}

// Equal fractions are dropped, then a missing one shows the last known value; the cell is this call's own.
template <typename Fractions>
AnyPublisher<double, Never> held(Fractions fractions) {
    auto last = std::make_shared<std::optional<double>>();
    return eraseToAnyPublisher(std::move(fractions) | removeDuplicates() |
                               map([last](const std::optional<double>& fraction) {
                                   if (!fraction) return last->value_or(0.0);
                                   *last = fraction;
                                   return *fraction;
                               }));
}

}  // namespace

AnyPublisher<std::optional<Models::InProgressDownload>, Never> inProgressDownloadPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database) {
    return settled(Database::InProgressDownloadPublisher::inProgressDownload(attachmentID, database));
}

AnyPublisher<std::optional<Models::InProgressUpload>, Never> inProgressUploadPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database) {
    return settled(Database::InProgressUploadPublisher::inProgressUpload(attachmentID, database));
}

AnyPublisher<std::optional<Models::InProgressEncryption>, Never> inProgressEncryptionPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database) {
    return settled(Database::InProgressEncryptionPublisher::forAttachment(attachmentID, database));
}

std::optional<double> downloadFraction(const std::optional<Models::InProgressDownload>& download) {
    if (!download || download->totalByteSize <= 0) return std::nullopt;
    return clamped(static_cast<double>(download->downloadedBytes) / static_cast<double>(download->totalByteSize));
}

std::optional<double> uploadFraction(const std::optional<Models::InProgressUpload>& upload,
                                     const std::optional<Models::InProgressEncryption>& encryption) {
    if (!upload && !encryption) return std::nullopt;
    double fraction = 0;
    if (upload && upload->totalByteSize > 0) {
        fraction = static_cast<double>(upload->uploadedBytes) / static_cast<double>(upload->totalByteSize) * 0.9 + 0.1;
    } else if (encryption && encryption->totalByteSize >= 1) {
        fraction =
            static_cast<double>(encryption->encryptedBytes) / static_cast<double>(encryption->totalByteSize) / 10;
    }
    return clamped(fraction);
}

AnyPublisher<double, Never> downloadProgress(const Identifier& attachmentID, Scheduler::Stride throttlingInterval,
                                             const std::shared_ptr<Database::Database>& database,
                                             std::shared_ptr<Scheduler> scheduler) {
    return held(
        inProgressDownloadPublisher(attachmentID, database) |
        throttle(throttlingInterval, orUIScheduler(std::move(scheduler)), true) |
        map([](const std::optional<Models::InProgressDownload>& download) { return downloadFraction(download); }));
}

AnyPublisher<double, Never> uploadProgress(const Identifier& attachmentID, Scheduler::Stride throttlingInterval,
                                           const std::shared_ptr<Database::Database>& database,
                                           std::shared_ptr<Scheduler> scheduler) {
    using Pair = std::tuple<std::optional<Models::InProgressUpload>, std::optional<Models::InProgressEncryption>>;
    return held(inProgressUploadPublisher(attachmentID, database) |
                combineLatest(inProgressEncryptionPublisher(attachmentID, database)) |
                throttle(throttlingInterval, orUIScheduler(std::move(scheduler)), true) |
                map([](const Pair& pair) { return uploadFraction(std::get<0>(pair), std::get<1>(pair)); }));
}

AnyPublisher<std::vector<Identifier>, Never> itemIDsWithActiveDownloadsPublisher(
    const std::shared_ptr<Database::Database>& database) {
    return eraseToAnyPublisher(Database::ItemsPublisher::idsWithActiveDownloads(database) |
                               replaceError(std::vector<Identifier>()));
}

}  // namespace quoril::ApplicationStore
