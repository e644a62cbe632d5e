// Finishing a sign-in with the typed account key (the command signIn: opening the account, resetting the
// offsets in a real SQLite file, making the user current), beside one bare libsodium crypto_pwhash at the
// account key's parameters (Argon2id, 3 passes, 64 MiB, 32 bytes), alternating in one process.
// Counters: "wall" and "cpu" = sign-in time / one crypto_pwhash, median with "_low"/"_high" spread, and
// "load" (one-minute load average). Opening derives the key once per private key, so about 2 is expected:
// nothing but the key stretching should weigh.
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Helpers/ValueHelpers.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Encryption/PasswordHash.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "Models/Accounts/AccountEncryptedMetadata.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Platform/Async/MainLoop.hpp"

#include "Paired.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <filesystem>

namespace {

using namespace quoril;
using namespace quoril::ApplicationStore;

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

void signInAgainstPasswordHash(benchmark::State& state) {
    const Models::AccountKey accountKey;
    Models::KeyPair sealing(Encryption::PublicBox::makeKeyPair());
    Models::KeyPair signing(Encryption::PublicSignature::makeKeyPair());
    const Data salt = Encryption::PasswordHash::makeSalt();
    const std::string metadata = Models::AccountEncryptedMetadata::empty().toJSON().encode();
    const Models::RemoteCurrentAccount remote{
        .id = Identifier::random(16),
        .activityOffset = 0,
        .name = "Ada",
        .salt = salt,
        .shareCode = std::nullopt,
        .sealingPublicKey = sealing.publicKey,
        .encryptedSealingPrivateKey = Encryption::Symmetric::encrypt(sealing.privateKey, key(accountKey, salt)),
        .signingPublicKey = signing.publicKey,
        .encryptedSigningPrivateKey = Encryption::Symmetric::encrypt(signing.privateKey, key(accountKey, salt)),
        .metadata = Models::AccountMetadata::randomEmojiAndColor().toJSON(),
        .encryptedMetadata = Encryption::PublicBox::seal(Data(metadata.begin(), metadata.end()), sealing.publicKey),
        .insertedAt = Date(std::chrono::seconds(1'700'000'000)),
        .emails = {},
        .devices = {},
        .generation = 1,
        .timelineID = std::nullopt};
    const Models::CurrentDevice device{Identifier::random(16),
                                       "Desk",
                                       Models::DeviceColor{Models::DeviceColor::V1::teal},
                                       std::nullopt,
                                       Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                       Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                       Models::CurrentDevice::RegistrationState::registered(),
                                       ""};
    const auto directory = std::filesystem::temp_directory_path() / ("sign-in-cost-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    auto secureStore = LocalEnvironment::SecureStore::inMemory();
    auto database = Database::ApplicationDatabase::open(directory, secureStore);
    auto authentication = Authentication::Authentication::temporary();
    auto runningState = RunningState::production(database);
    auto socket = PhoenixClient::PhoenixClient::production();
    bool failed = false;
    Perform perform = [&failed](UIAction action) {
        const auto* app = std::get_if<iOSAppAction>(&action);
        failed = failed || !app || app->kind() != iOSAppAction::Kind::didLoadUser;
    };

    Data output(32);
    const std::string password(accountKey.data().begin(), accountKey.data().end());
    bench::runPaired(
        state,
        [&] {
            MainLoop::runUntilComplete(completion(Command::signIn(accountKey, remote, device, authentication, database,
                                                                  runningState, secureStore, socket, perform)));
        },
        [&] {
            if (crypto_pwhash(output.data(), output.size(), password.data(), password.size(), salt.data(), 3,
                              67'108'864, crypto_pwhash_ALG_ARGON2ID13) != 0) {
                failed = true;
            }
        });
    if (failed) state.SkipWithError("a sign-in or a hash failed");
    database->close();
    std::filesystem::remove_all(directory);
}

BENCHMARK(signInAgainstPasswordHash)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
