#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Foundation/Date.hpp"

// What the three kinds of outgoing activity share.
namespace quoril::Models::OutgoingActivityKind {

// A new activity's identifier: 16 random bytes.
Identifier newIdentifier();
// A new activity's creation time.
Date now();

}  // namespace quoril::Models::OutgoingActivityKind
