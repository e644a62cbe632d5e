// The operations of opened links: items, share links of spaces and the URLs the system hands over.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"
#include "ApplicationStore/Commands/NoteCommands.hpp"
#include "ApplicationStore/Commands/OpenItem.hpp"
#include "ApplicationStore/Commands/AccountSettingsCommands.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Helpers/IntegrationSignIns.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

// Schemes compare without regard to ASCII case; `scheme` is lower case.
bool hasScheme(const URL& url, std::string_view scheme) {
    const auto own = url.scheme();
    return own && std::equal(own->begin(), own->end(), scheme.begin(), scheme.end(), [](char mine, char wanted) {
               return (mine >= 'A' && mine <= 'Z' ? static_cast<char>(mine - 'A' + 'a') : mine) == wanted;
           });
}

// Arguments by value: the task outlives the call.
Task<void> openInSystem(ApplicationClient::ApplicationClient application, ApplicationClient::URL url) {
    auto opening = application.openURL(std::move(url));
    co_await std::move(opening);
}

}  // namespace

void AppStore::openItem(const Identifier& id, const std::optional<Identifier>& in,
                        const std::optional<Models::DayDate>& day) const {
    start(CommandTaskKind::pool, Command::openItem(id, in, day, authentication(), settingsStore(), reachability(),
                                                   socket(), database(), boundPerform()));
}

void AppStore::joinTimelineViaLink(const URL& url) const {
    start(CommandTaskKind::pool, Command::joinTimelineViaLink(url, authentication(), database(), settingsStore(),
                                                              reachability(), socket(), boundPerform()));
}

void AppStore::joinTimelineViaLink(const Identifier& id, const Data& key,
                                   const std::optional<std::string>& shareCode) const {
    start(CommandTaskKind::pool, Command::joinTimelineViaLink(id, shareCode, key, authentication(), database(),
                                                              reachability(), socket(), boundPerform()));
}

void AppStore::beginIntegrationSignIn(const Models::IntegrationType& type) const {
    integrationSignIns().begin(type, now());
}

void AppStore::handleOpenURL(const std::optional<URL>& url) const {
    if (!url) return;
    const auto settings = settingsStore();
    const auto link = AppURL::from(*url, settings);
    if (!link) {
        // Our own scheme would come straight back from the system, so it is never handed on; neither is
        // any scheme but the web's (a link of another application's scheme is not ours to open).
        if (!hasScheme(*url, "http") && !hasScheme(*url, "https")) {
            Logs::url().error("dropped an unrecognised link", {logPublic("scheme", url->scheme().value_or("")),
                                                               logPublic("host", url->host().value_or(""))});
            return;
        }
        // Already a valid reference: it parses again.
        auto parsed = boost::urls::parse_uri_reference(url->absoluteString());
        if (!parsed) return;
        start(CommandTaskKind::pool, openInSystem(application(), ApplicationClient::URL(*parsed)));
        return;
    }
    const auto& value = link->value();
    if (const auto* item = std::get_if<AppURL::DirectLinkToItem>(&value)) {
        openItem(item->itemID, std::nullopt, std::nullopt);
    } else if (const auto* inSpace = std::get_if<AppURL::DirectLinkToItemInSpace>(&value)) {
        openItem(inSpace->itemID, inSpace->spaceID, std::nullopt);
    } else if (const auto* signIn = std::get_if<AppURL::SignInToIntegration>(&value)) {
        const auto type = signIn->credential.type();
        if (!integrationSignIns().take(type, now())) {
            Logs::url().error("dropped a sign-in callback nobody started",
                              {logPublic("integration", std::string(type.rawValue()))});
            return;
        }
        Command::updateAccountCredential(signIn->credential, authentication(), database(), boundPerform());
    } else if (std::holds_alternative<AppURL::TimelineLink>(value) ||
               std::holds_alternative<AppURL::TimelineLinkToItem>(value)) {
        joinTimelineViaLink(*url);
    } else if (std::holds_alternative<AppURL::TimelineLinkCreateNote>(value)) {
        Command::createNewNoteInAccountSpace("", std::nullopt, database(), importClient(), boundPerform());
    }
    // A direct link to a space opens nothing.
}

}  // namespace quoril::ApplicationStore
