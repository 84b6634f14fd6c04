#include "demo/pacing.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "demo/settings.h"

namespace {

// How long frames keep coming after the last input: long enough for whatever the input set off
// (a panel frame that settles a drag, a label that changes with the technique) to be drawn.
constexpr double kRestAfter = 0.5;
// The timer's pace, and the measured run that decides whether the swap paces instead: its
// first frames (programs being built) are left out.
constexpr double kPeriod = 1.0 / 60.0;
constexpr int kProbeSkip = 3, kProbeFrames = 12;

enum class pace { probe, swap, timer };

int window = 0;
void (*drawAndSwap)() = nullptr;
pace mode = pace::timer;

double lastWake = 0.0;    // the last input, control or window change
bool ownRequest = false;  // the pending redisplay is one asked for here, to pace frames
bool wantNext = false;    // this frame's world asked for another
bool timerArmed = false;
int timerGeneration = 0;
double due = 0.0;       // when the frame being drawn was due (its start, unless the timer started it)
double tickDue = 0.0;   // when the armed timer's frame is due
double frameStart = -1.0, lastStart = -1.0, lastDrawnMs = 0.0;
std::vector<double> probeIntervals, probeDrawn;
double swapPeriod = kPeriod;  // the refresh the swap waits for, once measured

double now() {
    using clock = std::chrono::steady_clock;
    static const clock::time_point epoch = clock::now();
    return std::chrono::duration<double>(clock::now() - epoch).count();
}

// The settings the picture depends on, as the last frame drew them: a control that changed one
// without the redisplay being counted as input (it came with one of ours) still wakes the loop.
// Every setting's row and the window's sizes, byte for byte.
using settingsSnapshot = std::vector<unsigned char>;

settingsSnapshot currentSettings() {
    settingsSnapshot s;
    auto add = [&s](const void* bytes, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(bytes);
        s.insert(s.end(), b, b + n);
    };
    for (const settingRow& row : setting_rows()) add(setting_bytes(row), setting_byte_count(row));
    for (const int* size : {&win_w, &win_h, &view_w, &view_h}) add(size, sizeof *size);
    return s;
}
settingsSnapshot drawnSettings{};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Asks the driver to swap at the display's refresh. Whether it does is measured afterwards: many
// drivers (a software one under a virtual X server among them) take the request and ignore it.
bool requestSwapInterval() {
    Display* dpy = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!dpy || !drawable) return false;
    const char* ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    auto has = [ext](const char* name) {
        if (!ext) return false;
        size_t n = std::strlen(name);
        for (const char* p = std::strstr(ext, name); p; p = std::strstr(p + n, name))
            if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
        return false;
    };
    if (has("GLX_EXT_swap_control")) {
        using fn = void (*)(Display*, GLXDrawable, int);
        if (auto f = reinterpret_cast<fn>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
            f(dpy, drawable, 1);
            return true;
        }
    }
    if (has("GLX_MESA_swap_control")) {
        using fn = int (*)(unsigned);
        if (auto f = reinterpret_cast<fn>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
            return f(1) == 0;
    }
    return false;
}

// Frames that followed each other at once (asked for right after the swap) show whether the swap
// waited for the refresh: they then come about a refresh apart although drawing each took far
// less. Frames as fast as they are drawn, or slower only because drawing is slow, mean it did not.
void probe(double interval) {
    probeIntervals.push_back(interval);
    probeDrawn.push_back(lastDrawnMs * 0.001);
    if (int(probeIntervals.size()) < kProbeSkip + kProbeFrames) return;
    probeIntervals.erase(probeIntervals.begin(), probeIntervals.begin() + kProbeSkip);
    probeDrawn.erase(probeDrawn.begin(), probeDrawn.begin() + kProbeSkip);
    double period = median(probeIntervals), drawn = median(probeDrawn);
    mode = (period >= 0.012 && drawn <= 0.5 * period) ? pace::swap : pace::timer;
    if (mode == pace::swap) swapPeriod = period;
}

void tick(int generation) {
    if (generation != timerGeneration) return;  // given up for a frame drawn meanwhile
    timerArmed = false;
    due = tickDue;
    ownRequest = true;
    glutPostWindowRedisplay(window);
}

// Arms the timer for a frame due at t, or asks for it now when that is (about) past.
void scheduleAt(double t) {
    if (timerArmed) return;
    const double n = now(), wait = t - n;
    if (wait <= 0.0005) {
        // More than a refresh late (a slow frame): start the count afresh rather than catch up.
        due = t < n - kPeriod ? n : t;
        ownRequest = true;
        glutPostWindowRedisplay(window);
        return;
    }
    tickDue = t;
    timerArmed = true;
    glutTimerFunc(unsigned(wait * 1000.0 + 0.5), tick, ++timerGeneration);
}

void pacedDisplay() {
    const double t = now();
    const bool ours = ownRequest;
    ownRequest = false;
    const settingsSnapshot s = currentSettings();
    if (!ours || s != drawnSettings) lastWake = t;

    if (!ours && mode == pace::timer) {
        // Without a swap that waits for the refresh, a redisplay asked for sooner than a refresh
        // after the last frame (input comes faster than that) is drawn by the timer's next frame.
        if (lastStart >= 0.0 && t - lastStart < kPeriod - 0.0005) {
            scheduleAt(lastStart + kPeriod);
            return;
        }
        // Drawn now, it takes the place of the timer's frame; the next is counted from it.
        if (timerArmed) timerArmed = false, timerGeneration++;
    }
    if (!ours) due = t;
    if (mode == pace::probe && ours && lastStart >= 0.0) probe(t - lastStart);

    frameStart = t;
    wantNext = false;
    drawnSettings = s;
    drawAndSwap();
    lastStart = frameStart;

    if (!wantNext) return;  // at rest (or nothing drawn: no drawing area)
    if (mode != pace::timer) {
        ownRequest = true;
        glutPostWindowRedisplay(window);
        return;
    }
    scheduleAt(due + kPeriod);
}

}  // namespace

void pacing_start(int win, void (*display)()) {
    window = win;
    drawAndSwap = display;
    mode = requestSwapInterval() ? pace::probe : pace::timer;
    glutDisplayFunc(pacedDisplay);
    pacing_wake();
}

void pacing_wake() {
    lastWake = now();
    glutPostWindowRedisplay(window);
}

void pacing_next_frame(bool moving) { wantNext = wantNext || moving || now() - lastWake < kRestAfter; }

void pacing_more_frames() { wantNext = true; }

double pacing_frame_drawn() {
    glFinish();
    lastDrawnMs = (now() - frameStart) * 1000.0;
    return lastDrawnMs;
}

bool pacing_frame_is_last() { return !wantNext; }

bool pacing_by_swap() { return mode == pace::swap; }

double pacing_rate() { return 1.0 / (mode == pace::swap ? swapPeriod : kPeriod); }
