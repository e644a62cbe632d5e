#pragma once

#include "Shared/EncryptionError.hpp"

#include <cstdint>
#include <utility>

namespace quoril::Shared {

enum class TrackerState { allocated, deallocated };

namespace detail {

// The owner of one working set of the primitive layer: move-only, so that no copy can free it twice.
// Releasing (deallocate() or destruction) marks the tracker released first, then wipes and frees the set.
template <typename WorkingSet, int (*release)(WorkingSet*)>
class Tracker {
public:
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    Tracker(Tracker&& other) noexcept : workingSet_(std::exchange(other.workingSet_, nullptr)) {}
    Tracker& operator=(Tracker&& other) noexcept {
        if (this != &other) {
            deallocate();
            workingSet_ = std::exchange(other.workingSet_, nullptr);
        }
        return *this;
    }
    ~Tracker() { deallocate(); }

    TrackerState state() const noexcept {
        return workingSet_ != nullptr ? TrackerState::allocated : TrackerState::deallocated;
    }

    void deallocate() noexcept {
        if (WorkingSet* workingSet = std::exchange(workingSet_, nullptr)) release(workingSet);
    }

protected:
    // Takes ownership of a freshly allocated set; null means it could not be allocated.
    explicit Tracker(WorkingSet* workingSet) : workingSet_(workingSet) {
        if (workingSet_ == nullptr) throw EncryptionError(EncryptionErrorCase::invalidPointerValue);
    }

    // The slot, or null once released.
    template <typename T>
    T* slot(T* WorkingSet::*member) const noexcept {
        return workingSet_ != nullptr ? workingSet_->*member : nullptr;
    }

    WorkingSet* allocatedSet() const {
        if (workingSet_ == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
        return workingSet_;
    }

private:
    WorkingSet* workingSet_;
};

// Capacities above this cannot be served (the primitive layer's limit).
void checkCapacity(std::int64_t capacity);

}  // namespace detail

}  // namespace quoril::Shared
