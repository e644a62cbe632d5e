#include "ApplicationStore/Processes/UserProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Workflows/AccountSpace.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Models/OutgoingActivities/OutgoingDeviceActivity.hpp"
#include "Platform/Foundation/SecureRandom.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("user-process");
    return logger;
}

}  // namespace

UserProcess::UserProcess(Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                         FileSystem fileSystem, LocalEnvironment::SettingsStore settings,
                         std::shared_ptr<PhoenixClient::PhoenixClient> socket, RemoveTrash removeTrash)
    : authentication_(std::move(authentication)),
      database_(std::move(database)),
      fileSystem_(std::move(fileSystem)),
      settings_(std::move(settings)),
      socket_(std::move(socket)),
      removeTrash_(std::move(removeTrash)) {
    if (!removeTrash_) removeTrash_ = [](const std::filesystem::path& trash) { std::filesystem::remove_all(trash); };
}

std::shared_ptr<UserProcess> UserProcess::make(Authentication::Authentication authentication,
                                               std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                               LocalEnvironment::SettingsStore settings,
                                               std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                               RemoveTrash removeTrash) {
    std::shared_ptr<UserProcess> process(new UserProcess(authentication, std::move(database), std::move(fileSystem),
                                                         std::move(settings), std::move(socket),
                                                         std::move(removeTrash)));
    process->following_.emplace(startTask(update, std::weak_ptr<UserProcess>(process), std::move(authentication)));
    return process;
}

UserProcess::~UserProcess() {
    if (following_) following_->cancel();
}

std::string UserProcess::accountTimelineName(const Models::CurrentAccount& account) {
    if (!account.name.empty()) return account.name;
    if (!account.emails.empty() && !account.emails.front().emailAddress.empty())
        return account.emails.front().emailAddress;
    return account.id.base64URLEncodedString();
}

Task<void> UserProcess::update(std::weak_ptr<UserProcess> weak, Authentication::Authentication authentication) {
    // Every value counts: a sign-out followed at once by a sign-in must still clean up first.
    auto users = authentication.userPublisher() | AsyncExtensions::allAsyncValues();
    auto iterator = users.makeAsyncIterator();
    while (true) {
        std::optional<std::optional<Models::CurrentUser>> next = co_await iterator.next();
        if (!next) co_return;
        auto process = weak.lock();
        if (!process) co_return;
        const std::optional<Models::CurrentUser>& user = *next;
        if (!user) {
            process->removeSignedOutUserFiles();
            continue;
        }
        if (user->account() && !user->account()->timelineID) {
            Task<void> creating = process->createAccountTimeline(*user);
            co_await std::move(creating);
        }
        try {
            process->fileSystem_.createTmpDirectory();
        } catch (const std::exception&) {
        }
    }
}

Task<void> UserProcess::createAccountTimeline(Models::CurrentUser user) {
    const Models::CurrentAccount& account = *user.account();
    const Models::CurrentDevice& device = user.device();
    const std::string accountID = account.id.base64URLEncodedString();
    try {
        const Workflow::NewAccountSpace created = Workflow::newAccountSpace(accountTimelineName(account), account.id);
        const Models::Space& space = created.space;
        const Models::SpaceKeyPair& keyPair = created.keyPair;
        const Models::Timeline& timeline = created.timeline;
        const Identifier& spaceID = space.id;
        const Identifier& keyPairID = keyPair.id;
        const Identifier& timelineID = timeline.id;
        Data metadata = Workflow::sealedMetadata(space.encryptedMetadata, keyPair.publicKey);
        Data sealedPrivateKey = Encryption::PublicBox::seal(keyPair.privateKey, account.sealingKeyPair.publicKey);
        using CreateTimeline = Models::OutgoingDeviceActivity::CreateTimeline;
        CreateTimeline request{
            CreateTimeline::Timeline{timelineID},
            CreateTimeline::Space{spaceID, space.name, std::string(space.theme.rawValue()), metadata},
            CreateTimeline::PublicKey{keyPairID, keyPair.publicKey, 0},
            CreateTimeline::EncryptedPrivateKey{Workflow::newIdentifier(), keyPairID, sealedPrivateKey}};

        Task<void> connecting = signInAndConnect(socket_, device, settings_);
        co_await std::move(connecting);
        Task<Phoenix::Channel> opening =
            socket_->channel("devices:" + device.id.base64URLEncodedString(), JSON::dictionary());
        Phoenix::Channel channel = co_await std::move(opening);
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<JSON> requesting = channel.request("create_account_timeline", request.json());
        JSON reply = co_await std::move(requesting);
        (void)reply;
        database_->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            Database::TimelineTable::upsert(timeline, transaction);
            Database::SpaceTable::upsert(space, transaction);
            Database::SpaceKeyPairTable::upsert(keyPair, transaction);
            Database::SpaceTable::addAccountsWithIDs({account.id}, spaceID, transaction);
        });
        log().debug("create account timeline",
                    {logPublic("id", timelineID.base64URLEncodedString()), logPublic("accountID", accountID)});
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        if (PhoenixClient::isConflictError(error)) {
            log().error("create multiple account timelines error", {logPublic("accountID", accountID)});
        } else {
            log().error("create account timeline error",
                        {logPublic("accountID", accountID), logPublic("error", errorDescription(error))});
        }
    }
}

void UserProcess::removeSignedOutUserFiles() const {
    // The file system's own locations of these four directories.
    const std::pair<std::filesystem::path, const char*> steps[] = {
        {fileSystem_.accountsDirectory().path(), "remove accounts directory"},
        {fileSystem_.directoryURL("velmora/in-progress-downloads").path(), "remove in-progress download directory"},
        {fileSystem_.directoryURL("velmora/items").path(), "remove items directory"},
        {fileSystem_.directoryURL("tmp").path(), "remove tmp directory"},
    };
    std::vector<std::filesystem::path> trash;
    for (const auto& [directory, text] : steps) {
        try {
            // A rename within the parent is atomic: from here on the name is free for the next user.
            Data random(8);
            fillWithSecureRandomBytes(random);
            auto aside = directory.parent_path() /
                         ("." + directory.filename().string() + ".removing-" + base64URLEncodedString(random));
            std::error_code error;
            std::filesystem::rename(directory, aside, error);
            if (error == std::errc::no_such_file_or_directory) continue;
            if (error) throw std::filesystem::filesystem_error("rename", directory, aside, error);
            trash.push_back(std::move(aside));
        } catch (const std::exception& error) {
            Logs::account().error(text, {logPublic("error", error.what())});
        }
    }
    if (trash.empty()) return;
    auto removing = [](RemoveTrash removeTrash, std::vector<std::filesystem::path> trash) -> Task<void> {
        for (const auto& directory : trash) {
            try {
                removeTrash(directory);
            } catch (const std::exception& error) {
                Logs::account().error("remove signed-out user files", {logPublic("error", error.what())});
            }
        }
        co_return;
    };
    startDetachedTask(removing, removeTrash_, std::move(trash));
}

}  // namespace quoril::ApplicationStore
