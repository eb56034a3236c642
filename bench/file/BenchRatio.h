#pragma once
// Ratios of an engine operation to a baseline, both timed in the same run: the
// median of several interleaved repetitions of each, reported as benchmark counters.
// Times are process CPU time (user and system), so that other processes on a busy
// machine do not count against either side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace virelle::bench {

template <class F>
double MedianSeconds(F&& body, int repetitions, int callsPerRepetition) {
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    const std::clock_t start = std::clock();
    for (int i = 0; i < callsPerRepetition; ++i) body();
    const double spent = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    times.push_back(spent / callsPerRepetition);
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// Sets "ratio" (engine / baseline) and "limit" counters on `state`.
template <class E, class B>
void ReportRatio(benchmark::State& state, E&& engine, B&& baseline, double limit, int repetitions, int calls) {
  // Interleave so that both see the same machine load.
  double e = 0, b = 0;
  std::vector<double> es, bs;
  for (int r = 0; r < repetitions; ++r) {
    bs.push_back(MedianSeconds(baseline, 1, calls));
    es.push_back(MedianSeconds(engine, 1, calls));
  }
  std::sort(es.begin(), es.end());
  std::sort(bs.begin(), bs.end());
  e = es[es.size() / 2];
  b = bs[bs.size() / 2];
  state.counters["engine_us"] = e * 1e6;
  state.counters["baseline_us"] = b * 1e6;
  state.counters["ratio"] = b > 0 ? e / b : 0;
  state.counters["limit"] = limit;
}

}  // namespace virelle::bench
