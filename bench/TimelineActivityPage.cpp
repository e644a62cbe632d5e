// Reading a page of 100,000 timeline-log entries of mixed types (the text as the server sends it) into
// activities, against nlohmann-json parsing the same text alone. Entries per second are the counter "entries".
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/Activity.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <string>

namespace {

constexpr int entryCount = 100'000;

std::string key(int seed, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[(seed * 31 + i * 7) % 64];
    return text;
}

// 22 characters: the text of a 16-byte identifier.
std::string identifier(int seed) {
    return key(seed * 13 + 5, 22);
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string payload(int entry) {
    const std::string date = quoted("2024-03-05T07:08:09.123456Z");
    switch (entry % 8) {
        case 0:
            return R"("type":"add_item_to_space_activity","item":{"id":)" + quoted(identifier(entry + 1)) +
                   R"(,"created_by_device_id":)" + quoted(identifier(entry + 2)) +
                   R"(,"encrypted_name":"SXRlbQ","encrypted_metadata":)" + quoted(key(entry, 120)) +
                   R"(,"generation":3,"inserted_at":)" + date + R"(},"space_id":)" + quoted(identifier(entry + 3)) +
                   R"(,"encrypted_item_key":)" + quoted(key(entry + 4, 96)) + R"(,"target_public_key_id":)" +
                   quoted(identifier(entry + 5)) +
                   R"(,"item_in_space_generation":2,"item_in_space_metadata":{"version":1,"days":["2024-03-05"]},)"
                   R"("item_in_space_inserted_at":)" +
                   date;
        case 1:
            return R"("type":"update_item_activity","item":{"id":)" + quoted(identifier(entry + 1)) +
                   R"(,"created_by_device_id":)" + quoted(identifier(entry + 2)) +
                   R"(,"encrypted_name":"SXRlbQ","encrypted_metadata":)" + quoted(key(entry, 160)) +
                   R"(,"generation":5,"inserted_at":)" + date + "}";
        case 2:
            return R"("type":"add_device_activity","device":{"id":)" + quoted(identifier(entry + 1)) +
                   R"(,"name":"Laptop","color":"teal.1","icon_name":"laptop","sealing_public_key":)" +
                   quoted(key(entry, 43)) + R"(,"signing_public_key":)" + quoted(key(entry + 1, 43)) + "}";
        case 3:
            return R"("type":"update_account_activity","account":{"id":)" + quoted(identifier(entry + 1)) +
                   R"(,"name":"Someone","metadata":{"version":1,"color":"teal.1"},"sealing_public_key":)" +
                   quoted(key(entry, 43)) + R"(,"signing_public_key":)" + quoted(key(entry + 1, 43)) +
                   R"(,"inserted_at":)" + date + R"(,"generation":2})";
        case 4:
            return R"("type":"remove_item_from_space_activity","item_id":)" + quoted(identifier(entry + 1)) +
                   R"(,"space_id":)" + quoted(identifier(entry + 2));
        case 5:
            return R"("type":"remove_device_activity","device_id":)" + quoted(identifier(entry + 1)) +
                   R"(,"next_public_key":{"id":)" + quoted(identifier(entry + 2)) + R"(,"space_id":)" +
                   quoted(identifier(entry + 3)) + R"(,"data":)" + quoted(key(entry, 43)) + R"(,"generation":4})";
        case 6:
            return R"("type":"delete_attachment_activity","attachment_id":)" + quoted(identifier(entry + 1));
        default:
            return R"("type":"device_left_timeline_activity","device_id":)" + quoted(identifier(entry + 1));
    }
}

const std::string& page() {
    static const std::string text = [] {
        std::string out = R"({"activities":[)";
        for (int entry = 0; entry < entryCount; ++entry) {
            if (entry) out += ',';
            out += R"({"id":)" + quoted(identifier(entry)) + R"(,"offset":)" + std::to_string(entry) +
                   R"(,"timeline_id":"dGltZWxpbmUtMDAwMDAwMQ","inserted_at":"2024-03-05T07:08:09.123456Z",)" +
                   payload(entry) + "}";
        }
        return out + "]}";
    }();
    return text;
}

// This thread's processor time: the machine may be shared, so the ratio is taken on CPU time, not wall time.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Parsing the text and reading every entry, as the sync engine does with a reply. "x_nlohmann" is the CPU time
// of one iteration over that of nlohmann-json's parse of the same text, measured in the same run.
void TimelinePage_ParseAndRead_Ours(benchmark::State& state) {
    const std::string& text = page();
    double reference = 0;
    for (int run = 0; run < 3; ++run) {
        double start = cpuSeconds();
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
        reference += (cpuSeconds() - start) / 3;
    }
    double ours = 0;
    for (auto _ : state) {
        double start = cpuSeconds();
        {
            quoril::JSON reply = quoril::JSON::decode(text);
            auto activities = quoril::Models::Activity::decode(*reply.find("activities"));
            if (activities.size() != entryCount ||
                !std::holds_alternative<quoril::Models::TimelineActivity>(activities[0].value()))
                state.SkipWithError("the page did not read as timeline activities");
            benchmark::DoNotOptimize(activities);
        }
        ours += cpuSeconds() - start;
    }
    state.counters["entries"] = benchmark::Counter(double(entryCount), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_nlohmann"] = ours / double(state.iterations()) / reference;
    state.SetBytesProcessed(state.iterations() * page().size());
}

// The reference: nlohmann-json parsing the same text, nothing more.
void TimelinePage_ParseOnly_Nlohmann(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(page()));
    state.counters["entries"] = benchmark::Counter(double(entryCount), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * page().size());
}

// Where the time goes: our parse alone, and the record layer alone on a parsed page.
void TimelinePage_ParseOnly_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::JSON::decode(page()));
}

void TimelinePage_ReadOnly_Ours(benchmark::State& state) {
    quoril::JSON reply = quoril::JSON::decode(page());
    for (auto _ : state) benchmark::DoNotOptimize(quoril::Models::Activity::decode(*reply.find("activities")));
    state.counters["entries"] = benchmark::Counter(double(entryCount), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(TimelinePage_ParseAndRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TimelinePage_ParseOnly_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(TimelinePage_ParseOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TimelinePage_ReadOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
