/*
 * Every end function packs its words into a passEnd and hands it synchronously to the single
 * watcher held here, if one is installed.
 */
#include "shadows/passes.h"

#include <utility>

namespace {

std::function<void(const passEnd&)>& watching() {
    // Never deleted, so it stays usable even during static destruction.
    static std::function<void(const passEnd&)>& watcher = *new std::function<void(const passEnd&)>;
    return watcher;
}

void ended(const passEnd& end) {
    // Calling an empty std::function would throw, hence the test.
    if (watching()) watching()(end);
}

}  // namespace

void watch_passes(std::function<void(const passEnd&)> watcher) { watching() = std::move(watcher); }

void end_pass(const char* words) { ended({words, passLeaves::drawingArea, nullptr}); }

void end_stencil_pass(const char* words) { ended({words, passLeaves::stencilCounts, nullptr}); }

void end_target_pass(const char* words, const oglTexture& target) { ended({words, passLeaves::target, &target}); }
