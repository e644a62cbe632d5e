#include "Authentication/AuthenticationLog.hpp"

#include "LocalEnvironment/Bundle.hpp"
#include "LocalEnvironment/Keychain.hpp"

namespace quoril::Authentication {

const Logger& authenticationLog() {
    static const Logger log(LocalEnvironment::Bundle::main().bundleIdentifier().value_or("app.velmora.iosapp"),
                            "authentication");
    return log;
}

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalEnvironment::Keychain::Error& caught) {
        return caught.description() + " (status " + std::to_string(caught.value()) + ")";
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace quoril::Authentication
