#pragma once

#include "Platform/Async/TaskHandle.hpp"

#include <ranges>
#include <vector>

namespace quoril::AsyncExtensions {

template <typename Sequence, typename Transform>
using MappedValue = quoril::detail::TaskValueOf<Transform, std::ranges::range_value_t<Sequence>>;

// Awaits the transform (a callable returning a Task) for one element after another, on the calling
// task. The first error ends the call: the elements after it are never transformed.
template <std::ranges::input_range Sequence, typename Transform>
Task<std::vector<MappedValue<Sequence, Transform>>> asyncMap(Sequence sequence, Transform transform) {
    std::vector<MappedValue<Sequence, Transform>> results;
    for (auto&& element : sequence) {
        auto pending = transform(element);
        auto result = co_await std::move(pending);
        results.push_back(std::move(result));
    }
    co_return results;
}

// Starts one task on the task pool per element, all before awaiting any, and collects their values in
// the order of the sequence. The error of the first failing element in that order ends the call; the
// other tasks are not cancelled, they run to their end unseen. Cancelling the caller cancels none of
// them. Meant for batches whose size the caller already bounds.
template <std::ranges::input_range Sequence, typename Transform>
Task<std::vector<MappedValue<Sequence, Transform>>> concurrentMap(Sequence sequence, TaskPriority priority,
                                                                  Transform transform) {
    using Value = MappedValue<Sequence, Transform>;
    using Element = std::ranges::range_value_t<Sequence>;
    std::vector<TaskHandle<Value>> tasks;
    for (auto&& element : sequence) tasks.push_back(startTask(priority, transform, Element(element)));
    auto valueOf = [](TaskHandle<Value> task) -> Task<Value> {
        auto value = co_await task.value();
        co_return value;
    };
    auto results = co_await asyncMap(std::move(tasks), valueOf);
    co_return results;
}

// As above, at the running task's priority.
template <std::ranges::input_range Sequence, typename Transform>
Task<std::vector<MappedValue<Sequence, Transform>>> concurrentMap(Sequence sequence, Transform transform) {
    return concurrentMap(std::move(sequence), TaskBase::currentPriority(), std::move(transform));
}

}  // namespace quoril::AsyncExtensions
