// The user process's sign-out clean-up on a real directory tree: a slow removal never deletes the files of
// the user who signs in while it runs.
#include "ApplicationStore/Processes/UserProcess.hpp"

#include "Database/ApplicationDatabase.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

void writeFile(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "content";
}

TEST(UserProcess, ASlowSignOutCleanUpLeavesTheNextUsersFilesAlone) {
    quoril::testing::TemporaryDirectory folder;
    FileSystem fileSystem(folder.path());
    const auto items = fileSystem.directoryURL("velmora/items").path();
    const auto accounts = fileSystem.accountsDirectory().path();
    writeFile(items / "old-item" / "file");
    writeFile(accounts / "old-account");

    // Shared with removals that may still run (the tmp directory's) after the test has looked.
    struct Removal {
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> finished;
        std::mutex mutex;
        int calls = 0;
        int oldDirectoriesRemoved = 0;
    };
    auto removal = std::make_shared<Removal>();
    auto slowRemoval = [removal](const std::filesystem::path& trash) {
        {
            std::lock_guard lock(removal->mutex);
            if (removal->calls++ == 0) removal->started.set_value();
        }
        removal->released.wait();
        std::filesystem::remove_all(trash);
        std::string name = trash.filename().string();
        std::lock_guard lock(removal->mutex);
        if (name.starts_with(".items.") || name.starts_with(".accounts.")) {
            if (++removal->oldDirectoriesRemoved == 2) removal->finished.set_value();
        }
    };
    auto authentication = Authentication::Authentication::temporary();
    Models::CurrentDevice device{Identifier::random(16),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
    authentication.setCurrentDevice(device);
    auto process = UserProcess::make(authentication, Database::ApplicationDatabase::inMemory(), fileSystem,
                                     LocalEnvironment::SettingsStore::fake(),
                                     PhoenixClient::PhoenixClient::production(), slowRemoval);
    authentication.removeCurrentUser();
    removal->started.get_future().wait();

    // The next user arrives and stores a file while the old files are still being deleted.
    authentication.setCurrentDevice(device);
    writeFile(items / "new-item" / "file");
    removal->release.set_value();
    removal->finished.get_future().wait();

    EXPECT_TRUE(std::filesystem::exists(items / "new-item" / "file"));
    EXPECT_FALSE(std::filesystem::exists(items / "old-item"));
    EXPECT_FALSE(std::filesystem::exists(accounts / "old-account"));
}

}  // namespace
}  // namespace quoril::ApplicationStore
