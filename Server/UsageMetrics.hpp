#pragma once

#include "Server/DeviceRegistry.hpp"

#include <string_view>

namespace quoril::Server {

// POST /api/v1/ma: a device's usage counters with its model and system version. Reports carry no identity
// and are checked, then discarded: this server keeps no usage statistics.
class UsageMetrics {
public:
    // The fifteen counters every report carries, in key order.
    static constexpr std::string_view counterNames[] = {
        "accountGenerationInconsistencyCount", "activateAppCount",
        "copyItemToSpaceCount",                "copyPrivateItemLinkCount",
        "copyPublicItemLinkCount",             "createSmartDocumentCount",
        "followUpSmartDocumentCount",          "launchAppCount",
        "missingKeyPairsForAccountCount",      "missingKeyPairsForDeviceCount",
        "shareSpaceDirectlyWithFriendCount",   "shareSpaceViaShareSheetCount",
        "smartRenameCount",                    "viewTodaySpaceCount",
        "viewWhatsNewCount"};
    // Bound of the two descriptive texts, in bytes.
    static constexpr std::size_t maximumTextSize = 256;

    // 201 for a well-formed report; 400 with the reason otherwise.
    static HTTPAnswer report(std::string_view body);
};

}  // namespace quoril::Server
