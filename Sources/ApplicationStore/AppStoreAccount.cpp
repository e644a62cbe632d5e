// The operations of the sign-in screens and of the account, device, AI and routine settings.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/AccountDeletion.hpp"
#include "ApplicationStore/Commands/AccountSettingsCommands.hpp"
#include "ApplicationStore/Commands/AddingCommands.hpp"
#include "ApplicationStore/Commands/LocalModelCommands.hpp"
#include "ApplicationStore/Commands/ShowAccountKey.hpp"
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Commands/SignOut.hpp"
#include "ApplicationStore/Commands/UpdateDeviceCommand.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/RoutineTables.hpp"

namespace quoril::ApplicationStore {

namespace {

bool isLowercaseHTTP(const boost::urls::url& url) {
    return url.scheme_id() == boost::urls::scheme::http;
}

// Every available model is offered until the user chooses.
std::optional<std::vector<std::string>> noSharingChoice() {
    return std::nullopt;
}

}  // namespace

void AppStore::addAccount(const Identifier& accountID, const Identifier& spaceID) const {
    Command::addAccount(accountID, spaceID, database(), boundPerform());
}

void AppStore::deleteAccount() const {
    Command::deleteAccount(application(), authentication(), database(), secureStore(), socket(), spotlight(),
                           boundPerform());
}

void AppStore::signIn(const Models::AccountKey& accountKey, const Models::RemoteCurrentAccount& remoteAccount,
                      const Models::CurrentDevice& currentDevice) const {
    Command::signIn(accountKey, remoteAccount, currentDevice, authentication(), database(), runningState(),
                    secureStore(), socket(), boundPerform());
}

void AppStore::signInAnonymously() const {
    // The operation offers no colour to choose.
    Command::signInAnonymously(std::nullopt, authentication(), database(), httpClient(), boundPerform());
}

void AppStore::signInWithApple(const Data& tokenIdentifier, const std::string& fullName) const {
    Command::signInWithApple(tokenIdentifier, fullName, authentication(), secureStore(), database(), httpClient(),
                             runningState(), socket(), settingsStore(), boundPerform());
}

void AppStore::signInWithEmail(const Models::Email& email, const std::string& code,
                               const Models::CurrentDevice& device) const {
    Command::signInWithEmail(code, email, device, authentication(), runningState(), secureStore(), database(), socket(),
                             settingsStore(), boundPerform());
}

void AppStore::signUpWithEmail(const std::string& name, const std::string& code, const Models::Email& email,
                               const Models::CurrentDevice& device) const {
    Command::signUpWithEmail(name, code, email, device, authentication(), database(), runningState(), secureStore(),
                             settingsStore(), socket(), boundPerform());
}

void AppStore::signOut(bool force) const {
    Command::signOut(force, database(), boundPerform(), application(), authentication(), socket(),
                     [spotlight = spotlight()] { return spotlight.deleteAll(); });
}

void AppStore::requestCodeToEmail(const std::string& email) const {
    Command::requestCodeToEmail(email, database(), httpClient(), socket(), settingsStore(), boundPerform());
}

void AppStore::showAccountKey() const {
    start(CommandTaskKind::pool, Command::showAccountKey(authentication(), secureStore(), socket(), boundPerform()));
}

void AppStore::updateAccount(const Models::IntegrationCredential& credential) const {
    Command::updateAccountCredential(credential, authentication(), database(), boundPerform());
}

void AppStore::updateAccountRemoveCredentialsFor(const Models::IntegrationType& type) const {
    Command::updateAccountRemoveCredentials(type, authentication(), database(), boundPerform());
}

void AppStore::updateAccountIgnoreSuggestionFor(const Models::IntegrationType& type) const {
    Command::updateAccountIgnoreSuggestion(type, authentication(), database(), boundPerform());
}

void AppStore::updateAccount(const std::optional<Models::AccountColor>& color,
                             const std::optional<std::string>& emoji) const {
    Command::updateAccountColor(color, emoji, authentication(), database(), boundPerform());
}

void AppStore::updateAccountName(const std::string& name) const {
    Command::updateAccountName(name, authentication(), database(), boundPerform());
}

void AppStore::updateToken(Models::IntegrationType::Token provider, const std::string& token) const {
    Command::updateAccountToken(provider, token.empty() ? std::nullopt : std::optional(token), authentication(),
                                database(), boundPerform());
}

void AppStore::updateAccountOpenAIToken(const std::string& token) const {
    updateToken(Models::IntegrationType::Token::openAI, token);
}

void AppStore::updateAccountClaudeToken(const std::string& token) const {
    updateToken(Models::IntegrationType::Token::claude, token);
}

void AppStore::updateAccountPerplexityToken(const std::string& token) const {
    updateToken(Models::IntegrationType::Token::perplexity, token);
}

void AppStore::updateAccountGeminiToken(const std::string& token) const {
    updateToken(Models::IntegrationType::Token::gemini, token);
}

void AppStore::updateAccountMistralToken(const std::string& token) const {
    updateToken(Models::IntegrationType::Token::mistral, token);
}

void AppStore::updateAccountCustomSystemPrompt(const std::optional<std::string>& prompt) const {
    Command::updateAccountCustomSystemPrompt(prompt, authentication(), database(), boundPerform());
}

void AppStore::updateAdvancedAIMode(bool isEnabled) const {
    Command::updateAdvancedAIMode(isEnabled, authentication(), database(), boundPerform());
}

void AppStore::updateDevice(const std::optional<std::string>& name, const std::optional<Models::DeviceColor>& color,
                            const std::optional<std::string>& iconName) const {
    ExposeThisMacWorkflow::Environment environment{fileSystem(), lmStudioClient(), ollamaClient(), noSharingChoice,
                                                   [store = *this] { return store.now(); }};
    Command::updateDevice(name, color, iconName, authentication(), database(), std::move(environment), boundPerform());
}

void AppStore::downloadLocalLLM(const Models::LocalModel& model) const {
    LocalModelDownloadOptions options;
    // Only a development server whose API is plain http on loopback hands out http archive addresses.
    options.allowsPlainHTTP = isLowercaseHTTP(settingsStore().httpAPIBaseURL());
    start(CommandTaskKind::pool, Command::downloadLocalLLM(model, authentication(), fileSystem(), socket(), httpClient(),
                                                           boundPerform(), std::move(options)));
}

void AppStore::deleteLocalLLM(const Models::LocalModel& model) const {
    ExposeThisMacWorkflow::Environment environment{fileSystem(), lmStudioClient(), ollamaClient(), noSharingChoice,
                                                   [store = *this] { return store.now(); }};
    start(CommandTaskKind::pool, Command::deleteLocalLLM(model, authentication(), database(), httpClient(),
                                                         std::move(environment), boundPerform()));
}

void AppStore::createRoutine(const std::string& name, const std::string& prompt,
                             const Models::SmartDocument::Provider& provider,
                             const std::optional<Models::RoutineSchedule>& schedule) const {
    const Date created = now();
    const Models::Routine routine{.id = Identifier::random(16),
                                  .name = name,
                                  .prompt = prompt,
                                  .scratchpad = "",
                                  .provider = provider,
                                  .schedule = schedule,
                                  .isEnabled = true,
                                  .heartbeatAt = std::nullopt,
                                  .lastRunAt = std::nullopt,
                                  .createdAt = created,
                                  .updatedAt = created};
    try {
        Database::RoutineTable::insert(routine, *database());
    } catch (...) {
        Command::showError(boundPerform(), std::current_exception());
    }
}

void AppStore::updateRoutine(const Identifier& id, const std::string& name, const std::string& prompt,
                             const Models::SmartDocument::Provider& provider,
                             const std::optional<Models::RoutineSchedule>& schedule, bool isEnabled) const {
    const auto shared = database();
    try {
        shared->inTransaction([&](SQLite::DatabaseProtocol& database) {
            std::optional<Models::Routine> routine;
            try {
                routine = Database::RoutineTable::getForID(id, database);
            } catch (...) {
                return;  // a routine that cannot be read is skipped, as one that is gone
            }
            if (!routine) return;
            routine->name = name;
            routine->prompt = prompt;
            routine->provider = provider;
            routine->schedule = schedule;
            routine->isEnabled = isEnabled;
            routine->updatedAt = now();
            Database::RoutineTable::update(*routine, database);
        });
    } catch (...) {
        Command::showError(boundPerform(), std::current_exception());
    }
}

void AppStore::deleteRoutine(const Identifier& id) const {
    try {
        Database::RoutineTable::deleteWithID(id, *database());
    } catch (...) {
        Command::showError(boundPerform(), std::current_exception());
    }
}

}  // namespace quoril::ApplicationStore
