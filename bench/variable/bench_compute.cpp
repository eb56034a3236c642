// Cost of evaluating a typical condition (three variables, four operators) against the
// baseline of one hash-map lookup of a variable in the same store (target: at most 20
// times). BM_FindVariable and BM_ComputeCondition measure each on its own;
// BM_ConditionToLookupRatio alternates short timed batches of both, so that load from
// other processes falls on both alike, and reports the ratio of their fastest batches
// (a batch cut by preemption is never the fastest) as the counter "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "variable/CKelVariables.h"

namespace {

using virelle::CKelVariables;

const std::string kCondition = "g.route == 2 && affection >= 30 || s.status.automode";
const std::string kName = "affection";

// A store of the size a game keeps: a few hundred flags and counters.
void Fill(CKelVariables& store) {
  store.AddQuote('\'');
  for (int i = 0; i < 500; ++i) store.SetString("flag" + std::to_string(i), std::to_string(i % 3));
  store.SetString("g.route", "2");
  store.SetString("affection", "35");
  store.SetString("s.status.automode", "0");
}

void BM_FindVariable(benchmark::State& state) {
  CKelVariables store;
  Fill(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.Find(kName));
}
BENCHMARK(BM_FindVariable);

void BM_ComputeCondition(benchmark::State& state) {
  CKelVariables store;
  Fill(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.Compute(kCondition));
  if (store.Compute(kCondition) != "1") state.SkipWithError("wrong result");
}
BENCHMARK(BM_ComputeCondition);

void BM_ConditionToLookupRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kBatch = 500;
  CKelVariables store;
  Fill(store);
  Clock::duration lookups = Clock::duration::max(), conditions = Clock::duration::max();
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(store.Find(kName));
    auto middle = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(store.Compute(kCondition));
    auto end = Clock::now();
    lookups = std::min(lookups, middle - start);
    conditions = std::min(conditions, end - middle);
  }
  state.counters["ratio"] = static_cast<double>(conditions.count()) / static_cast<double>(lookups.count());
}
BENCHMARK(BM_ConditionToLookupRatio);

}  // namespace
