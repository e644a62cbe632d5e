#include "ApplicationStore/Workflows/WorkflowFrame.hpp"

#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Encryption/PublicBox.hpp"

#include <sodium.h>

#include <array>
#include <chrono>

namespace quoril::ApplicationStore::Workflow {

Identifier newIdentifier() {
    return Identifier::random(16);
}

Date now() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

Date creationTime(Date start, std::size_t index) {
    return std::chrono::floor<std::chrono::microseconds>(start) +
           std::chrono::microseconds(static_cast<std::int64_t>(index));
}

std::optional<Models::SpaceKeyPair> targetKeyPair(const Identifier& spaceID, SQLite::DatabaseProtocol& database) {
    auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, database);
    if (pairs.empty()) return std::nullopt;
    return std::move(pairs.front());
}

Data sealedMetadata(const Models::SpaceEncryptedMetadata& metadata, const Data& publicKey) {
    const auto text = metadata.toJSON().encode();
    const Data bytes(text.begin(), text.end());
    return Encryption::PublicBox::seal(bytes, publicKey);
}

}  // namespace quoril::ApplicationStore::Workflow
