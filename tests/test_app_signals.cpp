// The renderer and the demo's 'p' key where a save meets the world outside: a file size limit,
// a signal that ends the program while its picture is unfinished, and an output that is no
// file. Each run is the real binary on the test's display; what counts is what the user finds
// afterwards: one line on standard error, the exit status, and the folder as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

using demotest::TempDir;

// Every entry of the folder with its contents (a FIFO and a symlink by what they are), to compare
// before and after.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> s;
    for (auto& f : dir.files()) {
        struct stat st;
        std::string p = dir.file(f);
        char to[4096] = {};
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISFIFO(st.st_mode)) s[f] = "a FIFO";
        else if (S_ISLNK(st.st_mode)) s[f] = "-> " + std::string(to, size_t(std::max<ssize_t>(0, readlink(p.c_str(), to, sizeof to - 1))));
        else s[f] = gltest::fileContents(p);
    }
    return s;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool waitUntil(const std::function<bool()>& cond, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

int temporaries(const TempDir& dir) {
    int n = 0;
    for (auto& f : dir.files()) n += f[0] == '.' && f.size() > 4 && f.compare(f.size() - 4, 4, ".tmp") == 0;
    return n;
}

bool hasTemporary(const TempDir& dir) { return temporaries(dir) > 0; }

// The sanitizers' runtime insists on being loaded first; the preloaded hold comes before it.
std::string asanOptionsWithPreload() {
    const char* now = getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (now && *now ? std::string(now) + ":" : "") + "verify_asan_link_order=0";
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "SIGABRT";
    }
}

// The signals that end a program whose save is in progress, as a user or a system sends them.
const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// In a child about to start a program: every ending signal at its default, as a terminal gives
// them, and no core file from the two that dump one.
void defaultSignalsNoCore() {
    for (int sig : endingSignals) signal(sig, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The renderer started straight from the test (no shell between, so that every signal has its
// default disposition), standard error into a file outside the folder under test.
class RendererRun {
public:
    RendererRun(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::function<void()>& childSetup = {}) {
        gltest::holdDisplay();  // no server reset can turn the renderer away as it connects
        char name[] = "/tmp/lighting-signals-err-XXXXXX";
        int errFd = mkstemp(name);
        errPath = name;
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(errFd, 2);
            for (auto& e : env) putenv(strdup(e.c_str()));
            defaultSignalsNoCore();
            if (childSetup) childSetup();
            std::vector<char*> argv{const_cast<char*>("lighting-render")};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(LIGHTING_RENDER_PATH, argv.data());
            _exit(127);
        }
        close(errFd);
    }
    ~RendererRun() {
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        unlink(errPath.c_str());
    }
    // Waits for the end; false (and the process killed) if it runs on past the time.
    bool waitEnd(double seconds) {
        ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        return ended;
    }
    std::string err() const { return gltest::fileContents(errPath); }
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    std::string errPath;
};

void limitFileSize() {
    struct rlimit limit = {1000, 1000};  // under any picture's size here
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

TEST(Signals, RendererEndedBySignalLeavesTheFolderAsItWas) {
    struct Case {
        int sig;
        bool targetExists;
        bool atTheFinalWrite;  // else during the frames, the temporary open
        bool withReference;    // a second output, --reference r.png
    };
    const Case cases[] = {
        {SIGINT, false, false, false}, {SIGTERM, false, false, false}, {SIGHUP, false, false, false},
        {SIGTERM, true, false, false}, {SIGINT, false, true, false},   {SIGHUP, true, true, false},
        {SIGTERM, false, false, true}, {SIGQUIT, false, false, false}, {SIGABRT, true, false, false},
        {SIGQUIT, true, true, false},  {SIGABRT, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(signalName(c.sig)) + (c.targetExists ? ", over an existing file" : "") +
                     (c.atTheFinalWrite ? ", at the final write" : ", during the frames") +
                     (c.withReference ? ", with --reference" : ""));
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        writeFile(dir.file("earlier.txt"), "here before");
        if (c.targetExists) writeFile(dir.file("s.png"), "the user's picture");
        const auto before = snapshot(dir);
        const std::string mark = dir.path + ".held";

        std::vector<std::string> args = {"--animate", "Fast", "--time", "3600", "-o", dir.file("s.png")};
        std::vector<std::string> env;
        if (c.atTheFinalWrite) {
            args = {"--size", "64x64", "-o", dir.file("s.png")};
            env = {"LD_PRELOAD=" HOLD_FSYNC_PATH, "LIGHTING_TEST_HOLD_MARK=" + mark, asanOptionsWithPreload()};
        }
        if (c.withReference) args.insert(args.end(), {"--reference", dir.file("r.png")});
        RendererRun run(args, env);
        // Every output's temporary made, so that the signal finds them all.
        const int outputs = c.withReference ? 2 : 1;
        ASSERT_TRUE(waitUntil([&] { return c.atTheFinalWrite ? access(mark.c_str(), F_OK) == 0 : temporaries(dir) == outputs; }, 60))
            << "the save never began; stderr: " << run.err();
        EXPECT_TRUE(hasTemporary(dir)) << "the test did not catch the save with its temporary";
        kill(run.pid, c.sig);
        ASSERT_TRUE(run.waitEnd(30)) << "still running after " << signalName(c.sig);
        unlink(mark.c_str());

        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.sig)
            << "status " << run.status << ": not ended by the signal";
        // One line, naming every unfinished picture.
        std::string named = "'" + dir.file("s.png") + "'";
        if (c.withReference) named += ", '" + dir.file("r.png") + "'";
        EXPECT_EQ(run.err(), "lighting-render: cannot write " + named + ": interrupted by " + signalName(c.sig) + "\n");
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(Signals, RendererPastTheFileSizeLimitSaysSoAndLeavesTheFolderAsItWas) {
    for (bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "over an existing file" : "a new file");
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        if (targetExists) writeFile(dir.file("big.png"), "the user's picture");
        const auto before = snapshot(dir);
        // SIGXFSZ at its default, which ends a process that does not ignore it.
        RendererRun run({"--size", "200x200", "-o", dir.file("big.png")}, {}, limitFileSize);
        ASSERT_TRUE(run.waitEnd(60));
        EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_EQ(run.err(), "lighting-render: cannot write '" + dir.file("big.png") + "': File too large\n");
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A FIFO would hold open() until some reader came; it is refused like any unwritable output.
// Character devices stay writable (a symlink to /dev/full is how the renderer's own tests make
// a write fail).
TEST(Signals, RendererRefusesAFifoAtOnce) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(mkfifo((dir.file("fifo.png")).c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo.png", (dir.file("link.png")).c_str()), 0);
    const auto before = snapshot(dir);
    for (const char* option : {"-o", "--error-map"})
    for (const char* name : {"fifo.png", "link.png"}) {
        SCOPED_TRACE(std::string(option) + " " + name);
        RendererRun run({"--size", "64x64", "--bench", option, dir.file(name)});
        ASSERT_TRUE(run.waitEnd(30)) << "blocked on the FIFO";
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_EQ(run.err(), "lighting-render: cannot write '" + dir.file(name) + "': not a regular file\n");
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(Signals, DemoPictureKeyPastTheFileSizeLimitSaysSoAndRunsOn) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    demotest::Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path, [] {
        signal(SIGXFSZ, SIG_DFL);
        limitFileSize();
    });
    demo.window();
    ASSERT_TRUE(demo.waitFramesOrRest(3));
    demo.key("p");
    ASSERT_TRUE(demo.waitForErrors([](auto& ls) { return !ls.empty(); }));
    ASSERT_TRUE(demo.waitFramesOrRest(3));
    EXPECT_EQ(demo.errors(), std::vector<std::string>{"Could not write lighting-demo-1.png: File too large"});
    EXPECT_EQ(demo.count("Wrote "), 0);
    EXPECT_EQ(dir.files(), std::vector<std::string>{});
    EXPECT_TRUE(demo.alive());
    demo.key("q");
    ASSERT_TRUE(demo.waitExit(20));
    EXPECT_TRUE(WIFEXITED(demo.exitStatus()) && WEXITSTATUS(demo.exitStatus()) == 0);
}

TEST(Signals, DemoEndedBySignalWhileSavingLeavesTheFolderAsItWas) {
    for (int sig : endingSignals) {
        SCOPED_TRACE(signalName(sig));
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        writeFile(dir.file("lighting-demo-1.png"), "not ours");
        const auto before = snapshot(dir);
        const std::string mark = dir.path + ".held";
        demotest::Demo demo({"LIGHTING_DEMO_TRACE=1", "LD_PRELOAD=" HOLD_FSYNC_PATH,
                             "LIGHTING_TEST_HOLD_MARK=" + mark, asanOptionsWithPreload()},
                            true, dir.path, defaultSignalsNoCore);
        demo.window();
        ASSERT_TRUE(demo.waitFramesOrRest(3));
        demo.key("p");
        ASSERT_TRUE(waitUntil([&] { return gltest::fileContents(mark).size() > 1; }, 30)) << "the save never began";
        // Caught in the middle: the next number reserved, the picture in its temporary.
        auto files = dir.files();
        EXPECT_TRUE(std::find(files.begin(), files.end(), "lighting-demo-2.png") != files.end());
        EXPECT_TRUE(hasTemporary(dir));
        pid_t pid = std::atoi(gltest::fileContents(mark).c_str());
        unlink(mark.c_str());
        ASSERT_GT(pid, 0);
        kill(pid, sig);
        ASSERT_TRUE(demo.waitExit(30)) << "still running after " << signalName(sig);
        demo.drain();

        EXPECT_TRUE(WIFSIGNALED(demo.exitStatus()) && WTERMSIG(demo.exitStatus()) == sig)
            << "status " << demo.exitStatus() << ": not ended by the signal";
        EXPECT_EQ(demo.errors(),
                  std::vector<std::string>{std::string("Could not write lighting-demo-2.png: interrupted by ") +
                                           signalName(sig)});
        EXPECT_EQ(demo.count("Wrote "), 0);
        EXPECT_EQ(snapshot(dir), before);
    }
}

// ---- several outputs, and the paths a line shows ---------------------------------------------

// The line names a path as a bad option value is named: quoted, with what would move the cursor
// or end the line escaped, and a long one cut short.
TEST(Outputs, EchoedPathsAreQuotedEscapedAndCutShort) {
    const std::string long5000 = "nowhere/" + std::string(5000, 'x') + ".png";
    struct Case {
        const char* what;
        std::string path, shown, why;
    } cases[] = {
        {"a line break", "nowhere/a\nb.png", "'nowhere/a\\nb.png'", "No such file or directory"},
        {"an escape and a carriage return", "nowhere/\x1b[31mred\r.png", "'nowhere/\\x1b[31mred\\r.png'",
         "No such file or directory"},
        {"5,000 characters", long5000, "'nowhere/" + std::string(52, 'x') + "'…", "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererRun run({"--size", "64x64", "-o", c.path});
        ASSERT_TRUE(run.waitEnd(30));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "status " << run.status;
        EXPECT_EQ(run.err(), "lighting-render: cannot write " + c.shown + ": " + c.why + "\n");
    }
}

// A signal that ends a run with three unfinished outputs gives one line naming them all, each
// path quoted as above, and leaves the folder as it was.
TEST(Outputs, OneSignalLineNamesEveryUnfinishedOutput) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto before = snapshot(dir);
    RendererRun run({"--animate", "Fast", "--time", "3600", "--frames", "1000000", "-o", dir.file("s.png"),
                     "--reference", dir.file("r\x1b[2J.png"), "--error-map", dir.file("e.ppm")});
    ASSERT_TRUE(waitUntil([&] { return temporaries(dir) == 3; }, 60)) << "the run never began; stderr: " << run.err();
    kill(run.pid, SIGINT);
    ASSERT_TRUE(run.waitEnd(30));
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGINT) << "status " << run.status;
    EXPECT_EQ(run.err(), "lighting-render: cannot write '" + dir.file("s.png") + "', '" + dir.file("r\\x1b[2J.png") +
                             "', '" + dir.file("e.ppm") + "': interrupted by SIGINT\n");
    EXPECT_EQ(snapshot(dir), before);
}

// A run that fails at one output replaces none of the others: every picture is written before any
// takes its name. The failing one is a device with no room (written directly) or a file past the
// file size limit, which is found before the frames.
TEST(Outputs, AFailedRunReplacesNoOutput) {
    struct Case {
        const char* what;
        std::vector<std::string> failing;  // options added for the failing output
        bool limited;
    } cases[] = {
        {"an error map on a full device", {"--error-map", "full.png"}, false},
        {"a reference past the file size limit", {"--reference", "big.ppm"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        writeFile(dir.file("out.png"), "OLD");
        ASSERT_EQ(symlink("/dev/full", dir.file("full.png").c_str()), 0);
        const auto before = snapshot(dir);
        std::vector<std::string> args = {"--size", "64x64", "--technique", "0", "-o", dir.file("out.png")};
        args.push_back(c.failing[0]);
        args.push_back(dir.file(c.failing[1]));
        // A limit under the 96 x 96 PPM's 27 kB and over the PNG's bytes (its reserved room is more).
        if (c.limited) args[1] = "96x96";
        RendererRun run(args, {}, c.limited ? std::function<void()>([] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {20000, 20000};
            setrlimit(RLIMIT_FSIZE, &limit);
        })
                                            : std::function<void()>());
        ASSERT_TRUE(run.waitEnd(60));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "status " << run.status;
        const std::string err = run.err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("lighting-render: cannot write '", 0), 0u) << err;
        EXPECT_EQ(snapshot(dir), before);
    }
}

// Two outputs that name one file, however spelt, are refused before anything is made; two
// different files in one folder are not.
TEST(Outputs, TwoNamesOfOneFileAreRefused) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    writeFile(dir.file("old.png"), "OLD");
    ASSERT_EQ(symlink("old.png", dir.file("link.png").c_str()), 0);
    ASSERT_EQ(symlink("new.png", dir.file("dangling.png").c_str()), 0);
    ASSERT_EQ(link(dir.file("old.png").c_str(), dir.file("hard.png").c_str()), 0);
    const auto before = snapshot(dir);
    struct Case {
        std::string first, second;
        bool refused;
    } cases[] = {
        {"new.png", "./new.png", true},         {"new.png", "sub/../new.png", true},
        {"old.png", "link.png", true},          {"new.png", "dangling.png", true},
        {"old.png", "hard.png", true},          {"old.png", dir.path + "//old.png", true},
        {"new.png", "other.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " and " + c.second);
        const std::string a = c.first[0] == '/' ? c.first : dir.file(c.first);
        const std::string b = c.second[0] == '/' ? c.second : dir.file(c.second);
        RendererRun run({"--size", "64x64", "--technique", "5", "-o", a, "--error-map", b});
        ASSERT_TRUE(run.waitEnd(60));
        if (c.refused) {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << "status " << run.status;
            EXPECT_EQ(run.err(), "lighting-render: two pictures cannot go to one file, '" + a + "' (see --help)\n");
            EXPECT_EQ(snapshot(dir), before);
        } else {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err();
            for (const std::string& f : {a, b}) unlink(f.c_str());
        }
    }
}

// Space for an output is taken when the run begins, so that a file it cannot hold stops the run
// before the first frame (with --bench, the time per frame would be printed after the frames).
TEST(Outputs, AnOutputWithNoRoomStopsTheRunBeforeTheFrames) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string out = dir.path + ".stdout";
    RendererRun run({"--size", "200x200", "--bench", "--frames", "2", "-o", dir.file("big.png")}, {}, [&out] {
        signal(SIGXFSZ, SIG_IGN);
        limitFileSize();
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    });
    ASSERT_TRUE(run.waitEnd(60));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "status " << run.status;
    EXPECT_EQ(run.err(), "lighting-render: cannot write '" + dir.file("big.png") + "': File too large\n");
    EXPECT_EQ(gltest::fileContents(out), "") << "frames were drawn before the output was found to have no room";
    unlink(out.c_str());
    EXPECT_EQ(dir.files(), std::vector<std::string>{});
}

// A signal ignored when the program starts (SIGHUP under nohup, SIGINT and SIGQUIT for a job a
// shell starts in the background) stays ignored: sent while a save is in progress it neither ends
// the program nor touches its files, and the next ending signal is the one that ends it. The
// ignored signal goes first; had the program caught it, it would be the one to end it, as a
// pending signal of a lower number is delivered first.
TEST(Signals, RendererKeepsIgnoringWhatWasIgnoredAtStart) {
    for (int ignored : {SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(std::string(signalName(ignored)) + " ignored at start");
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        const auto before = snapshot(dir);
        RendererRun run({"--animate", "Fast", "--time", "3600", "-o", dir.file("s.png")}, {},
                        [ignored] { signal(ignored, SIG_IGN); });
        ASSERT_TRUE(waitUntil([&] { return hasTemporary(dir); }, 60)) << "the save never began; stderr: " << run.err();
        kill(run.pid, ignored);
        kill(run.pid, SIGTERM);
        ASSERT_TRUE(run.waitEnd(30)) << "still running after SIGTERM";
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM)
            << "status " << run.status << ": not ended by SIGTERM";
        EXPECT_EQ(run.err(), "lighting-render: cannot write '" + dir.file("s.png") + "': interrupted by SIGTERM\n");
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A picture written over an existing file keeps that file's permissions, whatever the umask
// would give a new one; a new file gets the umask's.
TEST(Signals, RendererReplacingAFileKeepsItsMode) {
    struct Case {
        bool exists;
        mode_t mode;  // the existing file's, or the umask's for a new one
    } cases[] = {{true, 0600}, {true, 0640}, {true, 0664}, {false, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.exists ? "over a file of mode " : "a new file, mode ") << std::oct
                                        << c.mode);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string target = dir.file("s.ppm");
        if (c.exists) {
            writeFile(target, "the user's picture");
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        }
        RendererRun run({"--size", "32x32", "-o", target}, {}, [] { umask(022); });
        ASSERT_TRUE(run.waitEnd(60));
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err();
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(gltest::fileContents(target).substr(0, 3), "P6\n") << "the picture did not take the file's place";
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
    }
}

// The outputs change together or not at all, wherever the run is stopped between two steps of
// its end: a target that has become a folder since the run began, a rename that fails after
// another has succeeded, a signal between two renames, and a signal between a temporary's
// creation and anything else done with it. The steps are caught by a preloaded hook.
TEST(Outputs, AllOutputsChangeTogetherOrNotAtAll) {
    struct Case {
        const char* what;
        std::vector<std::string> hook;  // the hook's settings
        int sig;                        // sent while held, or 0
        bool errorMapBecomesAFolder;    // made while held
        std::string err;                // the line, after "lighting-render: cannot write "
    } cases[] = {
        {"a target made a folder", {"LIGHTING_TEST_HOLD_AFTER_CREATE=3"}, 0, true, "'@e.png': Is a directory"},
        {"the second rename failing", {"LIGHTING_TEST_FAIL_RENAME=2"}, 0, false, "'@r.png': Input/output error"},
        {"the third rename failing", {"LIGHTING_TEST_FAIL_RENAME=3"}, 0, false, "'@e.png': Input/output error"},
        {"SIGTERM between two renames", {"LIGHTING_TEST_HOLD_AFTER_RENAME=1"}, SIGTERM, false,
         "'@s.ppm', '@r.png', '@e.png': interrupted by SIGTERM"},
        {"SIGINT after the last rename", {"LIGHTING_TEST_HOLD_AFTER_RENAME=3"}, SIGINT, false,
         "'@s.ppm', '@r.png', '@e.png': interrupted by SIGINT"},
        {"SIGTERM just after the first temporary's creation", {"LIGHTING_TEST_HOLD_AFTER_CREATE=1"}, SIGTERM, false,
         "'@s.ppm': interrupted by SIGTERM"},
        {"SIGHUP just after the last temporary's creation", {"LIGHTING_TEST_HOLD_AFTER_CREATE=3"}, SIGHUP, false,
         "'@s.ppm', '@r.png', '@e.png': interrupted by SIGHUP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        // Files replaced and a file made, each kind of rename.
        writeFile(dir.file("s.ppm"), "OLD S");
        writeFile(dir.file("r.png"), "OLD R");
        const auto before = snapshot(dir);
        const std::string mark = dir.path + ".held";
        std::vector<std::string> env = {"LD_PRELOAD=" HOLD_RENAME_PATH, "LIGHTING_TEST_HOLD_MARK=" + mark,
                                        asanOptionsWithPreload()};
        env.insert(env.end(), c.hook.begin(), c.hook.end());
        RendererRun run({"--size", "48x48", "--technique", "1", "-o", dir.file("s.ppm"), "--reference", dir.file("r.png"),
                         "--error-map", dir.file("e.png")},
                        env);
        const bool held = c.sig || c.errorMapBecomesAFolder;
        if (held) {
            ASSERT_TRUE(waitUntil([&] { return access(mark.c_str(), F_OK) == 0; }, 60))
                << "the step was never reached; stderr: " << run.err();
            if (c.errorMapBecomesAFolder) {
                ASSERT_EQ(mkdir(dir.file("e.png").c_str(), 0755), 0);
            }
            if (c.sig) kill(run.pid, c.sig);
            unlink(mark.c_str());
        }
        ASSERT_TRUE(run.waitEnd(60));
        if (c.sig) EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.sig) << "status " << run.status;
        else EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "status " << run.status;
        std::string line = "lighting-render: cannot write " + c.err + "\n";
        for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, dir.path + "/");
        EXPECT_EQ(run.err(), line);
        auto after = snapshot(dir);
        if (c.errorMapBecomesAFolder) {
            rmdir(dir.file("e.png").c_str());
            after.erase("e.png");
        }
        EXPECT_EQ(after, before);
    }
}

// A path as long as the system takes is written: the temporary beside it, whose name says what
// it is for, is cut to fit wherever the target fits.
TEST(Outputs, AnOutputPathAsLongAsTheSystemTakesIsWritten) {
    struct Case {
        size_t pathLength, nameLength;
    } cases[] = {{4090, 200}, {4095, 255}, {4095, 5}, {4094, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pathLength << " bytes, the file's name " << c.nameLength);
        TempDir top;
        ASSERT_FALSE(top.path.empty());
        // Folders of at most 200 bytes' names down to the length the file's name leaves.
        std::string folder = top.path;
        const size_t folderLength = c.pathLength - c.nameLength - 1;
        while (folder.size() < folderLength) {
            const size_t part = std::min<size_t>(200, folderLength - folder.size() - 1);
            folder += "/" + std::string(std::max<size_t>(part, 1), 'd');
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
        }
        ASSERT_EQ(folder.size(), folderLength);
        const std::string target = folder + "/" + std::string(c.nameLength - 4, 'x') + ".png";
        ASSERT_EQ(target.size(), c.pathLength);
        RendererRun run({"--size", "32x32", "-o", target});
        ASSERT_TRUE(run.waitEnd(60));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err();
        EXPECT_EQ(run.err(), "");
        EXPECT_EQ(gltest::fileContents(target).substr(1, 3), "PNG");
        DIR* d = opendir(folder.c_str());
        ASSERT_NE(d, nullptr);
        std::vector<std::string> left;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))) left.push_back(e->d_name);
        closedir(d);
        EXPECT_EQ(left, std::vector<std::string>{target.substr(folder.size() + 1)}) << "a temporary was left";
        (void)!system(("rm -rf '" + top.path + "'/*").c_str());
    }
}
