#include "Models/ModelErrors.hpp"

namespace quoril::Models {
namespace {

const char* remoteCaseName(RemoteCodingError::Case errorCase) {
    switch (errorCase) {
        case RemoteCodingError::Case::invalidJSONObjectForType: return "invalidJSONObjectForType";
        case RemoteCodingError::Case::missingKey: return "missingKey";
        case RemoteCodingError::Case::unsupportedActivity: return "unsupportedActivity";
        case RemoteCodingError::Case::invalidJSON: return "invalidJSON";
        case RemoteCodingError::Case::missingDeviceID: return "missingDeviceID";
        case RemoteCodingError::Case::missingTimelineID: return "missingTimelineID";
    }
    return "unknown";
}

}  // namespace

RemoteCodingError::RemoteCodingError(Case errorCase, std::string text)
    : Error("Models.RemoteCodingError", static_cast<std::int64_t>(errorCase), remoteCaseName(errorCase)),
      errorCase_(errorCase),
      text_(std::move(text)) {}

OutgoingActivityError::OutgoingActivityError(Case errorCase, std::string text)
    : Error("Models.OutgoingActivityError", static_cast<std::int64_t>(errorCase), "invalidJSONObjectForType"),
      errorCase_(errorCase),
      text_(std::move(text)) {}

}  // namespace quoril::Models
