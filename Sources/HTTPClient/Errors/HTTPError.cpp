#include "HTTPClient/Errors/HTTPError.hpp"

#include "Localization/Localization.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quoril::HTTPClient {

namespace {

struct Row {
    std::int64_t code;
    std::string_view key;
};

// Row order is the case order of the two enumerations; keys are spelled as the stored texts have them.
constexpr std::array<Row, 42> statusTable{{
    {400, "http_error_bad_request_reason"},
    {401, "http_error_unathorized_reason"},
    {402, "http_error_payment_required_reason"},
    {403, "http_error_forbidden_reason"},
    {404, "http_error_not_found_reason"},
    {405, "http_error_method_not_allowed_reason"},
    {406, "http_error_not_acceptable_reason"},
    {407, "http_error_proxy_authentication_required_reason"},
    {408, "http_error_request_timeout_reason"},
    {409, "http_error_conflict_reason"},
    {410, "http_error_gone_reason"},
    {411, "http_error_length_required_reason"},
    {412, "http_error_precondition_failed_reason"},
    {413, "http_error_payload_too_large_reason"},
    {414, "http_error_request_uri_too_long_reason"},
    {415, "http_error_unsupported_media_type_reason"},
    {416, "http_error_requested_range_not_satisfied_reason"},
    {417, "http_error_expectation_failed_reason"},
    {418, "http_error_i_am_a_teapot_reason"},
    {421, "http_error_misdirected_request_reason"},
    {422, "http_error_unprocessable_entity_reason"},
    {423, "http_error_locked_reason"},
    {424, "http_error_failed_dependency_reason"},
    {426, "http_error_upgrade_required_reason"},
    {428, "http_error_precondition_required_reason"},
    {429, "http_error_too_many_requests_reason"},
    {431, "http_error_request_header_fields_too_large_reason"},
    {444, "http_error_connection_closed_without_response_reason"},
    {451, "http_error_unavailable_for_legal_reasons_reason"},
    {499, "http_error_client_closed_request_reason"},
    {500, "http_error_internal_server_error_reason"},
    {501, "http_error_not_implemented_reason"},
    {502, "http_error_not_bad_gateway_reason"},
    {503, "http_error_service_unavailable_reason"},
    {504, "http_error_gateway_timeout_reason"},
    {505, "http_error_version_not_supported_reason"},
    {506, "http_error_variant_also_negotiates_reason"},
    {507, "http_error_insufficient_storage_reason"},
    {508, "http_error_loop_detected_reason"},
    {510, "http_error_not_extended_reason"},
    {511, "http_error_network_authentication_required_reason"},
    {599, "http_error_network_connect_timeout_reason"},
}};

const Row* row(std::int64_t code) {
    auto found = std::find_if(statusTable.begin(), statusTable.end(), [code](const Row& r) { return r.code == code; });
    return found == statusTable.end() ? nullptr : &*found;
}

}  // namespace

std::optional<ClientError> clientErrorFromRawValue(std::int64_t rawValue) {
    if (rawValue >= 500 || !row(rawValue)) return std::nullopt;
    return static_cast<ClientError>(rawValue);
}

std::optional<ServerError> serverErrorFromRawValue(std::int64_t rawValue) {
    if (rawValue < 500 || !row(rawValue)) return std::nullopt;
    return static_cast<ServerError>(rawValue);
}

std::optional<HTTPError> HTTPError::make(std::optional<std::int64_t> statusCode) {
    if (!statusCode) return unknown();
    if (auto client = clientErrorFromRawValue(*statusCode)) return HTTPError(*client);
    if (auto server = serverErrorFromRawValue(*statusCode)) return HTTPError(*server);
    if (*statusCode >= 200 && *statusCode <= 399) return std::nullopt;
    return unknown();
}

std::int64_t HTTPError::statusCode() const noexcept {
    if (auto client = std::get_if<ClientError>(&value_)) return static_cast<std::int64_t>(*client);
    if (auto server = std::get_if<ServerError>(&value_)) return static_cast<std::int64_t>(*server);
    return 0;
}

std::string_view HTTPError::failureReasonKey() const noexcept {
    const Row* found = row(statusCode());
    return found ? found->key : std::string_view("http_error_unknown_reason");
}

std::string HTTPError::failureReason() const {
    return Localization::localized(failureReasonKey());
}

}  // namespace quoril::HTTPClient
