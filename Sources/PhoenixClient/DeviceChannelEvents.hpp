#pragma once

#include <string_view>

// The events of a device's own channel ("devices:" and the device's identifier) that ask the server for
// something outside the activity logs, and the reply fields that both the clients and the server read. One
// place for both sides, so that a renamed event cannot leave one of them behind.
namespace quoril::PhoenixClient::DeviceChannelEvents {

inline constexpr std::string_view topicPrefix = "devices:";

// {"device_token": base64url} and {}; the server stores or forgets the device's push token.
inline constexpr std::string_view setPushToken = "set_apns_device_token";
inline constexpr std::string_view removePushToken = "remove_apns_device_token";
inline constexpr std::string_view pushTokenField = "device_token";

// {"id": account} answers the account's server form.
inline constexpr std::string_view getAccount = "get_account";

// {"model": raw model name} answers {"url": download address}.
inline constexpr std::string_view getModelDownloadURL = "get_ai_model_download_url";
inline constexpr std::string_view modelField = "model";
inline constexpr std::string_view modelURLField = "url";

// {"platform": …} answers {"key": the crash-report address}.
inline constexpr std::string_view getCrashReportKey = "get_crash_report_key";
inline constexpr std::string_view crashReportKeyField = "key";

}  // namespace quoril::PhoenixClient::DeviceChannelEvents
