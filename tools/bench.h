// Shared by the benchmarks of lighting-bench.
#pragma once

// Initialises GLUT once for the whole run, whichever benchmark needs a window first: a second
// glutInit is fatal.
void benchGlutInit();
