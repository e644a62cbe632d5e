#include "Models/Spaces/DaySpace.hpp"

namespace quoril::Models {

std::string DaySpace::description() const {
    return "day:" + id.day.stringValue() + ", space:" + id.spaceID.base64URLEncodedString() +
           ", isAccountSpace:" + (isAccountSpace ? "true" : "false");
}

}  // namespace quoril::Models
