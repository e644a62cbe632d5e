#pragma once

#include "Database/Tables/DatabaseTable.hpp"

#include <cstdint>
#include <string_view>

namespace quoril::Database {

// The position from which the next read of one server log (an account's, a device's or a timeline's)
// continues.
struct SyncOffset {
    enum class Type { account, device, timeline };

    Identifier id;
    Type type = Type::account;
    std::int64_t offset = 0;

    static std::string_view rawValue(Type type);
    static std::optional<Type> typeFromRawValue(std::string_view rawValue);

    friend bool operator==(const SyncOffset&, const SyncOffset&) = default;
};

// One row per log, keyed by (id, type). The common operations by identifier do not tell the kinds apart.
template <>
struct RecordTable<SyncOffset> : TableOperations<SyncOffset, RecordTable<SyncOffset>> {
    static constexpr std::string_view tableName = "sync_offsets";

    static Arguments asArguments(const SyncOffset& offset);
    // A type text other than the three throws Models::DecodingError (dataCorrupted, "invalid type").
    static SyncOffset fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    // The statement the migrator runs, directly on the handle.
    static void createSyncOffsetsTable(DatabaseProtocol& database);
    // A second row of the same log fails with the engine's constraint error.
    static void insert(const SyncOffset& offset, DatabaseProtocol& database);
};

using SyncOffsetTable = RecordTable<SyncOffset>;

}  // namespace quoril::Database
