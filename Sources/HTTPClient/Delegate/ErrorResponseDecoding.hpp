#pragma once

#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Foundation/Data.hpp"

#include <optional>

namespace quoril::HTTPClient {

// The error body of a smart-document request, tried as each body its provider (or, without one, its kind) may
// send, then as the maker's; nothing when no step decodes.
std::optional<HTTPErrorResponse> decodeErrorResponse(const std::optional<Models::SmartDocument::Provider>& provider,
                                                     Models::SmartDocument::Provider::Kind kind, const Data& data);

}  // namespace quoril::HTTPClient
