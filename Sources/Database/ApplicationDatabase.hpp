#pragma once

#include "Database/Database.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include <filesystem>
#include <memory>

namespace quoril::LocalEnvironment {
struct SecureStore;
}

// How a process gets its one Database: the shared file or a private one in memory, at the current schema.
namespace quoril::Database::ApplicationDatabase {

// The shared file "velmora.db" in the directory (which the main application made), at the current schema,
// with this device's storage key loaded from the store. Opening, migrating and loading the key run under
// the directory's lock, so another process never migrates the same file at the same time, and a process
// that waited finds the version the first one wrote.
std::shared_ptr<Database> open(const std::filesystem::path& databaseDirectory,
                               const LocalEnvironment::SecureStore& store,
                               std::shared_ptr<Scheduler> remoteChangeScheduler = nullptr);

// A private in-memory database of its own, at the current schema.
std::shared_ptr<Database> inMemory();

// Empties every table in one transaction (a failing DELETE rolls all back), then re-runs this process's
// query publishers. The schema stays.
void deleteEverything(Database& database);

// Returns once a write transaction succeeds; TimeoutError when the time-out passes first. A probe that meets
// a busy, aborted, interrupted or closed database tries again every 0.1 s; any other error is thrown.
// Cancelling the calling task ends both the probe and the wait. The clock is the continuous one by default.
Task<void> isOpen(std::shared_ptr<Database> database, Clock::Duration timeout, std::shared_ptr<Clock> clock = nullptr);

}  // namespace quoril::Database::ApplicationDatabase
