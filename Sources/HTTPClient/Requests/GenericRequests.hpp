#pragma once

#include "HTTPClient/HTTPClient.hpp"

namespace quoril::HTTPClient::GenericRequests {

// What lies behind a URL without its body: HEAD first; a GET whose body is dropped unread only when HEAD is
// refused with a 4xx. Each request may take 5 s in all. Absent on any failure.
Task<std::optional<HTTPClient::Head>> headFromURL(std::shared_ptr<URLSession> shared, URL url);
// A plain GET of the URL, following redirects as the shared session does.
Net::Request requestForURL(const URL& url);

}  // namespace quoril::HTTPClient::GenericRequests
