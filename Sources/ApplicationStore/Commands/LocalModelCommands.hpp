#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Workflows/ExposeThisMacWorkflow.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Error/Error.hpp"
#include "PhoenixClient/PhoenixClient.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Why a model download did not start.
class DownloadLocalLLMError : public Error, public LocalizedError {
public:
    enum class Case { downloadFailed, insufficientDiskSpace, invalidResponse };

    explicit DownloadLocalLLMError(Case errorCase);
    Case errorCase() const noexcept { return case_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;

private:
    Case case_;
};

// The free bytes a model needs before its download may start; 0 for a model the table does not list.
std::int64_t requiredFreeBytes(const Models::LocalModel& model);

// What the download takes besides its clients.
struct LocalModelDownloadOptions {
    // Plain http download addresses are refused unless set: only a development server whose API address is
    // itself http (the loopback server of the tests) may serve them. https is always taken.
    bool allowsPlainHTTP = false;
    // The free bytes of the models' volume; the file system's own reading when empty.
    std::function<std::int64_t()> availableBytes;
};

// The download address in the server's reply: a string "url" that reads as an absolute https URL (or http
// when allowed) with a host. invalidResponse otherwise: the archive becomes files that run on this machine.
URL modelDownloadURL(const JSON& reply, bool allowsPlainHTTP);

namespace Command {

// Cancels a running download of the model, removes its directory, checks the free space, asks the server
// on the device's channel for the download address and hands it to the HTTP client. Failures other than a
// cancellation perform didFailToDownloadLocalModel; nothing happens while signed out.
Task<void> downloadLocalLLM(Models::LocalModel model, Authentication::Authentication authentication,
                            FileSystem fileSystem, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                            HTTPClient::HTTPClient httpClient, Perform perform, LocalModelDownloadOptions options = {});

// Cancels the model's download and waits for it, removes its directory, then republishes what this machine
// offers to the account (the environment's file system is the one the directory is removed from).
Task<void> deleteLocalLLM(Models::LocalModel model, Authentication::Authentication authentication,
                          std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                          ExposeThisMacWorkflow::Environment environment, Perform perform);

}  // namespace Command
}  // namespace quoril::ApplicationStore
