// Pictures being saved when the process is ended from several threads at once: each thread that
// fails calls abort(), and the clean-up of the unfinished files must run to its end once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "demo/picture.h"
#include "tests/demo_runner.h"

namespace {

// In a child process: three pictures begun, standard error a pipe already full (so that the
// first thread into the clean-up stops at its line until the test reads), then two threads
// aborting together.
[[noreturn]] void abortFromTwoThreads(const demotest::TempDir& dir, int errFd) {
    dup2(errFd, STDERR_FILENO);
    struct rlimit noCore = {0, 0};  // the aborts are expected: no core file
    setrlimit(RLIMIT_CORE, &noCore);
    install_picture_signals();
    std::string why;
    for (const char* name : {"a.png", "b.png", "c.png"})
        if (open_picture(dir.file(name), "test: cannot write ", std::string("'") + name + "'", 0, why) < 0) _exit(3);
    const std::string fill(512, '.');
    fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
    while (write(STDERR_FILENO, fill.data(), fill.size()) > 0) {
    }
    while (write(STDERR_FILENO, fill.data(), 1) > 0) {  // to the last byte
    }
    fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) & ~O_NONBLOCK);
    std::thread other([] { abort(); });
    abort();
}

}  // namespace

TEST(PictureSignals, ThreadsAbortingAtOnceCleanUpOnceThenEnd) {
    demotest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(err[0]);
        abortFromTwoThreads(dir, err[1]);
    }
    close(err[1]);

    // The fault guarded against ends the process at once, its files left behind, while the first
    // thread waits to write its line: within half a second the process must still be there.
    int status = 0;
    bool endedEarly = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
         std::chrono::steady_clock::now() < end;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            endedEarly = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(endedEarly) << "the second abort ended the process in the middle of the clean-up";

    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(err[0]);
    if (!endedEarly) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    text.erase(0, std::min(text.size(), text.find_first_not_of('.')));
    EXPECT_EQ(text, "test: cannot write 'a.png', 'b.png', 'c.png': interrupted by SIGABRT\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{});
}
