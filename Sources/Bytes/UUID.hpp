#pragma once

#include <string>

namespace quoril {

// A new random (version 4) UUID in its upper-case 8-4-4-4-12 text form.
std::string randomUUIDString();

}  // namespace quoril
