#include "Platform/Log/Logger.hpp"

#include <syslog.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace quoril {
namespace {

std::atomic<bool>& debugLogging() {
    static std::atomic<bool> enabled{[] {
        const char* value = std::getenv("QUORIL_DEBUG_LOGGING");
        return value && std::string_view(value) == "1";
    }()};
    return enabled;
}

struct SinkRegistry {
    std::mutex mutex;
    std::vector<LogSink*> sinks;
};

SinkRegistry& registry() {
    static SinkRegistry instance;
    return instance;
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return LOG_DEBUG;
        case LogLevel::info: return LOG_INFO;
        case LogLevel::error: return LOG_ERR;
        case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "info";
}

// Machines without a journal (containers, CI) still get the line, on standard error. The journal
// library drops messages silently when its socket is missing, so the socket is looked for first.
void writeToJournal(const LogRecord& record) {
    int result = -1;
    if (::access("/run/systemd/journal/socket", W_OK) == 0) {
        result = sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%d", syslogPriority(record.level),
                                 "QUORIL_SUBSYSTEM=%s", record.subsystem.c_str(), "QUORIL_CATEGORY=%s",
                                 record.category.c_str(), nullptr);
    }
    if (result < 0) {
        std::fprintf(stderr, "[%s %s] %s: %s\n", record.subsystem.c_str(), record.category.c_str(),
                     levelName(record.level), record.message.c_str());
    }
}

bool needsQuotes(std::string_view value) {
    return value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
               return c == ' ' || c == '"' || c == '=' || c == '\n' || c == '\t';
           });
}

void appendValue(std::string& out, std::string_view value) {
    if (!needsQuotes(value)) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::string formatLogMessage(std::string_view event, std::initializer_list<LogField> fields, bool revealPrivate) {
    std::string message(event);
    for (const LogField& field : fields) {
        message += ' ';
        message += field.key;
        message += '=';
        if (field.isPublic || revealPrivate) {
            appendValue(message, field.value);
        } else {
            message += "<private>";
        }
    }
    return message;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::debug(std::string_view event, std::initializer_list<LogField> fields) const {
    log(LogLevel::debug, event, fields);
}
void Logger::info(std::string_view event, std::initializer_list<LogField> fields) const {
    log(LogLevel::info, event, fields);
}
void Logger::error(std::string_view event, std::initializer_list<LogField> fields) const {
    log(LogLevel::error, event, fields);
}
void Logger::fault(std::string_view event, std::initializer_list<LogField> fields) const {
    log(LogLevel::fault, event, fields);
}

void Logger::log(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) const {
    const bool debugOn = isDebugLogging();
    if (level == LogLevel::debug && !debugOn) return;
    LogRecord record{subsystem_, category_, level, formatLogMessage(event, fields, debugOn)};
    writeToJournal(record);
    SinkRegistry& sinks = registry();
    std::lock_guard lock(sinks.mutex);
    for (LogSink* sink : sinks.sinks) sink->write(record);
}

void Logger::setDebugLogging(bool enabled) {
    debugLogging().store(enabled);
}
bool Logger::isDebugLogging() {
    return debugLogging().load();
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
    std::function<void(const LogRecord&)> onRecord;
};

LogCapture::LogCapture() : LogCapture(std::function<void(const LogRecord&)>()) {}

LogCapture::LogCapture(std::function<void(const LogRecord&)> onRecord) : state_(std::make_unique<State>()) {
    state_->onRecord = std::move(onRecord);
    std::lock_guard lock(registry().mutex);
    registry().sinks.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(registry().mutex);
    std::erase(registry().sinks, this);
}

void LogCapture::write(const LogRecord& record) {
    {
        std::lock_guard lock(state_->mutex);
        state_->records.push_back(record);
    }
    if (state_->onRecord) state_->onRecord(record);
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

bool LogCapture::contains(std::string_view messagePart) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->records.begin(), state_->records.end(),
                       [&](const LogRecord& record) { return record.message.find(messagePart) != std::string::npos; });
}

}  // namespace quoril
