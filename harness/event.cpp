// Input state for the controllers: toggled keys, and joystick buttons and axes kept up to date
// by a reader thread on the Linux joystick device.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "harness/harness.h"
#include "harness/internal.h"

std::atomic<bool> joy_buttons[32];
std::atomic<float> joy_axes[32];
int joy_fd = 0;

static const auto relaxed = std::memory_order_relaxed;

bool oglKey(char key, const char*) { return oglToggles[(unsigned char)key] != 0; }

bool oglButton(int button, const char*) {
    update_joy();
    return button >= 0 && button < 32 ? joy_buttons[button].load(relaxed) : false;
}

float oglAxis(int axis, const char*) {
    update_joy();
    return axis >= 0 && axis < 32 ? joy_axes[axis].load(relaxed) : 0.0f;
}

void update_joy() {
    if (joy_fd == 0) joy_fd = open_joy();
}

int open_joy() {
    int fd = open("/dev/input/js0", O_RDONLY);
    if (fd <= 0) {
        if (fd == 0) close(fd);
        return -1;
    }
    pthread_t reader;
    if (pthread_create(&reader, nullptr, joystick_thread, (void*)(intptr_t)fd) != 0) {
        close(fd);
        return -1;
    }
    pthread_detach(reader);
    atexit(close_joy);
    return fd;
}

void close_joy() {
    if (joy_fd > 0) {
        close(joy_fd);
        joy_fd = 0;
    }
}

static bool allReleased() {
    for (int i = 0; i < 32; i++)
        if (joy_buttons[i].load(relaxed) || joy_axes[i].load(relaxed) != 0.0f) return false;
    return true;
}

// One event of the kernel's joystick interface.
static void joystickEvent(const unsigned char ev[8]) {
    int16_t value;
    memcpy(&value, ev + 4, sizeof value);
    unsigned type = ev[6], number = ev[7];
    // The initial-state events carry the extra bit 0x80 and are not input.
    if (number >= 31 || (type != 1 && type != 2)) return;
    if (type == 2) {
        int slot = number == 4 ? 4 : number == 5 ? 3 : int(number) + 1;
        joy_axes[slot].store(float(value * (1.0 / 32767)), relaxed);
    } else {
        joy_buttons[number + 1].store(value != 0, relaxed);
    }
    oglAsyncRepaintRequest.store(-1, relaxed);
    if (value == 0 && allReleased()) oglAsyncRepaintRequest.store(1, relaxed);
}

// A read failure after which the descriptor will never deliver again: end of file, or the
// device unplugged.
static bool deviceGone(ssize_t n, int err) {
    return n == 0 || err == ENODEV || err == EBADF || err == EIO || err == EINVAL;
}

void* joystick_thread(void* arg) {
    int fd = int(intptr_t(arg));
    if (fd <= 0) return nullptr;
    printf("Joystick thread running, joystick opened as FD %d\n", fd);
    fflush(stdout);

    unsigned char ev[8];
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, ev + have, sizeof ev - have);
        if (n > 0) {
            have += size_t(n);
            if (have == sizeof ev) {
                joystickEvent(ev);
                have = 0;
            }
            continue;
        }
        int err = n < 0 ? errno : 0;
        if (n < 0 && err == EINTR) continue;
        if (deviceGone(n, err)) break;
        // Anything else may pass; try again, but never without a pause.
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }

    // Nothing is held on a device that is gone: let the motion it drove stop after one frame.
    if (!allReleased()) {
        for (int i = 0; i < 32; i++) {
            joy_buttons[i].store(false, relaxed);
            joy_axes[i].store(0.0f, relaxed);
        }
        oglAsyncRepaintRequest.store(1, relaxed);
    }
    printf("Joystick on FD %d is gone; joystick reader stopped\n", fd);
    fflush(stdout);
    return nullptr;
}
