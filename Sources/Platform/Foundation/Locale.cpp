#include "Platform/Foundation/Locale.hpp"

#include <cstdlib>

namespace quoril {

Locale Locale::current() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@"));
        if (name == "C" || name == "POSIX" || name.empty()) break;
        return Locale(name);
    }
    return Locale("en_US_POSIX");
}

}  // namespace quoril
