#include "ApplicationStore/Commands/FileAndSettingsCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"

namespace quoril::ApplicationStore {

namespace {

// A file name holds at most 255 bytes, and the atomic write's temporary name beside the file adds 8 (".",
// then "." and six random characters).
constexpr std::size_t maximumFileNameBytes = 255 - 8;

// Cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutToBytes(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

Task<void> composeFeedbackEmail(ApplicationClient::ApplicationClient application, bool isFromRatingPrompt,
                                std::shared_ptr<Database::Database> database) {
    auto sending = application.sendSupportEmailViaMailApp("Feedback on Quoril");
    co_await std::move(sending);
    if (!isFromRatingPrompt) co_return;
    try {
        Database::UsageData::updateShowedRatingRequestAt(Workflow::now(), *database);
    } catch (const std::exception& error) {
        Logs::makeLog("create-feedback-email")
            .error("could not update showed rating request at", {logPublic("error", std::string(error.what()))});
    }
}

namespace Command {

FileURL sharedFileURL(const FileSystem& fileSystem, std::string_view name) {
    auto safe = normalizedFileName(name);
    for (auto& character : safe) {
        if (character == '\0') character = '_';
    }
    safe = cutToBytes(std::move(safe), maximumFileNameBytes);
    // Refuses "", "." and ".." and anything that is not one path component.
    auto url = fileSystem.urlForTemporaryFile(safe);
    const auto tmp = fileSystem.directoryURL("tmp").path().lexically_normal();
    if (url.path().lexically_normal().parent_path() != tmp) {
        throw Identifier::Error(Identifier::Error::Case::unsafePathComponent, safe);
    }
    return url;
}

TaskHandle<void> createAndShareFile(std::string name, std::string text, FileSystem fileSystem, Perform perform) {
    return startTask(
        [](std::string name, std::string text, FileSystem fileSystem, Perform perform) -> Task<void> {
            std::optional<FileURL> url;
            try {
                fileSystem.createTmpDirectory();
                url = sharedFileURL(fileSystem, name);
                fileSystem.writeText(text, *url);
            } catch (...) {
                showCommandError(perform, std::current_exception(), "create_and_share_file_error_description");
                co_return;
            }
            Command::perform(perform, iOSAppAction::ShareFile{URL::fileURLWithPath(url->path().string(), false)});
        },
        std::move(name), std::move(text), std::move(fileSystem), std::move(perform));
}

TaskHandle<void> changeSorting(Models::ItemsSortingMode mode, Identifier spaceID,
                               std::shared_ptr<Database::Database> database, Perform perform) {
    return startTask(
        [](Models::ItemsSortingMode mode, Identifier spaceID, std::shared_ptr<Database::Database> database,
           Perform perform) -> Task<void> {
            try {
                Database::SpaceTable::updateSortBy(mode, spaceID, *database);
            } catch (...) {
                showError(perform, std::current_exception());
            }
            co_return;
        },
        mode, std::move(spaceID), std::move(database), std::move(perform));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
