#include "ApplicationClient/DeviceFacts.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace quoril::ApplicationClient::DeviceFacts {

namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// A value of os-release: shell-style, possibly quoted.
std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::string modelFamily(std::string_view model) {
    auto digit = std::find_if(model.begin(), model.end(), [](char c) { return c >= '0' && c <= '9'; });
    return std::string(model.begin(), digit);
}

std::string nameAndVersion(std::string_view name, std::string_view version) {
    std::string result;
    bool inSpace = false;
    for (char c : name) {
        if (isSpace(c)) {
            if (!inSpace) result += '-';
            inSpace = true;
            continue;
        }
        inSpace = false;
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result + "-" + std::string(version);
}

std::string languageName(std::string_view localeIdentifier) {
    icu::Locale locale(std::string(localeIdentifier).c_str());
    std::string name;
    if (locale.getLanguage()[0] != '\0') {
        icu::UnicodeString display;
        locale.getDisplayLanguage(locale, display);
        name = utf8(display);
    }
    if (name.empty() || name == locale.getLanguage()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale minimal = locale;
        minimal.minimizeSubtags(status);
        name = U_SUCCESS(status) ? minimal.getName() : locale.getName();
        if (name.empty()) name = std::string(localeIdentifier);
    }
    if (locale.getCountry()[0] != '\0') name += " (" + std::string(locale.getCountry()) + ")";
    return name;
}

std::string productName() {
    std::ifstream file("/sys/class/dmi/id/product_name");
    std::string line;
    std::getline(file, line);
    while (!line.empty() && isSpace(line.back())) line.pop_back();
    return line;
}

OSRelease osRelease(const std::string& path) {
    std::ifstream file(path);
    OSRelease release;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("ID=")) release.id = unquoted(line.substr(3));
        if (line.starts_with("VERSION_ID=")) release.versionID = unquoted(line.substr(11));
    }
    return release;
}

std::string systemLanguage() {
    return languageName(icu::Locale::getDefault().getName());
}

std::uint64_t physicalMemory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace quoril::ApplicationClient::DeviceFacts
