#include "Platform/Foundation/TimeZone.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quoril {
namespace {

// The zone name in a path below a zoneinfo folder ("/usr/share/zoneinfo/Europe/Berlin").
std::string zoneNameInPath(const std::string& path) {
    std::size_t position = path.find("zoneinfo/");
    return position == std::string::npos ? path : path.substr(position + 9);
}

std::optional<TimeZone> systemZone() {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        if (auto zone = TimeZone::fromIdentifier(zoneNameInPath(target.string()))) return zone;
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file >> name) return TimeZone::fromIdentifier(name);
    return std::nullopt;
}

}  // namespace

std::optional<TimeZone> TimeZone::fromIdentifier(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    auto zone = icuSupport::timeZone(TimeZone(std::string(identifier)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    return TimeZone(std::string(identifier));
}

std::optional<TimeZone> TimeZone::fromSecondsFromGMT(int seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return std::nullopt;
    int minutes = seconds / 60;
    if (minutes == 0) return TimeZone("GMT");
    char name[16];
    int magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return TimeZone(name);
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

TimeZone TimeZone::current() {
    const char* variable = std::getenv("TZ");
    if (!variable) return systemZone().value_or(utc());
    std::string_view name(variable);
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return utc();
    return fromIdentifier(zoneNameInPath(std::string(name))).value_or(utc());
}

int TimeZone::secondsFromGMT(Date date) const {
    auto zone = icuSupport::timeZone(*this);
    std::int32_t raw = 0, daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(icuSupport::split(date).milliseconds, false, raw, daylight, status);
    return U_SUCCESS(status) ? (raw + daylight) / 1000 : 0;
}

}  // namespace quoril
