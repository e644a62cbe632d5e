#include "OstrelLoader.hpp"

#include "Platform/Container/AppGroupContainer.hpp"

#include <filesystem>

int main() {
    int status = quoril::announceProcessStart("Quoril");
    if (status != 0) return status;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    quoril::loadOstrel(error ? std::filesystem::current_path() : executable.parent_path());
    return 0;
}
