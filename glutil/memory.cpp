#include "glutil/memory.h"

#include <malloc.h>

void oglKeepFreedMemory() {
    // The software rasteriser allocates its per-frame scene memory afresh and frees it after the
    // frame. By default the C library returns the top of the heap to the system whenever more
    // than 128 KiB of it is free, so a heavy frame (the half-million-triangle depth surface) paid
    // for zeroing and faulting that memory back in, page by page, every frame: about half its
    // time. Kept, the heap stays at the largest frame's size, which is what the next frame needs.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
