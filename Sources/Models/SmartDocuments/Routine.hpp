#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/RoutineSchedule.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace quoril::Models {

// A saved prompt that runs with a chosen provider, by hand or on a schedule.
struct Routine {
    // The most text the scratchpad may hold; the code that writes it refuses more.
    static constexpr std::size_t maxScratchpadLength = 50000;

    Identifier id;
    std::string name;
    std::string prompt;
    // Notes carried from run to run.
    std::string scratchpad;
    SmartDocument::Provider provider;
    std::optional<RoutineSchedule> schedule;
    bool isEnabled = true;
    // The last sign of life of a run in progress.
    std::optional<Date> heartbeatAt;
    // The moment the last run stands for: the reference for the next one.
    std::optional<Date> lastRunAt;
    Date createdAt;
    Date updatedAt;

    // A run counts as alive for 120 seconds after its heartbeat.
    std::optional<Date> heartbeatExpiresAt() const;
    bool isRunning(Date now) const;
    // A new interval routine is due at once (its creation time).
    std::optional<Date> nextRunDate() const;
    bool isDue(Date now) const;
    // The scheduled moment a run started now stands for: now for an interval, else the latest missed moment.
    std::optional<Date> latestDueRunDate(Date now) const;

    friend bool operator==(const Routine&, const Routine&) = default;
    std::size_t hash() const noexcept;
};

// One run of a routine, whose conversation an attachment holds.
struct RoutineRun {
    Identifier id;
    Identifier routineID;
    Identifier attachmentID;
    Date createdAt;

    friend bool operator==(const RoutineRun&, const RoutineRun&) = default;
    std::size_t hash() const noexcept { return hashFields(id, routineID, attachmentID, createdAt); }
};

}  // namespace quoril::Models
