#include "ApplicationStore/Helpers/LocalModelLimits.hpp"

#include "Encryption/Symmetric.hpp"
#include "JSON/JSON.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Platform/Foundation/UTF8.hpp"

#include <unistd.h>

#include <limits>

namespace quoril::ApplicationStore {

namespace {

using Case = Models::LocalFamily::Case;

constexpr std::int64_t gib = std::int64_t{1} << 30;

enum class Group { large, system, tiny, small, medium, gemma12B, ministral, gptOSS, unsupported };

Group group(const Models::LocalModel& model) {
    auto named = model.namedCase();
    if (!named) return Group::unsupported;
    switch (*named) {
        case Case::devstral2_24B:
        case Case::nemotron3Nano_30B:
        case Case::qwen3_5__27B:
        case Case::qwen3_5MoE_35B: return Group::large;
        case Case::foundationModel: return Group::system;
        case Case::gemma3_1B:
        case Case::qwen3__1_7B:
        case Case::qwen3VL_2B_Instruct:
        case Case::qwen3VL_2B_Thinking:
        case Case::qwen3_5__2B: return Group::tiny;
        case Case::gemma3_4B:
        case Case::qwen3_4B:
        case Case::qwen3VL_4B_Instruct:
        case Case::qwen3VL_4B_Thinking:
        case Case::qwen3_5__4B: return Group::small;
        case Case::lfm2_8B_A1B:
        case Case::qwen3_8B:
        case Case::qwen3_5__9B: return Group::medium;
        case Case::gemma3_12B:
        case Case::gemma4_12B: return Group::gemma12B;
        case Case::ministral_14B: return Group::ministral;
        case Case::gptOSS: return Group::gptOSS;
    }
    return Group::unsupported;
}

// Low value at or below the low bound, high value above the high bound, the middle value between.
struct Tier {
    std::int64_t low;
    std::int64_t high;
    std::int64_t atOrBelowLow;
    std::int64_t between;
    std::int64_t aboveHigh;

    std::int64_t value(std::int64_t memory) const {
        if (memory <= low) return atOrBelowLow;
        if (memory > high) return aboveHigh;
        return between;
    }
};

// A group with one bound: the high bound is the low one, so "between" never applies.
constexpr Tier twoValues(std::int64_t bound, std::int64_t below, std::int64_t above) {
    return {bound, bound, below, below, above};
}

}  // namespace

std::int64_t maxContextWordCount(const Models::LocalModel& model, std::int64_t memory) {
    switch (group(model)) {
        case Group::large: return Tier{22 * gib, 35 * gib, 1000, 2500, 8000}.value(memory);
        case Group::tiny: return Tier{6 * gib, 10 * gib, 1500, 3000, 10000}.value(memory);
        case Group::small: return Tier{6 * gib, 10 * gib, 1000, 1500, 8000}.value(memory);
        case Group::medium: return Tier{10 * gib, 16 * gib, 1000, 2500, 8000}.value(memory);
        case Group::gemma12B: return Tier{14 * gib, 22 * gib, 1000, 4000, 10000}.value(memory);
        case Group::ministral: return Tier{14 * gib, 22 * gib, 1000, 2500, 8000}.value(memory);
        case Group::gptOSS: return twoValues(35 * gib, 1000, 8000).value(memory);
        case Group::system: return 2048;
        case Group::unsupported: return 0;
    }
    return 0;
}

std::int64_t maxInputTokenCount(const Models::LocalModel& model, std::int64_t memory) {
    switch (group(model)) {
        case Group::large: return Tier{22 * gib, 35 * gib, 2048, 6144, 16384}.value(memory);
        case Group::tiny: return Tier{6 * gib, 10 * gib, 3584, 6144, 16384}.value(memory);
        case Group::small: return Tier{6 * gib, 10 * gib, 2048, 3584, 16384}.value(memory);
        case Group::medium: return Tier{10 * gib, 16 * gib, 2048, 6144, 16384}.value(memory);
        case Group::gemma12B: return Tier{14 * gib, 22 * gib, 2048, 8192, 16384}.value(memory);
        case Group::ministral: return Tier{14 * gib, 22 * gib, 2048, 6144, 16384}.value(memory);
        case Group::gptOSS: return twoValues(35 * gib, 2048, 16384).value(memory);
        case Group::system: return 4096;
        case Group::unsupported: return 0;
    }
    return 0;
}

std::int64_t maxOutputTokenCount(const Models::LocalModel& model, std::int64_t memory) {
    switch (group(model)) {
        case Group::large:
        case Group::gptOSS: return twoValues(35 * gib, 4096, 8192).value(memory);
        case Group::tiny: return twoValues(6 * gib, 8192, 16384).value(memory);
        case Group::small: return twoValues(10 * gib, 8192, 16384).value(memory);
        case Group::medium: return twoValues(16 * gib, 8192, 16384).value(memory);
        case Group::gemma12B:
        case Group::ministral: return twoValues(22 * gib, 8192, 16384).value(memory);
        case Group::system:
        case Group::unsupported: return 0;
    }
    return 0;
}

std::int64_t physicalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    if (pages > std::numeric_limits<std::int64_t>::max() / pageSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(pages) * pageSize;
}

Data encrypted(const Models::SmartDocument::Turn& turn, const Data& key) {
    auto json = turn.toJSON(Models::SmartDocumentCoding::DateForm::secondsSinceReferenceDate).encode();
    return Encryption::Symmetric::encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                                          key);
}

DecryptedTurn decryptTurn(const Data& sealed, const Data& key) {
    auto plain = Encryption::Symmetric::decrypt(sealed, key);
    std::string text(plain.begin(), plain.end());
    auto turn = Models::SmartDocument::Turn::fromJSON(JSON::decode(text),
                                                      Models::SmartDocumentCoding::DateForm::secondsSinceReferenceDate);
    return DecryptedTurn{std::move(turn), isValidUTF8(text) ? text : std::string()};
}

}  // namespace quoril::ApplicationStore
