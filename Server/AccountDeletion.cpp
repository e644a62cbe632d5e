#include "Server/AccountDeletion.hpp"

#include "Platform/Log/Logger.hpp"

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "accounts");
    return logger;
}

ActivityLogs::Outcome refused(int code, std::string_view reason) {
    return {JSON::dictionary({{"status", JSON("error")},
                              {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}}),
            {},
            {}};
}

}  // namespace

ActivityLogs::Outcome AccountDeletion::run(SyncStorage& storage, const std::string& deviceID,
                                           const std::string& accountID, const Append& append) {
    if (storage.accountOfDevice(deviceID) != accountID) return refused(403, "forbidden");
    if (storage.isAccountDeleted(accountID) != false) return refused(404, "unknown account");

    const Principal account{Principal::Kind::account, accountID};
    const auto devices = storage.devicesOfAccount(accountID);
    ActivityLogs::Outcome outcome{JSON::dictionary({{"status", JSON("ok")}, {"response", JSON::dictionary()}}), {}, {}};
    for (const auto& timelineID : storage.timelinesOf(account)) {
        const auto timeline = storage.timeline(timelineID);
        storage.removeMember(timelineID, account);
        if (!timeline || timeline->deleted) continue;
        append(outcome, "timelines", timelineID, "account_left_timeline_activity",
               JSON::dictionary({{"account_id", JSON(accountID)}}));
        if (storage.members(timelineID).empty()) {
            storage.markTimelineDeleted(timelineID);
            outcome.closures.push_back({"timelines:" + timelineID, std::nullopt});
            continue;
        }
        if (timeline->owner == account) storage.clearOwner(timelineID);
        outcome.closures.push_back({"timelines:" + timelineID, devices});
    }
    storage.markAccountDeleted(accountID);
    outcome.disconnectedDevices = devices;
    log().info("account deleted", {logPublic("account", accountID), logPublic("devices", devices.size())});
    return outcome;
}

bool AccountDeletion::refuses(SyncStorage& storage, const std::string& deviceID) {
    auto account = storage.accountOfDevice(deviceID);
    return account && storage.isAccountDeleted(*account) == true;
}

}  // namespace quoril::Server
