#pragma once

#include <array>
#include <string_view>

// The values CMake writes into the generated BuildSettings.cpp from its cache (cmake/BuildSettings.cmake).
namespace quoril::LocalEnvironment::BuildSettings {

extern const std::string_view httpAPIBaseURL;
extern const std::string_view httpUploadAPIBaseURL;
extern const std::string_view shareBaseURL;
// The main site, the alpha site, the staging site.
extern const std::array<std::string_view, 3> quorilBaseURLs;
extern const std::string_view websocketSharedSecret;
extern const std::string_view supportEmailAddress;
// The invitation code that new devices and accounts carry to the server.
extern const std::string_view inviteCode;
extern const bool isDebug;
extern const bool isProduction;

}  // namespace quoril::LocalEnvironment::BuildSettings
