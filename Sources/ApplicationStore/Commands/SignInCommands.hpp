#pragma once

#include "ApplicationStore/Commands/SignInAnonymously.hpp"
#include "ApplicationStore/Commands/SignInSetUp.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/Email.hpp"
#include "PhoenixClient/PhoenixClient.hpp"

namespace quoril::ApplicationStore::Command {

// Passes on showError actions only.
void performErrorsOnly(const UIAction& action, const Perform& perform);

// The key that opens the account: the one stored under its identifier (untested), else the single stored
// key once it has opened the account (then stored under the identifier). invalidAccountKey otherwise.
Task<Models::AccountKey> resolveAccountKey(Models::RemoteCurrentAccount account,
                                           LocalEnvironment::SecureStore secureStore);

// Signs in on the device's channel and opens the account that comes back. The server's 404 is
// accountNotFound, and for the e-mail method its 400 is invalidEmailCode.
Task<Models::CurrentAccount> signInOnDeviceChannel(SignInMethod method, LocalEnvironment::SecureStore secureStore,
                                                   Phoenix::Channel channel);

// Registers a new device and asks the server, on its channel, for a code sent to the address.
TaskHandle<void> requestCodeToEmail(std::string email, std::shared_ptr<Database::Database> database,
                                    HTTPClient::HTTPClient httpClient,
                                    std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                    LocalEnvironment::SettingsStore settings, Perform perform);

TaskHandle<void> signInWithEmail(std::string code, Models::Email email, Models::CurrentDevice device,
                                 Authentication::Authentication authentication, RunningState runningState,
                                 LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<Database::Database> database,
                                 std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                 LocalEnvironment::SettingsStore settings, Perform perform);

TaskHandle<void> signUpWithEmail(std::string name, std::string code, Models::Email email, Models::CurrentDevice device,
                                 Authentication::Authentication authentication,
                                 std::shared_ptr<Database::Database> database, RunningState runningState,
                                 LocalEnvironment::SecureStore secureStore, LocalEnvironment::SettingsStore settings,
                                 std::shared_ptr<PhoenixClient::PhoenixClient> socket, Perform perform);

// Registers a new device, signs the socket in with it and signs in with the identity token; creates the
// account with the full name when the server knows none for the token.
TaskHandle<void> signInWithApple(Data tokenIdentifier, std::string fullName,
                                 Authentication::Authentication authentication,
                                 LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                                 RunningState runningState, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                 LocalEnvironment::SettingsStore settings, Perform perform);

// Finishes a sign-in with the key the user typed.
TaskHandle<void> signIn(Models::AccountKey accountKey, Models::RemoteCurrentAccount remoteAccount,
                        Models::CurrentDevice currentDevice, Authentication::Authentication authentication,
                        std::shared_ptr<Database::Database> database, RunningState runningState,
                        LocalEnvironment::SecureStore secureStore, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                        Perform perform);

}  // namespace quoril::ApplicationStore::Command
