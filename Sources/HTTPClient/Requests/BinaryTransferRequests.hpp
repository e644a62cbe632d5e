#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Net/HTTPEngine.hpp"

#include <filesystem>
#include <string>

namespace quoril::HTTPClient {

// The requests of attachment content. The device is named in the path, which every member of a space can see, so
// both requests also carry the device header and a nonce signed with the device's key: the server serves only the
// device that proves itself. Neither follows a redirect.
namespace BinaryTransferRequests {

inline constexpr const char* contentType = "application/x.velmora.binary.v1";

// GET {api}/binary/api/user/{device}/downloads/{attachment}, 60 s idle limit.
Net::Request download(const URL& apiBaseURL, const Identifier& deviceID, const Identifier& attachmentID,
                      const std::string& nonce);
// PUT {upload}/binary/api/user/{device} with the body file, 60 s idle limit.
Net::Request upload(const URL& uploadBaseURL, const Identifier& deviceID, const std::filesystem::path& bodyFile,
                    const std::string& nonce);

}  // namespace BinaryTransferRequests

}  // namespace quoril::HTTPClient
