#pragma once

namespace quoril::detail {

// What a TimerToken holds: each timer source keeps its own state behind this.
class TimerTokenState {
public:
    virtual ~TimerTokenState() = default;
    virtual void cancel() = 0;
};

}  // namespace quoril::detail
