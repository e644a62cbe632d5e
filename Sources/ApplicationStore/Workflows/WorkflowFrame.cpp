#include "ApplicationStore/Workflows/WorkflowFrame.hpp"

#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Encryption/PublicBox.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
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

Date nextCreationTime() {
    static std::atomic<std::int64_t> last{0};
    const auto current =
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()).time_since_epoch().count();
    auto previous = last.load();
    std::int64_t next = 0;
    do {
        next = std::max<std::int64_t>(current, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return Date(std::chrono::microseconds(next));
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
