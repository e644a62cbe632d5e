#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <functional>
#include <memory>

namespace quoril::CombineExtensions {

// Handed out with every value of againAt(): through it the subscriber asks for the latest value to be
// delivered once more at a time of its choosing.
class AgainAtTimer {
public:
    using Time = Scheduler::Time;

    AgainAtTimer(Time now, std::shared_ptr<Scheduler> scheduler, std::function<void(Time)> onRepublishAt)
        : now_(now), scheduler_(std::move(scheduler)), onRepublishAt_(std::move(onRepublishAt)) {}

    // The scheduler's time read just before the paired value was delivered.
    Time now() const { return now_; }
    // Asks for the latest value again at the time; a later request replaces an earlier one. Does nothing once
    // the subscription has completed or ended.
    void republish(Time time) const { onRepublishAt_(time); }
    // The scheduler time of a wall-clock date: the scheduler's time now advanced by the date's distance
    // ahead (none for a date not ahead), held at the end of the time range for a date too far ahead.
    Time time(Date date) const;

private:
    const Time now_;
    const std::shared_ptr<Scheduler> scheduler_;
    const std::function<void(Time)> onRepublishAt_;
};

}  // namespace quoril::CombineExtensions
