#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"
#include "Models/Spaces/SpaceMetadata.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <optional>
#include <string>
#include <string_view>

// What every workflow shares: its error form, the target key pair of a space and the sealing of the
// space's metadata.
namespace quoril::ApplicationStore {

// A workflow's error: one case of its enumeration, named by Traits::caseName, optionally about one record.
template <typename Traits>
class WorkflowError : public CaseError<typename Traits::Case> {
public:
    using Case = typename Traits::Case;

    explicit WorkflowError(Case errorCase, std::optional<Identifier> recordID = std::nullopt)
        : CaseError<Case>(std::string(Traits::domain), errorCase, std::string(Traits::caseName(errorCase))),
          recordID_(std::move(recordID)) {}

    // The record the case names, where the case carries one (the space of missingTimelineForSpace).
    const std::optional<Identifier>& recordID() const noexcept { return recordID_; }

    friend bool operator==(const WorkflowError& first, const WorkflowError& second) noexcept {
        return first.errorCase() == second.errorCase() && first.recordID_ == second.recordID_;
    }

private:
    std::optional<Identifier> recordID_;
};

namespace Workflow {

// A new record's or activity's identifier: 16 random bytes.
Identifier newIdentifier();
Date now();
// The creation time of the index-th activity one call queues: the queue sends by creation time, which it
// keeps to the microsecond, so each later activity of the call gets a later microsecond.
Date creationTime(Date start, std::size_t index);
// The creation time of the next activity this process queues: now to the microsecond, and always after the
// one it gave before, so that activities queued one after the other (within one call or by calls that
// compose) go out in that order.
Date nextCreationTime();

// The newest generation of the space's key pairs: what is sealed for the space is sealed for it.
std::optional<Models::SpaceKeyPair> targetKeyPair(const Identifier& spaceID, SQLite::DatabaseProtocol& database);

// The encrypted metadata as sorted JSON text, sealed for the public key.
Data sealedMetadata(const Models::SpaceEncryptedMetadata& metadata, const Data& publicKey);

}  // namespace Workflow

}  // namespace quoril::ApplicationStore
