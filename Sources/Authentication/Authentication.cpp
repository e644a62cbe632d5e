#include "Authentication/Authentication.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Authentication/UserComposition.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"

#include <algorithm>
#include <exception>

namespace quoril::Authentication {

using AsyncExtensions::asyncValues;
using Models::CurrentAccount;
using Models::CurrentDevice;

namespace {

template <typename Value>
auto returning(Value value) {
    return [value = std::move(value)](const auto&) { return value; };
}

void dropError(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception&) {
        // The persistent client has logged it; these setters never throw.
    }
}

}  // namespace

std::optional<CurrentAccount> Authentication::currentAccount() const {
    return accountOf(currentUser());
}

std::optional<CurrentDevice> Authentication::currentDevice() const {
    return deviceOf(currentUser());
}

std::optional<Identifier> Authentication::currentDeviceOrAccountID() const {
    auto user = currentUser();
    if (!user) return std::nullopt;
    return user->id();
}

AsyncStream<std::optional<Models::CurrentUser>> Authentication::users() const {
    return userPublisher() | asyncValues();
}

AsyncStream<std::optional<CurrentAccount>> Authentication::accounts() const {
    return userPublisher() | map(accountOf) | removeDuplicates() | asyncValues();
}

AsyncStream<std::optional<CurrentDevice>> Authentication::devices() const {
    return userPublisher() | map(deviceOf) | removeDuplicates() | asyncValues();
}

AsyncStream<bool> Authentication::hasAccount() const {
    return userPublisher() | map(accountOf) | removeDuplicates() |
           map([](const std::optional<CurrentAccount>& account) { return account.has_value(); }) | removeDuplicates() |
           asyncValues();
}

void Authentication::setCurrentAccount(std::optional<CurrentAccount> account) const {
    if (replaceCurrentAccount) return replaceCurrentAccount(std::move(account));
    updateCurrentAccount(returning(std::move(account)));
}

void Authentication::setCurrentDevice(std::optional<CurrentDevice> device) const {
    dropError([&] {
        if (replaceCurrentDevice) return replaceCurrentDevice(std::move(device));
        updateCurrentDevice(returning(std::move(device)));
    });
}

void Authentication::setCurrentUser(CurrentAccount account, CurrentDevice device) const {
    dropError([&] { setCurrentAccount(std::move(account)); });
    setCurrentDevice(std::move(device));
}

void Authentication::removeCurrentUser() const {
    setCurrentDevice(std::nullopt);
    dropError([&] { setCurrentAccount(std::nullopt); });
}

void Authentication::addDevicesToAccount(std::vector<Models::Device> devices) const {
    updateCurrentAccount([&](std::optional<CurrentAccount> account) {
        if (!account) return account;
        std::erase_if(account->devices, [&](const Models::Device& existing) {
            return std::any_of(devices.begin(), devices.end(),
                               [&](const Models::Device& added) { return added.id == existing.id; });
        });
        account->devices.insert(account->devices.end(), devices.begin(), devices.end());
        return account;
    });
}

void Authentication::removeDevicesFromAccount(std::vector<Identifier> ids) const {
    updateCurrentAccount([&](std::optional<CurrentAccount> account) {
        if (!account) return account;
        std::erase_if(account->devices, [&](const Models::Device& existing) {
            return std::find(ids.begin(), ids.end(), existing.id) != ids.end();
        });
        return account;
    });
}

}  // namespace quoril::Authentication
