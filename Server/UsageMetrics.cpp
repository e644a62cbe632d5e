#include "Server/UsageMetrics.hpp"

#include <string>

namespace quoril::Server {

namespace {

// Why a report is refused, for the answer's reason.
std::string problem(const JSON& report) {
    if (!report.isObject()) return "body is not a JSON object";
    const JSON::Dictionary* counts = report.dictionaryValue("counts");
    if (!counts) return "missing or invalid counts";
    if (counts->size() != std::size(UsageMetrics::counterNames)) return "counts must hold the fifteen counters";
    for (std::string_view name : UsageMetrics::counterNames) {
        const JSON* value = report.find("counts")->find(name);
        if (!value || !value->isInteger() || *value->integerValue() < 0)
            return "invalid counter " + std::string(name);
    }
    for (std::string_view key : {"device_model", "os_version"}) {
        const std::string* text = report.stringValue(key);
        if (!text || text->size() > UsageMetrics::maximumTextSize) return "missing or invalid " + std::string(key);
    }
    return {};
}

}  // namespace

HTTPAnswer UsageMetrics::report(std::string_view body) {
    JSON report;
    try {
        report = JSON::decode(body);
    } catch (const JSON::Error&) {
        return DeviceRegistry::errorAnswer(400, "body is not JSON");
    }
    if (auto reason = problem(report); !reason.empty()) return DeviceRegistry::errorAnswer(400, reason);
    return {201, JSON::dictionary()};
}

}  // namespace quoril::Server
