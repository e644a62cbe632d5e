#include "ApplicationStore/Sync/ActivitySupport.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"

namespace quoril::ApplicationStore::ActivitySupport {

const Logger& log() {
    static const Logger logger(Logs::makeLog("activities-client"));
    return logger;
}

Data jsonBytes(const JSON& json) {
    const auto text = json.encode();
    return Data(text.begin(), text.end());
}

JSON jsonFromBytes(const Data& bytes) {
    return JSON::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quoril::ApplicationStore::ActivitySupport
