// The one entry point of lighting-bench; every tools/bench_*.cpp only registers benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
