#include "Models/Coding/ModelErrors.hpp"

#include "Models/Coding/Hashing.hpp"

namespace quoril::Models {
namespace {

const char* remoteCaseName(RemoteCodingError::Case errorCase) {
    switch (errorCase) {
        case RemoteCodingError::Case::invalidJSONObjectForType: return "invalidJSONObjectForType";
        case RemoteCodingError::Case::missingKey: return "missingKey";
        case RemoteCodingError::Case::invalidJSON: return "invalidJSON";
        case RemoteCodingError::Case::missingDeviceID: return "missingDeviceID";
        case RemoteCodingError::Case::missingTimelineID: return "missingTimelineID";
        case RemoteCodingError::Case::unsupportedActivity: return "unsupportedActivity";
    }
    return "unknown";
}

const char* outgoingCaseName(OutgoingActivityError::Case errorCase) {
    switch (errorCase) {
        case OutgoingActivityError::Case::invalidJSONObjectForType: return "invalidJSONObjectForType";
        case OutgoingActivityError::Case::missingKey: return "missingKey";
        case OutgoingActivityError::Case::invalidJSON: return "invalidJSON";
        case OutgoingActivityError::Case::missingDeviceID: return "missingDeviceID";
        case OutgoingActivityError::Case::missingTimelineID: return "missingTimelineID";
        case OutgoingActivityError::Case::unsupportedOutgoingActivity: return "unsupportedOutgoingActivity";
    }
    return "unknown";
}

}  // namespace

RemoteCodingError::RemoteCodingError(Case errorCase, std::string text)
    : Error("Models.RemoteCodingError", static_cast<std::int64_t>(errorCase), remoteCaseName(errorCase)),
      errorCase_(errorCase),
      text_(std::move(text)) {}

std::size_t RemoteCodingError::hash() const noexcept {
    return hashFields(static_cast<int>(errorCase_), text_);
}

OutgoingActivityError::OutgoingActivityError(Case errorCase, std::string text)
    : Error("Models.OutgoingActivityError", static_cast<std::int64_t>(errorCase), outgoingCaseName(errorCase)),
      errorCase_(errorCase),
      text_(std::move(text)) {}

std::size_t OutgoingActivityError::hash() const noexcept {
    return hashFields(static_cast<int>(errorCase_), text_);
}

}  // namespace quoril::Models
