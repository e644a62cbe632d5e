#pragma once

#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Follows the signed-in user for the life of the main application: gives an account without its own
// timeline one, keeps the temporary directory, and removes the files a signed-out user left. A removal
// always ends before the next user is handled, so it never deletes files of the user that follows.
class UserProcess : public std::enable_shared_from_this<UserProcess> {
public:
    // Deletes a directory already moved aside; the production one removes it with all it holds.
    using RemoveTrash = std::function<void(const std::filesystem::path&)>;

    // Starts following the users at once; releasing the process ends it.
    static std::shared_ptr<UserProcess> make(Authentication::Authentication authentication,
                                             std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                             LocalEnvironment::SettingsStore settings,
                                             std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                             RemoveTrash removeTrash = nullptr);
    ~UserProcess();

    static std::string accountTimelineName(const Models::CurrentAccount& account);
    // Creates the account's timeline on the server, then stores it; every failure is logged.
    Task<void> createAccountTimeline(Models::CurrentUser user);
    // Moves the accounts, in-progress download, items and tmp directories aside at once (each step runs
    // even when an earlier one failed; failures are logged), then deletes them in the background: files the
    // next user writes go into new directories that the deletion never touches.
    void removeSignedOutUserFiles() const;

private:
    UserProcess(Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                FileSystem fileSystem, LocalEnvironment::SettingsStore settings,
                std::shared_ptr<PhoenixClient::PhoenixClient> socket, RemoveTrash removeTrash);
    static Task<void> update(std::weak_ptr<UserProcess> weak, Authentication::Authentication authentication);

    Authentication::Authentication authentication_;
    std::shared_ptr<Database::Database> database_;
    FileSystem fileSystem_;
    LocalEnvironment::SettingsStore settings_;
    std::shared_ptr<PhoenixClient::PhoenixClient> socket_;
    RemoveTrash removeTrash_;
    std::optional<TaskHandle<void>> following_;
};

}  // namespace quoril::ApplicationStore
