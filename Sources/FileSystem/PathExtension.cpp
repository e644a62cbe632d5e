#include "FileSystem/PathExtension.hpp"

#include <algorithm>

namespace quoril {

namespace {

// The path without trailing separators (a path of separators only stays as it is).
std::string_view trimmingTrailingSeparators(std::string_view path) {
    std::size_t end = path.find_last_not_of('/');
    return end == std::string_view::npos ? path : path.substr(0, end + 1);
}

// Where the extension's full stop sits in path, or npos.
std::size_t extensionDot(std::string_view path) {
    std::size_t componentStart = path.find_last_of('/');
    componentStart = componentStart == std::string_view::npos ? 0 : componentStart + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot <= componentStart || dot + 1 == path.size()) {
        return std::string_view::npos;
    }
    return dot;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

std::string fileExtension(std::string_view path) {
    std::string_view trimmed = trimmingTrailingSeparators(path);
    std::size_t dot = extensionDot(trimmed);
    return dot == std::string_view::npos ? std::string() : std::string(trimmed.substr(dot + 1));
}

std::string deletingFileExtension(std::string_view path) {
    std::string_view trimmed = trimmingTrailingSeparators(path);
    std::size_t dot = extensionDot(trimmed);
    return dot == std::string_view::npos ? std::string(path) : std::string(trimmed.substr(0, dot));
}

std::string appendingPathExtension(std::string_view path, std::string_view pathExtension) {
    if (pathExtension.empty()) return std::string(path);
    if (equalIgnoringCase(fileExtension(path), pathExtension)) return std::string(path);
    std::string_view trimmed = trimmingTrailingSeparators(path);
    // Nothing to join the extension to: keep the text and add the extension as it is.
    if (trimmed.empty() || trimmed.find_first_not_of('/') == std::string_view::npos || pathExtension.front() == '/') {
        return std::string(path) + "." + std::string(pathExtension);
    }
    return std::string(trimmed) + "." + std::string(pathExtension);
}

}  // namespace quoril
