#pragma once

#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Queries/ProviderQueries.hpp"
#include "ApplicationStore/State/AlertState.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Platform/Async/Task.hpp"

#include <optional>
#include <vector>

// The queries screens ask of the process's store, answered from its dependencies at the time of the call.
namespace quoril::ApplicationStore {

// The provider questions over what the store's dependencies report now: the signed-in account, this device,
// the clock, the downloaded model folders, the model servers, the remembered choices and the database.
ProviderQueries providerQueries(const AppStore& app);

// Ask the model server to list its models again; an error is dropped and the client keeps its list.
Task<void> refreshLMStudioModels(AppStore app);
Task<void> refreshOllamaModels(AppStore app);

// The main window shows an error toast (not a queued one, nor the settings page's own).
bool isErrorPresented(const AppStore& app);
// An account is signed in (a device alone is not).
bool isAccount(const AppStore& app);

// This device's saved position in the attachment, from the attachment as held; none without a device.
std::optional<Models::MediaTimestamp> mediaTimestamp(const AppStore& app, const Models::Attachment& attachment);
std::optional<Models::PageDestination> pageDestination(const AppStore& app, const Models::Attachment& attachment);
// The stored devices with these identifiers; empty on a database error.
std::vector<Models::Device> devices(const AppStore& app, const std::vector<Identifier>& ids);
// The attachment's default-quality thumbnail when its first thumbnail is one; none for a child attachment or on
// a database error.
std::optional<Models::Attachment> defaultThumbnail(const AppStore& app, const Models::Attachment& attachment);
bool canProcessAttachmentWithAI(const AppStore& app, const Models::Attachment& attachment);

// Dismisses the alert first, whatever the action; cancelling does nothing more. Retrying an upload needs the
// commands of a later layer and is refused with a logged error until they exist.
void handleAlertAction(const AppStore& app, const AlertAction& action);

}  // namespace quoril::ApplicationStore
