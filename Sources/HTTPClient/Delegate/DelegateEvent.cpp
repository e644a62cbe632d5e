#include "HTTPClient/Delegate/DelegateEvent.hpp"

#include <array>

namespace quoril::HTTPClient {

namespace {
constexpr std::array<std::string_view, std::variant_size_v<DelegateEvent::Value>> caseNames{
    "didDownloadBytes",
    "didFailDownload",
    "didFinishDownload",
    "didDownloadModelBytes",
    "didFailModelDownload",
    "didFinishModelDownload",
    "didUploadBytes",
    "didFailUpload",
    "didFinishUpload",
    "didUploadSmartDocumentBytes",
    "didFailSmartDocumentUpload",
    "didFinishSmartDocumentUpload",
    "didReceiveSmartDocumentStreamChunk",
    "didFinishEventsForBackgroundSession",
};
}  // namespace

std::string_view DelegateEvent::description() const noexcept {
    return caseNames[value.index()];
}

std::optional<Identifier> DelegateEvent::inProgressDownloadID() const {
    if (auto event = as<DidDownloadBytes>()) return event->inProgressID;
    if (auto event = as<DidFailDownload>()) return event->inProgressID;
    if (auto event = as<DidFinishDownload>()) return event->inProgressID;
    return std::nullopt;
}

std::optional<Identifier> DelegateEvent::inProgressUploadID() const {
    if (auto event = as<DidUploadBytes>()) return event->inProgressID;
    if (auto event = as<DidFailUpload>()) return event->inProgressID;
    if (auto event = as<DidFinishUpload>()) return event->inProgressID;
    return std::nullopt;
}

std::optional<Identifier> DelegateEvent::inProgressSmartDocumentUploadID() const {
    if (auto event = as<DidUploadSmartDocumentBytes>()) return event->inProgressID;
    if (auto event = as<DidFailSmartDocumentUpload>()) return event->inProgressID;
    if (auto event = as<DidFinishSmartDocumentUpload>()) return event->inProgressID;
    if (auto event = as<DidReceiveSmartDocumentStreamChunk>()) return event->inProgressID;
    return std::nullopt;
}

}  // namespace quoril::HTTPClient
