#include "ApplicationStore/Helpers/LogCategories.hpp"

#include "LocalEnvironment/Bundle.hpp"

namespace quoril::ApplicationStore::Logs {

const std::string& logSubsystem() {
    static const std::string subsystem =
        LocalEnvironment::Bundle::main().bundleIdentifier().value_or("app.velmora.iosapp");
    return subsystem;
}

Logger makeLog(std::string_view category) {
    return Logger(logSubsystem(), std::string(category));
}

#define QUORIL_SHARED_LOG(function, category)       \
    const Logger& function() {                      \
        static const Logger log(makeLog(category)); \
        return log;                                 \
    }

QUORIL_SHARED_LOG(database, "database-side-effect")
QUORIL_SHARED_LOG(account, "account")
QUORIL_SHARED_LOG(download, "download-side-effect")
QUORIL_SHARED_LOG(phoenix, "phoenix-side-effect")
QUORIL_SHARED_LOG(picker, "picker")
QUORIL_SHARED_LOG(share, "brevant-side-effect")
QUORIL_SHARED_LOG(state, "state")
QUORIL_SHARED_LOG(url, "url")

#undef QUORIL_SHARED_LOG

}  // namespace quoril::ApplicationStore::Logs
