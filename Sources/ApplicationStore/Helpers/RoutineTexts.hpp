#pragma once

#include "Models/SmartDocuments/Routine.hpp"
#include "Models/SmartDocuments/RoutineSchedule.hpp"

#include <string>
#include <string_view>

// Texts about routines meant for the model: a schedule in a short English phrase, and the block of
// instructions for running a saved routine.
namespace quoril::ApplicationStore {

// "every 15 minutes", "every hour", "every 2 hours", "daily at " + time, weekdays + " at " + time,
// "once on " + date; times and dates in the current locale and time zone.
std::string makeDescription(const Models::RoutineSchedule& schedule);

// The routine block; `previousRuns` lists earlier runs' attachment identifiers (empty: none). Nothing in
// the block is escaped.
std::string routineContextPrompt(const Models::Routine& routine, std::string_view previousRuns);

}  // namespace quoril::ApplicationStore
