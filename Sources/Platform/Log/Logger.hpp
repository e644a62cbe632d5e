#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

enum class LogLevel { debug, info, error, fault };

// One key=value pair of a log message. Values are private unless marked public: a private value is
// written as "<private>" unless the process runs with debug logging on.
struct LogField {
    std::string key;
    std::string value;
    bool isPublic = false;
};

namespace detail {
inline std::string logText(std::string_view text) {
    return std::string(text);
}
inline std::string logText(const char* text) {
    return text ? std::string(text) : std::string();
}
inline std::string logText(bool value) {
    return value ? "true" : "false";
}
template <typename Number>
requires std::integral<Number> || std::floating_point<Number> std::string logText(Number value) {
    return std::to_string(value);
}
}  // namespace detail

template <typename Value>
LogField logPublic(std::string key, const Value& value) {
    return {std::move(key), detail::logText(value), true};
}

template <typename Value>
LogField logPrivate(std::string key, const Value& value) {
    return {std::move(key), detail::logText(value), false};
}

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;  // the event phrase and its fields, private values already redacted
};

// Where log records go. The journal sink is always installed; others (a test's capture) are added.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

// Collects every record logged while it is alive, for tests to read.
// Final: it registers itself while it is being built, so a subclass's members would be reachable from other
// threads' logging before they exist and after they are gone; a caller that wants to hear of each record
// passes onRecord instead.
class LogCapture final : public LogSink {
public:
    LogCapture();
    // Each record is also handed to onRecord, on the logging thread, after it is kept.
    explicit LogCapture(std::function<void(const LogRecord&)> onRecord);
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void write(const LogRecord& record) override;
    std::vector<LogRecord> records() const;
    bool contains(std::string_view messagePart) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void debug(std::string_view event, std::initializer_list<LogField> fields = {}) const;
    void info(std::string_view event, std::initializer_list<LogField> fields = {}) const;
    void error(std::string_view event, std::initializer_list<LogField> fields = {}) const;
    void fault(std::string_view event, std::initializer_list<LogField> fields = {}) const;
    void log(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    // Debug logging shows private values and debug messages. It starts on when the environment
    // variable QUORIL_DEBUG_LOGGING is "1".
    static void setDebugLogging(bool enabled);
    static bool isDebugLogging();

private:
    std::string subsystem_;
    std::string category_;
};

// The message text for an event and its fields, as the sinks receive it.
std::string formatLogMessage(std::string_view event, std::initializer_list<LogField> fields, bool revealPrivate);

}  // namespace quoril
