// The one entry point of lighting-bench; every tools/bench_*.cpp only registers benchmarks.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include "tools/bench.h"

void benchGlutInit() {
    if (glutGet(GLUT_INIT_STATE)) return;
    int argc = 1;
    char name[] = "lighting-bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
}

BENCHMARK_MAIN();
