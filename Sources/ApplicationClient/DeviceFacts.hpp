#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Facts about the machine and the system, and the rules that shape them.
namespace quoril::ApplicationClient::DeviceFacts {

// The model text up to its first digit ("MacBookPro18,3" gives "MacBookPro"); the whole text without digits.
std::string modelFamily(std::string_view model);
// The system name lower-cased, every run of white space made "-", then "-" and the version ("debian-12").
std::string nameAndVersion(std::string_view name, std::string_view version);
// "English (US)": the language's own name, then the region in brackets when there is one.
std::string languageName(std::string_view localeIdentifier);

// The machine's product name (/sys/class/dmi/id/product_name); empty when unreadable.
std::string productName();
// The system's ID and VERSION_ID from /etc/os-release; empty texts when unreadable.
struct OSRelease {
    std::string id;
    std::string versionID;
};
OSRelease osRelease(const std::string& path = "/etc/os-release");
// The language of the process's default locale.
std::string systemLanguage();
std::uint64_t physicalMemory();

}  // namespace quoril::ApplicationClient::DeviceFacts
