#pragma once

#include "JSON/JSON.hpp"
#include "Server/ActivityLogs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quoril::Server {

class IdentityTokens;
class SQLiteServerStorage;
class SpaceStorage;
class SyncStorage;

// The sign-in methods of the device channel and the account settings: e-mail codes, identity tokens,
// account creation, the account's own timeline, reading and updating the account and the device. Runs on
// the storage thread inside its transaction, like the activity logs it appends to.
class SignInEvents {
public:
    struct Options {
        // Development: codes are appended as "address code" lines to this file instead of being mailed.
        // Empty in production, where mail would go out and no code is written anywhere.
        std::filesystem::path emailOutbox;
        // Development: the built-in issuer whose tokens are trusted. Absent: every token is refused.
        const IdentityTokens* identityTokens = nullptr;
        std::function<std::int64_t()> now;  // seconds since 1970; the system clock when empty
        // Where the accounts' public forms are kept for the spaces they share; without it, an account's
        // changes reach its own log only.
        SpaceStorage* spaces = nullptr;
    };

    static constexpr std::int64_t codeLifetime = 600;
    static constexpr std::int64_t codeAttempts = 5;
    static constexpr std::int64_t codeRequestsPerHour = 5;
    // Devices made for a sign-in that never reached an account are removed after this many seconds.
    static constexpr std::int64_t abandonedDeviceLifetime = 86'400;

    SignInEvents(SQLiteServerStorage& storage, SyncStorage& logStorage, ActivityLogs& logs, Options options);

    // The answer to the event, or absent when it is not one of these.
    std::optional<ActivityLogs::Outcome> handle(const std::string& deviceID, const std::string& topic,
                                                const std::string& event, const JSON& payload);

private:
    using Outcome = ActivityLogs::Outcome;

    std::int64_t now() const;
    std::string nowText() const;
    void append(Outcome& outcome, const std::string& logKind, const std::string& logID, const std::string& type,
                JSON body);
    std::optional<JSON> account(const std::string& accountID);
    JSON codedAccount(const std::string& accountID);
    // A deleted account's record, addresses, pending codes and sign-in identities.
    void forgetAccount(const std::string& accountID);
    void noteSignInAttempt(const std::string& deviceID);
    void removeAbandonedDevices();
    std::optional<int> checkCode(const std::string& deviceID, const std::string& emailID, const std::string& code);
    Outcome attach(const std::string& deviceID, const std::string& accountID);

    Outcome sendEmailCode(const std::string& deviceID, const JSON& payload);
    Outcome signInWithEmail(const std::string& deviceID, const JSON& payload);
    Outcome signInWithIdentityToken(const std::string& deviceID, const JSON& payload);
    Outcome createAccount(const std::string& deviceID, const JSON& payload);
    Outcome createAccountTimeline(const std::string& deviceID, const JSON& payload);
    Outcome getAccount(const std::string& deviceID, const JSON& payload);
    Outcome updateDevice(const std::string& deviceID, const JSON& payload);
    Outcome updateAccount(const std::string& accountID, const JSON& payload);

    SQLiteServerStorage& storage_;
    SyncStorage& logStorage_;
    ActivityLogs& logs_;
    Options options_;
};

}  // namespace quoril::Server
