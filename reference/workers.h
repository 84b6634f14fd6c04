// The cores that the reference's per-pixel work is shared among. By default the ray tracer's own
// scheduler (TBB) runs it, whose workers are already awake from building the scene. Built with
// the option LIGHTING_PLAIN_THREADS, plain threads made for each call run it instead: a race
// checker sees every hand-off between them, which it cannot in the system's uninstrumented TBB.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

// Calls work(begin, end) for the runs [0, grain), [grain, 2 grain), ... that cover [0, n), on all
// cores, and returns once every run is done.
void share_runs(size_t n, size_t grain, const std::function<void(size_t begin, size_t end)>& work);

// One piece of work done on another thread beside the caller's, until wait().
class besideTask {
public:
    explicit besideTask(std::function<void()> work);
    besideTask(const besideTask&) = delete;
    besideTask& operator=(const besideTask&) = delete;
    ~besideTask();  // waits, if wait() has not
    void wait();

private:
    struct running;
    std::unique_ptr<running> task;
};
