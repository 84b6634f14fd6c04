/*
 * Splits an index range into runs shared among threads, and runs one task beside its caller, on
 * standard threads or TBB as LIGHTING_PLAIN_THREADS decides. share_runs returns only when its runs
 * are done; a besideTask is waited for at the latest in its destructor.
 */
#include "reference/workers.h"

#include <algorithm>

#if defined(LIGHTING_PLAIN_THREADS)
#include <atomic>
#include <thread>
#include <vector>
#else
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#endif

namespace {

// The last run is cut at n: 100 items at grain 32 make 4 runs, the last [96, 100).
void doRun(size_t run, size_t n, size_t grain, const std::function<void(size_t, size_t)>& work) {
    work(run * grain, std::min(n, (run + 1) * grain));
}

}  // namespace

#if defined(LIGHTING_PLAIN_THREADS)

void share_runs(size_t n, size_t grain, const std::function<void(size_t, size_t)>& work) {
    grain = std::max<size_t>(grain, 1);
    const size_t runs = (n + grain - 1) / grain;
    std::atomic<size_t> next(0);
    auto takeRuns = [&] {
        // The atomic counter gives each run to one thread, whichever is free next.
        for (size_t run; (run = next.fetch_add(1)) < runs;) doRun(run, n, grain, work);
    };
    // The calling thread takes runs too.
    const size_t helpers = std::min<size_t>(runs, std::max(1u, std::thread::hardware_concurrency())) - (runs > 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t i = 0; i < helpers; i++) threads.emplace_back(takeRuns);
    takeRuns();
    for (std::thread& t : threads) t.join();
}

struct besideTask::running {
    std::thread thread;
};

besideTask::besideTask(std::function<void()> work) : task(new running{std::thread(std::move(work))}) {}

// Once joined, the thread is not joinable, so the destructor's call after an explicit one does
// nothing.
void besideTask::wait() {
    if (task->thread.joinable()) task->thread.join();
}

#else

void share_runs(size_t n, size_t grain, const std::function<void(size_t, size_t)>& work) {
    grain = std::max<size_t>(grain, 1);
    const size_t runs = (n + grain - 1) / grain;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, runs), [&](const tbb::blocked_range<size_t>& some) {
        for (size_t run = some.begin(); run != some.end(); run++) doRun(run, n, grain, work);
    });
}

struct besideTask::running {
    tbb::task_group group;
    bool waited = false;
};

besideTask::besideTask(std::function<void()> work) : task(new running) { task->group.run(std::move(work)); }

void besideTask::wait() {
    if (task->waited) return;
    // Set first: should the group's wait rethrow the task's exception, a later call returns at
    // once.
    task->waited = true;
    task->group.wait();
}

#endif

besideTask::~besideTask() { wait(); }
