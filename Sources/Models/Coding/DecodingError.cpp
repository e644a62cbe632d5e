#include "Models/Coding/DecodingError.hpp"

namespace quoril::Models {
namespace {

const char* errorCaseName(DecodingError::Case errorCase) {
    switch (errorCase) {
        case DecodingError::Case::typeMismatch: return "typeMismatch";
        case DecodingError::Case::valueNotFound: return "valueNotFound";
        case DecodingError::Case::keyNotFound: return "keyNotFound";
        case DecodingError::Case::dataCorrupted: return "dataCorrupted";
    }
    return "unknown";
}

}  // namespace

DecodingError::DecodingError(Case errorCase, CodingPath codingPath, std::string debugDescription)
    : Error("Models.DecodingError", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase)),
      errorCase_(errorCase),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

}  // namespace quoril::Models
