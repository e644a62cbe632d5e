#pragma once

#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::Authentication {

using AccountTransform = std::function<std::optional<Models::CurrentAccount>(std::optional<Models::CurrentAccount>)>;
using DeviceTransform = std::function<std::optional<Models::CurrentDevice>(std::optional<Models::CurrentDevice>)>;

// Who is signed in on this device, and the way to change it. Four operations, each usable from any thread;
// everything else is built on them. The user is composed from an account part and a device part: an
// account set while nobody is signed in waits for a device.
struct Authentication {
    std::function<AnyPublisher<std::optional<Models::CurrentUser>, Never>()> userPublisher;
    std::function<std::optional<Models::CurrentUser>()> currentUser;
    // Applies the transform once, during the call, to the account (none unless an account is signed in).
    std::function<void(const AccountTransform&)> updateCurrentAccount;
    // Applies the transform once, during the call, to the device of either kind of user.
    std::function<void(const DeviceTransform&)> updateCurrentDevice;
    // Store the given account or device whole (nothing removes it) without reading the stored one first: an
    // explicit sign-in or sign-out, which also replaces a stored item that no longer reads. The setters below
    // use them; a client without them falls back to the updates.
    std::function<void(std::optional<Models::CurrentAccount>)> replaceCurrentAccount;
    std::function<void(std::optional<Models::CurrentDevice>)> replaceCurrentDevice;

    // A new client kept in memory only: nobody signed in, no account waiting.
    static Authentication temporary();
    // The client of this process: the user kept in the secure store, the account's private metadata in a
    // sealed file under the container, and a copy without any real key mirrored into the database. The
    // mirror runs on `mirrorQueue` (a serial queue of its own unless a test gives one).
    static Authentication persistent(std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                     LocalEnvironment::SecureStore secureStore,
                                     std::shared_ptr<Executor> mirrorQueue = nullptr);

    std::optional<Models::CurrentAccount> currentAccount() const;
    std::optional<Models::CurrentDevice> currentDevice() const;
    // The account's identifier for an account user, the device's for a device-only user.
    std::optional<Identifier> currentDeviceOrAccountID() const;

    // Each read subscribes anew; only the newest element not yet taken is kept.
    AsyncStream<std::optional<Models::CurrentUser>> users() const;
    AsyncStream<std::optional<Models::CurrentAccount>> accounts() const;
    AsyncStream<std::optional<Models::CurrentDevice>> devices() const;
    AsyncStream<bool> hasAccount() const;

    // Throws the update's error.
    void setCurrentAccount(std::optional<Models::CurrentAccount> account) const;
    // These never throw: a failed step changes nothing in memory and the next step still runs.
    void setCurrentDevice(std::optional<Models::CurrentDevice> device) const;
    void setCurrentUser(Models::CurrentAccount account, Models::CurrentDevice device) const;
    void removeCurrentUser() const;
    // Replaces the account's devices of the same ids (moving them to the end), then appends the rest; throws
    // the update's error.
    void addDevicesToAccount(std::vector<Models::Device> devices) const;
    void removeDevicesFromAccount(std::vector<Identifier> ids) const;

    // The first signed-in account whose generation is strictly greater than `generation`: at once when the
    // current one already is. Throws TimeoutError once `timeout` seconds have passed on the clock (at least
    // one nanosecond), CancellationError when cancelled or when the users end first. A failed wait that the
    // database's copy of the user could have answered is counted there.
    Task<Models::CurrentAccount> currentAccount(std::int64_t generation, std::shared_ptr<Database::Database> database,
                                                double timeout,
                                                std::shared_ptr<Clock> clock = Clock::continuous()) const;
};

}  // namespace quoril::Authentication
