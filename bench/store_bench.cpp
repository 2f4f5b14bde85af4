// The store at its largest: a full history (400 rows) and a very busy day (300 drinks).
// Start-up loads it once; every commit serialises it and, when it changed, writes it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "model/civil_date.h"
#include "model/store_file.h"
#include "model/store_json.h"

namespace pluvo {
namespace {

Store largest_store() {
    Store s;
    s.settings.onboarded = true;
    s.settings.seenVersion = "0.5.8";
    s.settings.petName = "Nimbus";
    s.day.date = {2025, 6, 30};
    s.day.goalMl = 2000;
    for (int i = 0; i < 300; ++i) {
        s.day.entries.push_back(Entry{1751256000 + i * 97, static_cast<uint32_t>(150 + i % 7 * 50),
                                      static_cast<DrinkKind>(i % 7)});
    }
    s.day.lastPeekAt = 1751280000;
    s.day.snoozeUntil = 1751283600;
    const CivilDate first = add_days(s.day.date, -400);
    for (int i = 0; i < static_cast<int>(kMaxHistory); ++i) {
        const CivilDate d = add_days(first, i);
        s.history.push_back(DaySummary{d, static_cast<uint32_t>(900 + i * 37 % 1700), 2000,
                                       weekday_from_monday(d) < 5});
    }
    return s;
}

// One data folder for the whole run, removed when the program ends.
struct BenchFolder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("pluvo-store-bench-" + std::to_string(::getpid()));
    std::filesystem::path store = dir / "pluvo.json";
    BenchFolder() { std::filesystem::create_directories(dir); }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

BenchFolder& folder() {
    static BenchFolder f;
    return f;
}

void BM_LoadStore(benchmark::State& state) {
    const std::string text = write_store(largest_store());
    write_store_file(folder().store, text);
    for (auto _ : state) {
        Store s = load_store(folder().store);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMicrosecond);

void BM_ReadStoreText(benchmark::State& state) {
    const std::string text = write_store(largest_store());
    for (auto _ : state) {
        Result<Store> r = read_store(text);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadStoreText)->Unit(benchmark::kMicrosecond);

void BM_WriteStoreText(benchmark::State& state) {
    const Store s = largest_store();
    for (auto _ : state) {
        std::string text = write_store(s);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteStoreText)->Unit(benchmark::kMicrosecond);

// Serialise and replace the file, flushes included: what a commit that changed the store
// costs. Dominated by the disk's fsync latency, not by the code.
void BM_SaveStoreFile(benchmark::State& state) {
    Store s = largest_store();
    for (auto _ : state) {
        ++s.day.awaySecs;  // a changed store, as a real commit would have
        const bool ok = write_store_file(folder().store, write_store(s));
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_SaveStoreFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pluvo
