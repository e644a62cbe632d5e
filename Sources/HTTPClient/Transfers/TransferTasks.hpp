#pragma once

#include "HTTPClient/Delegate/HTTPClientSubject.hpp"
#include "HTTPClient/Sessions/HTTPSession.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/URL.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace quoril::Authentication {
struct Authentication;
}

namespace quoril::HTTPClient {

// Starting, listing, cancelling and moving the transfer tasks of the foreground (F) and background (B) sessions.
// A transfer is known by the identifier of its in-progress record, which its task's description carries.
namespace TransferTasks {

struct Sessions {
    std::shared_ptr<HTTPSession> foreground;
    std::shared_ptr<HTTPSession> background;
};

// On B. −1, after sending didFailDownload(notSignedIn) to `events`, when nobody is signed in. Never throws.
std::int64_t download(const Authentication::Authentication& authentication,
                      const LocalEnvironment::LocalEnvironment& environment, const HTTPClientSubject& events,
                      HTTPSession& background, const Models::InProgressDownload& download);
// On B. −1, after sending didFailUpload(notSignedIn), when nobody is signed in. Throws when the task cannot be
// made: the Cocoa error 4 for a missing body file.
std::int64_t upload(const Authentication::Authentication& authentication,
                    const LocalEnvironment::LocalEnvironment& environment, const HTTPClientSubject& events,
                    HTTPSession& background, const Models::InProgressUpload& upload);
// A plain GET of the archive on B, following redirects over https only.
std::int64_t downloadModel(const LocalEnvironment::LocalEnvironment& environment, HTTPSession& background,
                           const Models::LocalModel& model, const URL& url);

// F's identifiers, then B's; one session lists an identifier once.
Task<std::vector<Identifier>> inProgressDownloadIDs(Sessions sessions);
Task<std::vector<Identifier>> inProgressUploadIDs(Sessions sessions);
Task<std::vector<Identifier>> inProgressSmartDocumentUploadIDs(Sessions sessions);

Task<void> cancelDownload(Sessions sessions, Identifier id);
Task<void> cancelUpload(Sessions sessions, Identifier id);
Task<void> cancelSmartDocumentUpload(Sessions sessions, Identifier id);
Task<void> cancelModelDownload(std::shared_ptr<HTTPSession> background, Models::LocalModel model);
// Cancels F's smart-document uploads and resumes B's; the number cancelled on F.
Task<std::int64_t> moveInProgressSmartDocumentUploadsToBackground(Sessions sessions);
// Every task of every session of F and B.
Task<void> cancelAllTasks(Sessions sessions);

}  // namespace TransferTasks

}  // namespace quoril::HTTPClient
