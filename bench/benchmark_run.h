// What the benchmark programs share around Google Benchmark: starting it
// with interleaved repetitions, and the units and text of their figures.
#ifndef TORVANE_BENCH_BENCHMARK_RUN_H_
#define TORVANE_BENCH_BENCHMARK_RUN_H_

#include <string>

#include <benchmark/benchmark.h>

namespace torvane::bench {

// Initialises Google Benchmark from the command line. The repetitions of all
// benchmarks run interleaved in random order unless the command line says
// otherwise, so that a slow spell of the machine spreads over a measurement
// and its baseline alike instead of one of them. False when an argument is
// not understood (Google Benchmark has said which).
bool InitializeInterleaved(int argc, char** argv);

// A time in `unit` in milliseconds.
double ToMilliseconds(double value, benchmark::TimeUnit unit);

// `value` with `digits` digits after the point.
std::string Fixed(double value, int digits);

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_BENCHMARK_RUN_H_
