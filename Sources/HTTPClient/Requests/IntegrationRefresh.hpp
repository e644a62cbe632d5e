#pragma once

#include "Models/Accounts/IntegrationCredential.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Net/HTTPEngine.hpp"

#include <exception>
#include <string_view>

namespace quoril::HTTPClient {

// Exchanging an integration's refresh token for a new access token at the product's web site.
namespace IntegrationRefresh {

// POST {web}/integrations/{type}/refresh with the refresh token as a form body: a query string ends up in the
// logs of every proxy and server on the way. 60 s idle limit; never follows a redirect.
Net::Request request(const URL& webBaseURL, const Models::IntegrationType& type, std::string_view refreshToken);

// The credential to store after a 200 or 201 answer. An answer without a new refresh token keeps the old one and
// its expiry: the old token stays valid, and dropping it would force the user to sign in again. A body that does
// not decode is a failure, folded as by afterFailure.
Models::IntegrationCredential afterSuccess(const Models::IntegrationCredential& credential, std::string_view body,
                                           Date now);
// The credential to store after any failure: an invalid grant replaces it with an error; otherwise an error
// credential stays as it is and a usable one keeps its tokens with the failure's reason.
Models::IntegrationCredential afterFailure(const Models::IntegrationCredential& credential,
                                           const std::exception_ptr& error);

}  // namespace IntegrationRefresh

}  // namespace quoril::HTTPClient
