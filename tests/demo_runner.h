// The demo as a whole-program test meets it: the real binary on the test's X display, its
// standard output and error collected line by line, worked with real X input (xdotool) and read
// back from screenshots of its window. With LIGHTING_DEMO_TRACE set the demo reports its bound
// variables, relabels, reshapes, control places and frames on standard output; tests read that
// to know where the controls are and what they wrote.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gl_fixture.h"
#include "tests/pictures.h"

namespace demotest {

using Clock = std::chrono::steady_clock;

constexpr int kPanelHeight = 150;

inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, sep);) out.push_back(item);
    return out;
}

// A screenshot of one X window.
inline Image screenshot(const std::string& window) {
    return parsePPM(gltest::commandOutput("import -window " + window + " -depth 8 ppm:- 2>/dev/null"));
}

// An image file of any format ImageMagick reads, as RGB.
inline Image readImage(const std::string& path) {
    return parsePPM(gltest::commandOutput("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"));
}

// The panel's background: ImGui's dark window colour, opaque.
inline bool isPanelBackground(const std::array<int, 3>& c) {
    return std::abs(c[0] - 15) <= 2 && std::abs(c[1] - 15) <= 2 && std::abs(c[2] - 15) <= 2;
}

// The demo running on the test's display.
class Demo {
public:
    // env: extra environment entries; keepDisplay false starts it without DISPLAY; workDir (if
    // given) is its working folder; childSetup runs in the child just before the program starts.
    explicit Demo(std::vector<std::string> env = {"LIGHTING_DEMO_TRACE=1"}, bool keepDisplay = true,
                  const std::string& workDir = "", const std::function<void()>& childSetup = {}) {
        // Keeps the server from resetting (and turning the demo away) while the demo connects.
        if (keepDisplay) gltest::holdDisplay();
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) abort();
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]), close(err[0]), close(out[1]), close(err[1]);
            if (!keepDisplay) unsetenv("DISPLAY");
            for (auto& e : env) putenv(const_cast<char*>(strdup(e.c_str())));
            if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
            if (childSetup) childSetup();
            execl(LIGHTING_DEMO_PATH, "lighting-demo", (char*)nullptr);
            _exit(127);
        }
        close(out[1]), close(err[1]);
        outReader = std::thread([this, fd = out[0]] { collect(fd, lines); });
        errReader = std::thread([this, fd = err[0]] { collect(fd, errLines); });
    }

    ~Demo() {
        if (pid > 0 && !exited) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
        drain();
        if (::testing::Test::HasFailure()) {
            for (auto& l : errLines) fprintf(stderr, "demo stderr: %s\n", l.c_str());
            for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); i++)
                fprintf(stderr, "demo stdout: %s\n", lines[i].c_str());
        }
    }

    // Waits for both output streams to end (the process gone).
    void drain() {
        if (outReader.joinable()) outReader.join();
        if (errReader.joinable()) errReader.join();
    }

    // Waits for the process to end; false if it has not within the time.
    bool waitExit(double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) return exited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool alive() {
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return !exited;
    }
    int exitStatus() const { return status; }
    pid_t processId() const { return pid; }

    // Waits until pred holds over the output lines so far.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, double seconds = 20) {
        std::unique_lock<std::mutex> lock(mutex);
        return changedCv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(lines); });
    }
    // Waits until pred holds over the standard error lines so far.
    bool waitForErrors(const std::function<bool(const std::vector<std::string>&)>& pred, double seconds = 20) {
        std::unique_lock<std::mutex> lock(mutex);
        return changedCv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(errLines); });
    }
    std::vector<std::string> output() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::vector<std::string> errors() {
        std::lock_guard<std::mutex> lock(mutex);
        return errLines;
    }

    static int count(const std::vector<std::string>& ls, const std::string& prefix) {
        int n = 0;
        for (auto& l : ls) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    int count(const std::string& prefix) { return count(output(), prefix); }
    // Waits for n lines starting with prefix.
    bool waitCount(const std::string& prefix, int n, double seconds = 20) {
        return waitFor([&](const std::vector<std::string>& ls) { return count(ls, prefix) >= n; }, seconds);
    }
    // Waits for n more 3-D frames than drawn so far.
    bool waitFrames(int n, double seconds = 20) { return waitCount("frame ", count("frame ") + n, seconds); }
    // Whether the drawing window has said it rests: its last frame line is followed by a "rest"
    // line, the frame having asked for no other.
    static bool rests(const std::vector<std::string>& ls) {
        for (auto it = ls.rbegin(); it != ls.rend(); ++it) {
            if (it->rfind("rest ", 0) == 0) return true;
            if (it->rfind("frame ", 0) == 0) return false;
        }
        return false;
    }
    bool rests() { return rests(output()); }
    // Waits until the drawing window rests: it said so after its last frame, and no frame came
    // for quiet seconds after that. A pause of frames alone, as a loaded machine makes, is no
    // rest. False if it did not rest within the given time.
    bool waitRest(double quiet = 0.3, double seconds = 10) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        int last = -1;
        auto since = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto ls = output();
            const int now = count(ls, "frame ");
            if (!rests(ls) || now != last) last = now, since = Clock::now();
            else if (Clock::now() - since >= std::chrono::duration<double>(quiet)) return true;
        }
        return false;
    }
    // Waits for the picture to show the last input: n more frames while the window keeps drawing
    // (animated), or its coming to rest.
    bool waitFramesOrRest(int n, double seconds = 20) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        int target = count("frame ") + n, last = count("frame "), quiet = 0;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const auto ls = output();
            int now = count(ls, "frame ");
            if (now >= target) return true;
            quiet = now == last && rests(ls) ? quiet + 1 : 0;
            last = now;
            if (quiet >= 12) return true;
        }
        return false;
    }

    // The last "settings" line as name -> value.
    static std::map<std::string, std::string> lastSettings(const std::vector<std::string>& ls) {
        std::map<std::string, std::string> s;
        for (auto it = ls.rbegin(); it != ls.rend(); ++it)
            if (it->rfind("settings ", 0) == 0) {
                for (auto& kv : split(it->substr(9), ' ')) {
                    auto eq = kv.find('=');
                    if (eq != std::string::npos) s[kv.substr(0, eq)] = kv.substr(eq + 1);
                }
                break;
            }
        return s;
    }
    std::map<std::string, std::string> settings() { return lastSettings(output()); }
    // Waits until the last reported settings satisfy pred.
    bool waitSettings(const std::function<bool(std::map<std::string, std::string>&)>& pred, double seconds = 10) {
        return waitFor([&](const std::vector<std::string>& ls) {
            auto s = lastSettings(ls);
            return !s.empty() && pred(s);
        }, seconds);
    }

    // A control's rectangle in panel pixels (x, y, w, h), as last reported.
    std::array<int, 4> placed(const std::string& id) {
        std::array<int, 4> r{-1, -1, 0, 0};
        for (auto& l : output()) {
            auto f = split(l, ' ');
            if (f.size() == 6 && f[0] == "placed" && f[1] == id)
                r = {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5])};
        }
        return r;
    }
    bool waitPlaced(const std::string& id) {
        return waitFor([&](const std::vector<std::string>& ls) {
            for (auto& l : ls)
                if (l.rfind("placed " + id + " ", 0) == 0) return true;
            return false;
        });
    }

    // Waits for the panel to finish drawing after input: no panel frame for 0.2 s. A panel that
    // keeps drawing for the whole time is a failure of the test that waits, and false.
    bool waitPanelIdle(double seconds = 10) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        int last = count("panel "), quiet = 0;
        while (quiet < 8) {
            if (Clock::now() > end) {
                ADD_FAILURE() << "the panel kept drawing for " << seconds << " s (" << count("panel ")
                              << " panel frames so far)";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            int now = count("panel ");
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        return true;
    }

    // The demo's X window, once mapped and drawn at least once.
    std::string window() {
        if (windowId.empty()) {
            waitCount("frame ", 1);
            windowId = split(gltest::commandOutput("timeout 20 xdotool search --sync --name '^GLSL Lighting Demo$' 2>/dev/null"), '\n')
                           .at(0);
            // Without a window manager the window sits at (-1, -1), one pixel off the screen.
            gltest::commandOutput("xdotool windowmove --sync " + windowId + " 0 0");
        }
        return windowId;
    }

    int winH() {
        int h = 750;
        for (auto& l : output()) sscanf(l.c_str(), "reshape win=%*dx%d", &h);
        return h;
    }

    // Pointer to panel pixel (x, y) and the given xdotool actions there.
    void at(int x, int y, const std::string& actions = "") {
        int top = std::max(0, winH() - kPanelHeight);
        gltest::commandOutput("xdotool mousemove --window " + window() + " " + std::to_string(x) + " " + std::to_string(top + y) +
            (actions.empty() ? "" : " " + actions));
    }
    void click(int x, int y) { at(x, y, "click 1"); }
    // Presses at panel pixel a, moves through the steps, releases at the last one.
    void drag(int x0, int y0, const std::vector<std::pair<int, int>>& path) {
        at(x0, y0, "mousedown 1");
        for (auto& p : path) at(p.first, p.second);
        gltest::commandOutput("xdotool mouseup 1");
    }
    void centreClick(const std::array<int, 4>& r) { click(r[0] + r[2] / 2, r[1] + r[3] / 2); }

    // Presses and releases an X key (an xdotool key name) with the pointer over the drawing
    // area, which has the keyboard focus while the pointer is in it.
    void key(const std::string& name) {
        gltest::commandOutput("xdotool mousemove --window " + window() + " 300 200 key " + name);
    }

    std::vector<std::string> lines, errLines;

private:
    void collect(int fd, std::vector<std::string>& into) {
        std::string partial;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            partial.append(buf, size_t(n));
            size_t nl;
            std::lock_guard<std::mutex> lock(mutex);
            while ((nl = partial.find('\n')) != std::string::npos) {
                into.push_back(partial.substr(0, nl));
                partial.erase(0, nl + 1);
            }
            changedCv.notify_all();
        }
        close(fd);
    }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    std::string windowId;
    std::mutex mutex;
    std::condition_variable changedCv;
    std::thread outReader, errReader;
};

// Opens a list of the panel and clicks its item.
inline void chooseItem(Demo& demo, const std::string& list, int item) {
    demo.centreClick(demo.placed(list));
    std::string id = list + "." + std::to_string(item);
    ASSERT_TRUE(demo.waitPlaced(id));
    demo.waitPanelIdle();
    demo.centreClick(demo.placed(id));
}

// Types text into a spinner at r: a double-click to edit, all of its text replaced, Return.
inline void typeInto(Demo& demo, const std::array<int, 4>& r, const std::string& text) {
    demo.at(r[0] + r[2] / 2, r[1] + r[3] / 2, "click --repeat 2 --delay 60 1");
    demo.waitPanelIdle();
    gltest::commandOutput("xdotool key ctrl+a");
    gltest::commandOutput("printf '%s' '" + text + "' | xdotool type --delay 30 --file -");
    gltest::commandOutput("xdotool key Return");
    demo.waitPanelIdle();
}

// A matrix as the trace writes it: sixteen comma-separated numbers, column-major.
using Matrix = std::array<double, 16>;
inline Matrix parseMatrix(const std::string& s) {
    Matrix m{};
    auto f = split(s, ',');
    EXPECT_EQ(f.size(), 16u) << s;
    for (size_t i = 0; i < 16 && i < f.size(); i++) m[i] = std::stod(f[i]);
    return m;
}

// A matrix as a start option takes it: sixteen comma-separated numbers, column-major.
inline std::string matrixArg(const Matrix& m) {
    std::string s;
    char buf[32];
    for (int i = 0; i < 16; i++) {
        snprintf(buf, sizeof buf, i ? ",%.9g" : "%.9g", m[i]);
        s += buf;
    }
    return s;
}

// The runner starts the demo without arguments; this child set-up starts it with them instead.
inline std::function<void()> withArgs(std::vector<std::string> args) {
    return [args] {
        std::vector<char*> argv = {const_cast<char*>("lighting-demo")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(LIGHTING_DEMO_PATH, argv.data());
        _exit(127);
    };
}

// A fresh empty folder, removed with whatever is left in it (made writable again first, for the
// tests that take its write permission away).
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/lighting-test-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        chmod(path.c_str(), 0700);
        for (auto& f : files()) unlink(file(f).c_str());
        rmdir(path.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Every entry, hidden ones included, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

}  // namespace demotest
