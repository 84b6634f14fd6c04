// Key toggles, joystick queries and the joystick reader, fed 8-byte events through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "harness/harness.h"
#include "harness/internal.h"

namespace {

const auto relaxed = std::memory_order_relaxed;

void resetJoystick() {
    for (int i = 0; i < 32; i++) {
        joy_buttons[i].store(false);
        joy_axes[i].store(0.0f);
    }
    oglAsyncRepaintRequest = 0;
    joy_fd = -1;  // queries never open a real device here
}

// The kernel's joystick event record.
std::string event(int16_t value, uint8_t type, uint8_t number) {
    unsigned char e[8] = {0x10, 0x20, 0x30, 0x40};
    memcpy(e + 4, &value, 2);
    e[6] = type;
    e[7] = number;
    return std::string((const char*)e, 8);
}
std::string axis(int number, int16_t value) { return event(value, 2, uint8_t(number)); }
std::string button(int number, int16_t value) { return event(value, 1, uint8_t(number)); }

bool waitFor(const std::function<bool()>& cond, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A reader thread on the read end of a pipe, as open_joy starts one on the device.
class Reader {
public:
    int rd = -1, wr = -1;
    pthread_t thread;
    std::atomic<long> tid{0};
    bool running = false;

    explicit Reader(bool nonblocking = false) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        rd = fds[0];
        wr = fds[1];
        if (nonblocking) fcntl(rd, F_SETFL, fcntl(rd, F_GETFL) | O_NONBLOCK);
        pthread_create(&thread, nullptr, &Reader::run, this);
        running = true;
        waitFor([this] { return tid.load() != 0; });
    }
    ~Reader() {
        closeDevice();
        join();
        close(rd);
    }
    static void* run(void* self) {
        Reader* r = static_cast<Reader*>(self);
        r->tid = syscall(SYS_gettid);
        return joystick_thread((void*)(intptr_t)r->rd);
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(wr, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void closeDevice() {
        if (wr >= 0) close(wr);
        wr = -1;
    }
    // Waits until every byte sent has been taken and the reader is blocked reading again: then
    // each event has been fully handled.
    bool idle() {
        std::string path = "/proc/self/task/" + std::to_string(tid.load()) + "/syscall";
        return waitFor([&] {
            int pending = 0;
            ioctl(rd, FIONREAD, &pending);
            // The file starts with the number of the system call the thread is blocked in, or
            // reads "running"; a failed extraction stores 0, which is read's number.
            std::ifstream f(path);
            long nr = -1;
            if (!(f >> nr)) return false;
            return pending == 0 && nr == SYS_read;
        });
    }
    // Joins the reader if it ends within the time limit.
    bool join(double seconds = 5.0) {
        if (!running) return true;
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += time_t(seconds);
        if (pthread_timedjoin_np(thread, nullptr, &until) != 0) return false;
        running = false;
        return true;
    }
    // The read calls the reader thread has made so far (the kernel's count), -1 if unknown.
    long reads() {
        std::ifstream f("/proc/self/task/" + std::to_string(tid.load()) + "/io");
        for (std::string key; f >> key;) {
            long n;
            if (!(f >> n)) break;
            if (key == "syscr:") return n;
        }
        return -1;
    }
};

class Joystick : public testing::Test {
protected:
    void SetUp() override { resetJoystick(); }
    void TearDown() override { resetJoystick(); }
};

}  // namespace

TEST_F(Joystick, DeviceAxesLandInTheirSlots) {
    struct Case {
        int number, slot;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 3}, {6, 7}, {30, 31}};
    Reader r;
    for (const Case& c : cases) {
        r.send(axis(c.number, 16384));
        ASSERT_TRUE(r.idle());
        for (int s = 0; s < 32; s++)
            EXPECT_FLOAT_EQ(oglAxis(s, ""), s == c.slot ? 16384.0f / 32767 : 0.0f)
                << "device axis " << c.number << ", slot " << s;
        r.send(axis(c.number, 0));
        ASSERT_TRUE(r.idle());
    }
}

TEST_F(Joystick, AxisValuesAreScaledBy32767) {
    struct Case {
        int16_t value;
        float want;
    } cases[] = {{32767, 1.0f}, {-32767, -1.0f}, {-32768, -1.0000305f}, {16384, 0.50001526f}, {1, 3.0518e-5f}};
    Reader r;
    for (const Case& c : cases) {
        r.send(axis(0, c.value));
        ASSERT_TRUE(r.idle());
        EXPECT_NEAR(oglAxis(1, "X camera rotation"), c.want, 1e-7) << c.value;
    }
}

TEST_F(Joystick, ButtonsLandOneSlotUp) {
    Reader r;
    r.send(button(0, 1));
    r.send(button(6, 1));
    ASSERT_TRUE(r.idle());
    for (int s = 0; s < 32; s++) EXPECT_EQ(oglButton(s, ""), s == 1 || s == 7) << "slot " << s;
    r.send(button(6, 0));
    ASSERT_TRUE(r.idle());
    EXPECT_FALSE(oglButton(7, ""));
    EXPECT_TRUE(oglButton(1, ""));
}

TEST_F(Joystick, OutOfRangeNumbersAndInitialStateEventsChangeNothing) {
    oglAsyncRepaintRequest = 5;
    Reader r;
    r.send(axis(31, 20000) + button(31, 1) + axis(255, 20000) + button(40, 1));
    r.send(event(1, 0x81, 0) + event(12000, 0x82, 1) + event(1, 0, 2) + event(1, 3, 2));
    r.closeDevice();
    ASSERT_TRUE(r.join());
    for (int s = 0; s < 32; s++) {
        EXPECT_FALSE(joy_buttons[s].load()) << s;
        EXPECT_EQ(joy_axes[s].load(), 0.0f) << s;
    }
    EXPECT_EQ(oglAsyncRepaintRequest.load(), 5) << "ignored events ask for no repaint";
}

TEST_F(Joystick, QueriesOutsideTheTablesReportNothing) {
    joy_buttons[31].store(true);
    joy_axes[31].store(0.5f);
    EXPECT_TRUE(oglButton(31, ""));
    EXPECT_FLOAT_EQ(oglAxis(31, ""), 0.5f);
    for (int n : {32, 33, -1, -32, 1000}) {
        EXPECT_FALSE(oglButton(n, "")) << n;
        EXPECT_EQ(oglAxis(n, ""), 0.0f) << n;
    }
}

TEST_F(Joystick, RepaintsContinuouslyWhileInputIsActiveAndOnceMoreOnRelease) {
    Reader r;
    r.send(button(2, 1));
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(oglAsyncRepaintRequest.load(), -1);
    r.send(axis(1, 300));
    r.send(button(2, 0));
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(oglAsyncRepaintRequest.load(), -1) << "an axis still off centre";
    r.send(axis(1, 1));
    r.send(axis(1, 0));  // centred exactly, nothing held
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(oglAsyncRepaintRequest.load(), 1);
    // The idle callback consumes the 1; a new press asks for frames again.
    oglAsyncRepaintRequest = 0;
    r.send(axis(3, -5));
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(oglAsyncRepaintRequest.load(), -1);
}

TEST_F(Joystick, PartialReadsAreJoinedIntoWholeEvents) {
    Reader r;
    std::string e = button(3, 1);
    r.send(e.substr(0, 3));
    ASSERT_TRUE(r.idle());
    EXPECT_FALSE(joy_buttons[4].load());
    r.send(e.substr(3));
    ASSERT_TRUE(r.idle());
    EXPECT_TRUE(joy_buttons[4].load());
}

TEST_F(Joystick, ReaderEndsWhenTheDeviceIsGoneAndReleasesEverything) {
    Reader r;
    r.send(button(4, 1) + axis(0, 12000));
    ASSERT_TRUE(r.idle());
    ASSERT_TRUE(oglButton(5, "Zoom in"));
    testing::internal::CaptureStdout();
    r.closeDevice();
    ASSERT_TRUE(r.join()) << "the reader must end once the device delivers nothing for good";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(oglButton(5, "Zoom in")) << "a held button would zoom for ever";
    EXPECT_EQ(oglAxis(1, ""), 0.0f);
    EXPECT_EQ(oglAsyncRepaintRequest.load(), 1) << "one last frame, then no more";
    EXPECT_NE(out.find("joystick reader stopped"), std::string::npos) << out;
}

// Counted in read calls, not processor time: a reader retrying without pause makes thousands of
// them even on a loaded machine that gives it little time, and one that pauses (0.1 s) makes at
// most one a pause, however long the wait turns out.
TEST_F(Joystick, ReaderPausesBetweenFailedReadsAndStillPicksUpLaterEvents) {
    Reader r(true);  // every read fails with EAGAIN until data arrives
    ASSERT_TRUE(waitFor([&] { return r.reads() >= 1; })) << "the reader never read";
    const long before = r.reads();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const long made = r.reads() - before;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(made, long(waited / 0.1) + 2) << "failed reads are retried without pause, in " << waited << " s";
    r.send(button(9, 1));
    EXPECT_TRUE(waitFor([] { return joy_buttons[10].load(relaxed); }));
}

TEST(JoystickThread, NonPositiveDescriptorEndsAtOnce) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(joystick_thread((void*)(intptr_t)-1), nullptr);
    EXPECT_EQ(joystick_thread((void*)(intptr_t)0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(JoystickDevice, MissingDeviceIsTriedOnceAndReportsNothing) {
    if (access("/dev/input/js0", F_OK) == 0) GTEST_SKIP() << "a joystick is attached";
    joy_fd = 0;
    EXPECT_FALSE(oglButton(5, "Zoom in"));
    EXPECT_EQ(joy_fd, -1);
    EXPECT_EQ(oglAxis(2, "Y camera rotation"), 0.0f);
    EXPECT_EQ(joy_fd, -1);
    close_joy();
    EXPECT_EQ(joy_fd, -1);
}

TEST(KeyState, FlagsAreReadByUnsignedCharacterCode) {
    memset(oglToggles, 0, sizeof oglToggles);
    oglToggles['D'] = 1;
    oglToggles[233] = 1;
    EXPECT_TRUE(oglKey('D', "Show Z-buffer onscreen.  Dark is close; white is far"));
    EXPECT_FALSE(oglKey('d', ""));
    EXPECT_TRUE(oglKey(char(233), ""));
    EXPECT_FALSE(oglKey(char(234), ""));
    memset(oglToggles, 0, sizeof oglToggles);
}
