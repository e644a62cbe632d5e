#include "LocalEnvironment/Keychain.hpp"

namespace quoril::LocalEnvironment {

namespace {

const char* operationName(Keychain::Error::Operation operation) {
    switch (operation) {
        case Keychain::Error::Operation::add: return "add";
        case Keychain::Error::Operation::copyMatching: return "copyMatching";
        case Keychain::Error::Operation::deleteItem: return "delete";
        case Keychain::Error::Operation::update: return "update";
    }
    return "unknown";
}

// A failure is thrown, not logged: its callers log it with their own context, once.
[[noreturn]] void fail(const KeychainBackend::Answer& answer, Keychain::Error::Operation operation,
                       std::string_view key) {
    throw Keychain::Error(answer.status, operation, std::string(key), answer.message);
}

}  // namespace

Keychain::Error::Error(std::int32_t value, Operation operation, std::string item, std::string message)
    : quoril::Error("app.velmora.keychain", value, operationName(operation), {{"item", item}}),
      value_(value),
      operation_(operation),
      item_(std::move(item)),
      message_(std::move(message)) {}

std::string Keychain::Error::operationDescription() const {
    switch (operation_) {
        case Operation::add: return "add " + item_;
        case Operation::copyMatching: return "copy matching " + item_;
        case Operation::deleteItem: return "delete " + item_;
        case Operation::update: return "update " + item_;
    }
    return item_;
}

std::string Keychain::Error::description() const {
    return operationDescription() + ": " + (message_.empty() ? std::to_string(value_) : message_);
}

std::shared_ptr<Keychain> Keychain::make(std::string accountName, std::optional<std::string> accessGroup,
                                         bool isSynchronized, KeychainBackend backend) {
    return std::make_shared<Keychain>(std::move(accountName), std::move(accessGroup), isSynchronized,
                                      std::move(backend));
}

Keychain::Keychain(std::string accountName, std::optional<std::string> accessGroup, bool isSynchronized,
                   KeychainBackend backend)
    : accountName_(std::move(accountName)),
      accessGroup_(std::move(accessGroup)),
      isSynchronized_(isSynchronized),
      backend_(std::move(backend)) {}

KeychainItemQuery Keychain::baseQuery(std::string_view key) const {
    return {accountName_, accessGroup_, isSynchronized_, std::string(key)};
}

bool Keychain::exists(std::string_view key) const {
    try {
        return backend_.copyMatching(baseQuery(key), false).status == KeychainStatus::success;
    } catch (...) {
        return false;
    }
}

std::optional<Data> Keychain::data(std::string_view key) const {
    auto query = baseQuery(key);
    // The existence check tells "not there" from "store failed": only the first reads as nothing.
    auto check = backend_.copyMatching(query, false);
    if (check.status == KeychainStatus::itemNotFound) return std::nullopt;
    if (check.status != KeychainStatus::success) fail(check, Error::Operation::copyMatching, key);

    auto answer = backend_.copyMatching(query, true);
    if (answer.status == KeychainStatus::itemNotFound) return std::nullopt;
    if (answer.status != KeychainStatus::success) fail(answer, Error::Operation::copyMatching, key);
    return std::move(answer.data);
}

void Keychain::add(const Data& value, std::string_view key) const {
    auto accessible = isSynchronized_ ? KeychainAccessibility::afterFirstUnlock
                                      : KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
    auto answer = backend_.add(baseQuery(key), accessible, value);
    if (answer.status != KeychainStatus::success) fail(answer, Error::Operation::add, key);
}

void Keychain::update(const Data& value, std::string_view key) const {
    auto answer = backend_.update(baseQuery(key), value);
    if (answer.status != KeychainStatus::success) fail(answer, Error::Operation::update, key);
}

void Keychain::deleteItem(std::string_view key) const {
    auto answer = backend_.deleteItem(baseQuery(key));
    if (answer.status != KeychainStatus::success && answer.status != KeychainStatus::itemNotFound) {
        fail(answer, Error::Operation::deleteItem, key);
    }
}

void Keychain::write(const Data& value, std::string_view key) const {
    if (exists(key)) return update(value, key);
    if (exists(key)) deleteItem(key);
    try {
        add(value, key);
    } catch (const Error& error) {
        // Another writer added the item since the check: replace its value.
        if (error.value() != KeychainStatus::duplicateItem) throw;
        update(value, key);
    }
}

void Keychain::set(const std::optional<std::string>& text, std::string_view key) const {
    if (!text) return deleteItem(key);
    write(Data(text->begin(), text->end()), key);
}

}  // namespace quoril::LocalEnvironment
