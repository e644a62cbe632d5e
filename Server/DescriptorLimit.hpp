#pragma once

#include <sys/resource.h>

namespace quoril::Server {

// Raises the soft limit of open descriptors to the hard one, so that every socket the system allows can
// be served; returns the limit now in force. A limit that cannot be raised is left as it is.
rlim_t raiseDescriptorLimit();

}  // namespace quoril::Server
