// How the process's heap treats memory it frees, for programs that draw through the software
// rasteriser.
#pragma once

// Keeps memory the process frees for its next use instead of handing it back to the system.
// Call once at start-up, before the first frame.
void oglKeepFreedMemory();
