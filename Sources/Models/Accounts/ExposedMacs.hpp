#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/ExposedMac.hpp"

#include <map>

namespace quoril::Models {

// The Macs of a document's "exposed_macs" object, keyed by member name. A member whose name is not
// base64url, or whose value reads as no Mac, is passed over; anything but an object gives no Macs.
std::map<Identifier, ExposedMac> exposedMacsIn(const JSON& document);
// The "exposed_macs" object of a map: one member per Mac, named by its identifier's text.
JSON exposedMacsObject(const std::map<Identifier, ExposedMac>& macs);

}  // namespace quoril::Models
