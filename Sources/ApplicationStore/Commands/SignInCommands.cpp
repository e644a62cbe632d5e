#include "ApplicationStore/Commands/SignInCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Database/Database.hpp"
#include "Database/Sync.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Platform/Foundation/UTF8.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

using Socket = std::shared_ptr<PhoenixClient::PhoenixClient>;

void performAction(const Perform& perform, iOSAppAction action) {
    perform(UIAction(std::move(action)));
}

void showError(const Perform& perform, std::exception_ptr error) {
    performAction(perform, iOSAppAction(iOSAppAction::ShowError{std::move(error)}));
}

// The error wrapped as the catalogue's sign-in error.
std::exception_ptr wrapped(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return std::make_exception_ptr(AppError::signInError(thrown));
    } catch (...) {
        return std::make_exception_ptr(AppError::signInError(Error("SignInError", 0, "unknown")));
    }
}

std::string deviceTopic(const Models::CurrentDevice& device) {
    return "devices:" + device.id.base64URLEncodedString();
}

// Signs the socket in with the device and connects; a failure is left for the later join to meet.
Task<void> connectIgnoringFailure(Socket socket, Models::CurrentDevice device,
                                  LocalEnvironment::SettingsStore settings) {
    try {
        Task<void> connecting = signInAndConnect(socket, std::move(device), std::move(settings));
        co_await std::move(connecting);
    } catch (const std::exception&) {
    }
}

// Drops whatever device the socket had and signs it in with this one.
Task<void> switchSocketTo(Socket socket, Models::CurrentDevice device, LocalEnvironment::SettingsStore settings) {
    try {
        Task<void> disconnecting = socket->disconnect();
        co_await std::move(disconnecting);
    } catch (const std::exception&) {
        // A signed-out socket has nothing to disconnect.
    }
    Task<void> signingOut = socket->signOut();
    co_await std::move(signingOut);
    Task<void> connecting = connectIgnoringFailure(socket, std::move(device), std::move(settings));
    co_await std::move(connecting);
}

// Connects the socket as it is; only when that fails is it signed in with the device.
Task<void> connectOrSignIn(Socket socket, Models::CurrentDevice device, LocalEnvironment::SettingsStore settings) {
    bool connected = true;
    try {
        Task<void> connecting = socket->connect();
        co_await std::move(connecting);
    } catch (const std::exception&) {
        connected = false;
    }
    if (connected) co_return;
    Task<void> signingIn = connectIgnoringFailure(socket, std::move(device), std::move(settings));
    co_await std::move(signingIn);
}

Task<Phoenix::Channel> deviceChannel(Socket socket, const Models::CurrentDevice& device) {
    return socket->channel(deviceTopic(device), JSON::dictionary());
}

// The steps every successful sign-in ends with: the account's log is read again from its start.
void finishSignIn(const Models::CurrentAccount& account, const Models::CurrentDevice& device,
                  const RunningState& runningState, Database::Database& database,
                  const Authentication::Authentication& authentication) {
    runningState.setInitialSyncCompleted(false);
    database.write("DELETE FROM sync_offsets");
    Database::Sync::setOffsetForAccountWithID(0, account.id, database);
    authentication.setCurrentUser(account, device);
}

// The failure that signs out: no current user, no socket, the error shown wrapped.
Task<void> failWithSignOut(std::exception_ptr error, Authentication::Authentication authentication, Socket socket,
                           Perform perform) {
    authentication.removeCurrentUser();
    Task<void> signingOut = socket->signOut();
    co_await std::move(signingOut);
    showError(perform, wrapped(std::move(error)));
}

std::optional<SignInError> signInErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SignInError& thrown) {
        return thrown;
    } catch (...) {
        return std::nullopt;
    }
}

// A new device registered against a temporary authentication; only the anonymous sign-in's errors reach
// the store.
Task<std::optional<Models::CurrentDevice>> registerTemporaryDevice(std::shared_ptr<Database::Database> database,
                                                                   HTTPClient::HTTPClient httpClient, Perform perform) {
    Authentication::Authentication temporary = Authentication::Authentication::temporary();
    Perform errorsOnly = [perform](UIAction action) { performErrorsOnly(action, perform); };
    TaskHandle<void> registering =
        signInAnonymously(std::nullopt, temporary, std::move(database), std::move(httpClient), std::move(errorsOnly));
    co_await registering.value();
    co_return temporary.currentDevice();
}

Task<void> requestingCodeToEmail(std::string email, std::shared_ptr<Database::Database> database,
                                 HTTPClient::HTTPClient httpClient, Socket socket,
                                 LocalEnvironment::SettingsStore settings, Perform perform) {
    if (!isValidEmail(email)) {
        showError(perform, std::make_exception_ptr(SignInError(SignInError::Case::invalidEmailFormat)));
        co_return;
    }
    Task<std::optional<Models::CurrentDevice>> registering = registerTemporaryDevice(database, httpClient, perform);
    std::optional<Models::CurrentDevice> device = co_await std::move(registering);
    if (!device) co_return;
    Task<void> switching = switchSocketTo(socket, *device, settings);
    co_await std::move(switching);
    try {
        Task<Phoenix::Channel> opening = deviceChannel(socket, *device);
        Phoenix::Channel channel = co_await std::move(opening);
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<JSON> requesting = channel.request("send_email_code", JSON::dictionary({{"email", JSON(email)}}));
        JSON reply = co_await std::move(requesting);
        if (!reply.isObject()) throw SignInError(SignInError::Case::invalidRequestCodeToEmailResponse);
        Models::Email record = Models::Email::fromRemote(Models::RemoteEmail::fromWire(reply));
        performAction(perform, iOSAppAction(iOSAppAction::DidSendCodeToEmail{std::move(record), *device}));
    } catch (...) {
        showError(perform, std::current_exception());
    }
}

Task<void> signingInWithEmail(std::string code, Models::Email email, Models::CurrentDevice device,
                              Authentication::Authentication authentication, RunningState runningState,
                              LocalEnvironment::SecureStore secureStore, std::shared_ptr<Database::Database> database,
                              Socket socket, LocalEnvironment::SettingsStore settings, Perform perform) {
    authentication.removeCurrentUser();
    Task<void> switching = switchSocketTo(socket, device, settings);
    co_await std::move(switching);
    std::exception_ptr failure;
    try {
        Task<Phoenix::Channel> opening = deviceChannel(socket, device);
        Phoenix::Channel channel = co_await std::move(opening);
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<Models::CurrentAccount> signingIn =
            signInOnDeviceChannel(SignInMethod{SignInMethod::Email{email.id, code}}, secureStore, channel);
        Models::CurrentAccount account = co_await std::move(signingIn);
        finishSignIn(account, device, runningState, *database, authentication);
        performAction(perform, iOSAppAction(iOSAppAction::DidLoadUser{Models::CurrentUser::account(account, device)}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto error = signInErrorOf(failure)) {
        if (error->errorCase() == SignInError::Case::invalidAccountKey && error->account()) {
            performAction(perform, iOSAppAction(iOSAppAction::PromptUserToEnterAccountKey{*error->account(), device}));
            co_return;
        }
        if (error->errorCase() == SignInError::Case::accountNotFound) {
            performAction(perform, iOSAppAction(iOSAppAction::PromptUserToEnterFullName{email, code, device}));
            co_return;
        }
    }
    Task<void> failing = failWithSignOut(failure, authentication, socket, perform);
    co_await std::move(failing);
}

// Creates the account on the device's channel and finishes the sign-up; every failure is shown without
// signing out.
Task<void> creatingAccount(SignInMethod method, std::string name, Models::CurrentDevice device,
                           Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                           RunningState runningState, LocalEnvironment::SecureStore secureStore, Socket socket,
                           Perform perform) {
    try {
        Task<Phoenix::Channel> opening = deviceChannel(socket, device);
        Phoenix::Channel channel = co_await std::move(opening);
        Models::AccountKey key;
        Task<Models::CurrentAccount> creating =
            createAccount(std::move(method), key, device, std::move(name), channel, secureStore, database);
        Models::CurrentAccount account = co_await std::move(creating);
        finishSignIn(account, device, runningState, *database, authentication);
        performAction(perform, iOSAppAction(iOSAppAction::DidCreateNewAccount{account, key}));
    } catch (...) {
        showError(perform, wrapped(std::current_exception()));
    }
}

Task<void> signingUpWithEmail(std::string name, std::string code, Models::Email email, Models::CurrentDevice device,
                              Authentication::Authentication authentication,
                              std::shared_ptr<Database::Database> database, RunningState runningState,
                              LocalEnvironment::SecureStore secureStore, LocalEnvironment::SettingsStore settings,
                              Socket socket, Perform perform) {
    Task<void> connecting = connectOrSignIn(socket, device, settings);
    co_await std::move(connecting);
    Task<void> creating =
        creatingAccount(SignInMethod{SignInMethod::Email{email.id, std::move(code)}}, std::move(name),
                        std::move(device), std::move(authentication), std::move(database), std::move(runningState),
                        std::move(secureStore), std::move(socket), std::move(perform));
    co_await std::move(creating);
}

Task<void> signingInWithApple(Data tokenIdentifier, std::string fullName, Authentication::Authentication authentication,
                              LocalEnvironment::SecureStore secureStore, std::shared_ptr<Database::Database> database,
                              HTTPClient::HTTPClient httpClient, RunningState runningState, Socket socket,
                              LocalEnvironment::SettingsStore settings, Perform perform) {
    authentication.removeCurrentUser();
    Task<std::optional<Models::CurrentDevice>> registering = registerTemporaryDevice(database, httpClient, perform);
    std::optional<Models::CurrentDevice> device = co_await std::move(registering);
    if (!device) co_return;
    // The socket may still be signed in as an earlier attempt's device (or this installation's own): the
    // new device's channel is only open to a socket of the new device.
    Task<void> switching = switchSocketTo(socket, *device, settings);
    co_await std::move(switching);
    const SignInMethod method{SignInMethod::Apple{tokenIdentifier}};
    std::exception_ptr failure;
    try {
        Task<Phoenix::Channel> opening = deviceChannel(socket, *device);
        Phoenix::Channel channel = co_await std::move(opening);
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<Models::CurrentAccount> signingIn = signInOnDeviceChannel(method, secureStore, channel);
        Models::CurrentAccount account = co_await std::move(signingIn);
        finishSignIn(account, *device, runningState, *database, authentication);
        performAction(perform, iOSAppAction(iOSAppAction::DidLoadUser{Models::CurrentUser::account(account, *device)}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    auto error = signInErrorOf(failure);
    if (error && error->errorCase() == SignInError::Case::invalidAccountKey && error->account()) {
        performAction(perform, iOSAppAction(iOSAppAction::PromptUserToEnterAccountKey{*error->account(), *device}));
        co_return;
    }
    if (!error || error->errorCase() != SignInError::Case::accountNotFound) {
        Task<void> failing = failWithSignOut(failure, authentication, socket, perform);
        co_await std::move(failing);
        co_return;
    }
    Task<void> connecting = connectOrSignIn(socket, *device, settings);
    co_await std::move(connecting);
    Task<void> creating =
        creatingAccount(method, std::move(fullName), *device, std::move(authentication), std::move(database),
                        std::move(runningState), std::move(secureStore), std::move(socket), std::move(perform));
    co_await std::move(creating);
}

Task<void> signingIn(Models::AccountKey accountKey, Models::RemoteCurrentAccount remoteAccount,
                     Models::CurrentDevice device, Authentication::Authentication authentication,
                     std::shared_ptr<Database::Database> database, RunningState runningState,
                     LocalEnvironment::SecureStore secureStore, Socket socket, Perform perform) {
    std::exception_ptr failure;
    try {
        Task<Models::CurrentAccount> opening = decryptWithAccountKey(std::move(remoteAccount), accountKey);
        Models::CurrentAccount account = co_await std::move(opening);
        finishSignIn(account, device, runningState, *database, authentication);
        secureStore.setAccountKeyForAccountID(accountKey, account.id);
        performAction(perform, iOSAppAction(iOSAppAction::DidLoadUser{Models::CurrentUser::account(account, device)}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Task<void> failing = failWithSignOut(failure, authentication, socket, perform);
    co_await std::move(failing);
}

std::optional<std::int64_t> refusalCode(const std::exception_ptr& error, const std::string& topic,
                                        const std::string& event) {
    try {
        std::rethrow_exception(error);
    } catch (const Phoenix::PhoenixError& refusal) {
        if (refusal.phoenixCase() != Phoenix::PhoenixError::Case::channelErrorWithResponse) return std::nullopt;
        if (refusal.topic() != topic || refusal.event() != event) return std::nullopt;
        const JSON* code = refusal.response().find("code");
        if (!code || !code->isInteger()) return std::nullopt;
        return code->integerValue();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void performErrorsOnly(const UIAction& action, const Perform& perform) {
    const auto* app = std::get_if<iOSAppAction>(&action);
    if (app && app->is<iOSAppAction::ShowError>()) perform(action);
}

Task<Models::AccountKey> resolveAccountKey(Models::RemoteCurrentAccount account,
                                           LocalEnvironment::SecureStore secureStore) {
    if (auto stored = secureStore.accountKeyForAccountID(account.id)) co_return *stored;
    std::optional<Models::AccountKey> single = secureStore.accountKey();
    if (!single) throw SignInError::invalidAccountKey(account);
    bool opens = true;
    try {
        Task<Models::CurrentAccount> trying = decryptWithAccountKey(account, *single);
        Models::CurrentAccount opened = co_await std::move(trying);
        (void)opened;
        secureStore.setAccountKeyForAccountID(*single, account.id);
    } catch (const std::exception&) {
        opens = false;
    }
    if (!opens) throw SignInError::invalidAccountKey(account);
    co_return *single;
}

Task<Models::CurrentAccount> signInOnDeviceChannel(SignInMethod method, LocalEnvironment::SecureStore secureStore,
                                                   Phoenix::Channel channel) {
    const bool isEmail = std::holds_alternative<SignInMethod::Email>(method.value);
    std::string event;
    JSON payload;
    if (isEmail) {
        const auto& email = std::get<SignInMethod::Email>(method.value);
        event = "sign_in_with_email";
        payload =
            JSON::dictionary({{"email_id", JSON(email.id.base64URLEncodedString())}, {"email_code", JSON(email.code)}});
    } else {
        const Data& token = std::get<SignInMethod::Apple>(method.value).tokenIdentifier;
        std::string text(token.begin(), token.end());
        event = "sign_in_with_apple";
        payload = JSON::dictionary({{"id_token", isValidUTF8(text) ? JSON(text) : JSON()}});
    }
    JSON reply;
    std::exception_ptr failure;
    try {
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<JSON> requesting = channel.request(event, std::move(payload));
        reply = co_await std::move(requesting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto code = refusalCode(failure, channel.topic, event);
        if (code == 404) throw SignInError(SignInError::Case::accountNotFound);
        if (isEmail && code == 400) throw SignInError(SignInError::Case::invalidEmailCode);
        std::rethrow_exception(failure);
    }
    if (!reply.isObject()) throw SignInError(SignInError::Case::invalidSignInWithAppleResponse);
    Models::RemoteCurrentAccount account = Models::RemoteCurrentAccount::fromWire(reply);
    Task<Models::AccountKey> resolving = resolveAccountKey(account, secureStore);
    Models::AccountKey key = co_await std::move(resolving);
    Task<Models::CurrentAccount> opening = decryptWithAccountKey(std::move(account), std::move(key));
    Models::CurrentAccount opened = co_await std::move(opening);
    co_return opened;
}

TaskHandle<void> requestCodeToEmail(std::string email, std::shared_ptr<Database::Database> database,
                                    HTTPClient::HTTPClient httpClient, Socket socket,
                                    LocalEnvironment::SettingsStore settings, Perform perform) {
    return startTask(requestingCodeToEmail, std::move(email), std::move(database), std::move(httpClient),
                     std::move(socket), std::move(settings), std::move(perform));
}

TaskHandle<void> signInWithEmail(std::string code, Models::Email email, Models::CurrentDevice device,
                                 Authentication::Authentication authentication, RunningState runningState,
                                 LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<Database::Database> database, Socket socket,
                                 LocalEnvironment::SettingsStore settings, Perform perform) {
    return startTask(signingInWithEmail, std::move(code), std::move(email), std::move(device),
                     std::move(authentication), std::move(runningState), std::move(secureStore), std::move(database),
                     std::move(socket), std::move(settings), std::move(perform));
}

TaskHandle<void> signUpWithEmail(std::string name, std::string code, Models::Email email, Models::CurrentDevice device,
                                 Authentication::Authentication authentication,
                                 std::shared_ptr<Database::Database> database, RunningState runningState,
                                 LocalEnvironment::SecureStore secureStore, LocalEnvironment::SettingsStore settings,
                                 Socket socket, Perform perform) {
    return startTask(signingUpWithEmail, std::move(name), std::move(code), std::move(email), std::move(device),
                     std::move(authentication), std::move(database), std::move(runningState), std::move(secureStore),
                     std::move(settings), std::move(socket), std::move(perform));
}

TaskHandle<void> signInWithApple(Data tokenIdentifier, std::string fullName,
                                 Authentication::Authentication authentication,
                                 LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                                 RunningState runningState, Socket socket, LocalEnvironment::SettingsStore settings,
                                 Perform perform) {
    return startTask(signingInWithApple, std::move(tokenIdentifier), std::move(fullName), std::move(authentication),
                     std::move(secureStore), std::move(database), std::move(httpClient), std::move(runningState),
                     std::move(socket), std::move(settings), std::move(perform));
}

TaskHandle<void> signIn(Models::AccountKey accountKey, Models::RemoteCurrentAccount remoteAccount,
                        Models::CurrentDevice currentDevice, Authentication::Authentication authentication,
                        std::shared_ptr<Database::Database> database, RunningState runningState,
                        LocalEnvironment::SecureStore secureStore, Socket socket, Perform perform) {
    return startTask(signingIn, std::move(accountKey), std::move(remoteAccount), std::move(currentDevice),
                     std::move(authentication), std::move(database), std::move(runningState), std::move(secureStore),
                     std::move(socket), std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
