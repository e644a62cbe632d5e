#pragma once

#include "JSON/JSON.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/SyncStorage.hpp"

#include <functional>
#include <string>

namespace quoril::Server {

// delete_account on accounts:<account>, inside the activity logs' transaction. Only a device of the account
// asks; an account already deleted answers 404. The account leaves every timeline (account_left_timeline in
// each): a timeline it owned keeps its other members and no owner, one without members is deleted. The
// account is marked deleted and every socket of its devices is closed after the reply; their later
// connects are refused.
class AccountDeletion {
public:
    using Append = std::function<void(ActivityLogs::Outcome&, const std::string& logKind, const std::string& logID,
                                      const std::string& type, JSON body)>;

    static ActivityLogs::Outcome run(SyncStorage& storage, const std::string& deviceID, const std::string& accountID,
                                     const Append& append);
    // Whether the device belongs to a deleted account: such a device is refused a socket.
    static bool refuses(SyncStorage& storage, const std::string& deviceID);
};

}  // namespace quoril::Server
