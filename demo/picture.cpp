#include "demo/picture.h"

#include <GL/glew.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "demo/display.h"
#include "glutil/readback.h"

std::vector<unsigned char> read_back_buffer(int x, int y, int w, int h) {
    std::vector<unsigned char> rgb;
    oglReadBackBufferRGB(x, y, w, h, rgb);
    Check("Reading the picture");
    return rgb;
}

std::string encode_png(int w, int h, const std::vector<unsigned char>& rgb) {
    std::string png;
    auto append = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, w, h, 3, rgb.data(), w * 3)) png.clear();
    return png;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void remove_if_still(const std::string& path, const struct stat& made) {
    struct stat now;
    if (lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        unlink(path.c_str());
}

// ---- the files in the making -------------------------------------------------------------------
// What a signal handler needs is kept in fixed storage, filled before it is armed, so that the
// handler reads no object that is being changed and calls only async-signal-safe functions.

namespace {

// A file this process created and removes again unless its save completes. A signal's line names
// it as `shown`, after `lead`, unless shown is empty (another file of the save names it).
// A temporary is named before it is created (armed == named): a signal in between removes the
// empty file of that name, which holds this process's id, if it is there yet.
struct Ours {
    char path[PATH_MAX + 64];
    dev_t dev;
    ino_t ino;
    char lead[256];
    char shown[512];
    volatile sig_atomic_t leadLength, shownLength;
    volatile sig_atomic_t armed;
};
const sig_atomic_t named = 2;
const int maxPictures = 4;  // the renderer's outputs at once
Ours temporaries[maxPictures], reservation;

// Only while it is still the very file created: what has taken its place since stays.
void removeOurs(Ours& f) {
    if (!f.armed) return;
    const bool onlyNamed = f.armed == named;
    f.armed = 0;
    struct stat now;
    if (lstat(f.path, &now) != 0 || !S_ISREG(now.st_mode)) return;
    if (onlyNamed ? now.st_size == 0 && now.st_uid == geteuid() : now.st_dev == f.dev && now.st_ino == f.ino)
        unlink(f.path);
}

sig_atomic_t copyInto(char* to, size_t room, const std::string& from) {
    size_t n = std::min(from.size(), room);
    memcpy(to, from.data(), n);
    return sig_atomic_t(n);
}

// The handler's record of a file about to be created under path: it is removed from now on.
bool registerName(Ours& f, const std::string& path, const std::string& lead, const std::string& shown) {
    if (path.size() >= sizeof f.path) return errno = ENAMETOOLONG, false;
    f.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    memcpy(f.path, path.c_str(), path.size() + 1);
    f.leadLength = copyInto(f.lead, sizeof f.lead, lead);
    f.shownLength = copyInto(f.shown, sizeof f.shown, shown);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    f.armed = named;
    return true;
}

// The named file, now created and open as fd, known by its inode: only that very file is removed.
bool settle(Ours& f, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    f.armed = 1;
    return true;
}

bool arm(Ours& f, const std::string& path, int fd, const std::string& lead, const std::string& shown) {
    return registerName(f, path, lead, shown) && settle(f, fd);
}

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

const char* signalName(int sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "SIGABRT";
    }
}

void say(const char* s, size_t n) { (void)!write(STDERR_FILENO, s, n); }

// Every unfinished file removed, then one line naming them: the first named file's lead, the
// names, and the signal. Removing comes first, so that a standard error nobody reads cannot keep
// a file in place.
void endSaves(const char* what) {
    Ours* all[maxPictures + 1] = {&reservation};
    for (int k = 0; k < maxPictures; k++) all[k + 1] = &temporaries[k];
    Ours* named[maxPictures + 1];
    int count = 0;
    for (Ours* f : all) {
        if (!f->armed) continue;
        if (f->shownLength > 0) named[count++] = f;
        removeOurs(*f);
    }
    if (!count) return;
    say(named[0]->lead, size_t(named[0]->leadLength));
    for (int i = 0; i < count; i++) {
        if (i) say(", ", 2);
        say(named[i]->shown, size_t(named[i]->shownLength));
    }
    say(": interrupted by ", 17);
    say(what, strlen(what));
    say("\n", 1);
}

// Set by the first thread into the handler: several threads may fail at once (each calling
// abort()), and a second clean-up, or a second signal's default action, must not cut the first
// one short.
std::atomic<int> cleaning(0);
static_assert(std::atomic<int>::is_always_lock_free, "the handler's flag must be lock-free");
// Set while the pictures take their names. The committing thread holds the ending signals back
// and undoes every rename if one came meanwhile; a handler in another thread waits for that.
std::atomic<int> committing(0);

void onEndingSignal(int sig) {
    // Another thread is cleaning up: it ends the process once done. The ending signals stay
    // blocked in this thread meanwhile.
    if (cleaning.exchange(1)) {
        for (;;) pause();
    }
    const int savedErrno = errno;
    const struct timespec moment = {0, 1000000};
    while (committing.load()) nanosleep(&moment, nullptr);
    endSaves(signalName(sig));
    // Back to the default and raised again: the signal is blocked while the handler runs, so it
    // ends the process as soon as the handler returns, with the status a shell expects of it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    errno = savedErrno;
}

// How a picture being made reaches its target: renamed over it from a temporary, or written
// directly (a device). A written picture waits in its temporary, or in `bytes`, for the commit.
enum class Way { none, renamed, direct };
struct Picture {
    Way way = Way::none;
    bool written = false;
    int fd = -1;
    std::string target;     // the file the picture replaces or creates, symlinks followed
    bool replaces = false;  // the target exists: its permissions carry over
    mode_t mode = 0;
    std::string bytes;      // a direct picture's, until the commit
};
Picture pictures[maxPictures];

// The last component's symlinks followed, as open() would follow them; a loop is left for the
// caller's stat to report.
std::string followLinks(std::string p) {
    for (int i = 0; i < 40; i++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(p.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) return p;
        std::string to(link.data(), size_t(n));
        size_t slash = p.rfind('/');
        p = (to[0] == '/' || slash == std::string::npos) ? to : p.substr(0, slash + 1) + to;
    }
    return p;
}

// A hidden name beside target for attempt n: ".NAME.PID-N.tmp", NAME cut so that the name and
// the whole path stay within the system's limits wherever the target's own path does. Where the
// folder leaves no room even for that, a bare ".XXXX" of this process and attempt, as long as
// the target's name.
std::string temporaryName(const std::string& target, unsigned n) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string mark = "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
    const size_t room = std::min<size_t>(NAME_MAX, PATH_MAX - 1 - std::min<size_t>(folder.size(), PATH_MAX - 1));
    if (room >= 1 + mark.size()) return folder + "." + base.substr(0, room - 1 - mark.size()) + mark;
    std::string compact;
    for (unsigned long long v = (unsigned long long)getpid() * 1000003ull + n; v; v /= 36)
        compact += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    return folder + "." + compact.substr(0, std::max<size_t>(room, 2) - 1);
}

// A new hidden file beside target, named after it, created exclusively and known to the signal
// handler from before it exists; -1 with errno set if the folder takes none.
int createTemporary(const std::string& target, Ours& record, const std::string& lead, const std::string& shown,
                    std::string& path) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        path = temporaryName(target, ++counter);
        if (!registerName(record, path, lead, shown)) return -1;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (settle(record, fd)) return fd;
            const int err = errno;
            close(fd);
            removeOurs(record);
            errno = err;
            return -1;
        }
        const int err = errno;
        record.armed = 0;  // that name is someone else's
        if (err != EEXIST) return errno = err, -1;
    }
    return -1;
}

// Picture k given up: its descriptor closed, its temporary and any reservation gone.
void drop(int k) {
    if (pictures[k].fd >= 0) close(pictures[k].fd);
    pictures[k].fd = -1;
    pictures[k].way = Way::none;
    pictures[k].written = false;
    pictures[k].bytes.clear();
    removeOurs(temporaries[k]);
    removeOurs(reservation);
}

bool fail(int k, int err, std::string& why, const char* reason = nullptr) {
    drop(k);
    why = reason ? reason : strerror(err ? err : EIO);
    return false;
}

// The temporary's bytes written over its reservation (whose rest is cut off), made durable and
// given the target's permissions.
bool writeTemporary(int k, const std::string& bytes, std::string& why) {
    Picture& p = pictures[k];
    if (!write_all(p.fd, bytes) || ftruncate(p.fd, off_t(bytes.size())) != 0 || fsync(p.fd) != 0)
        return fail(k, errno, why);
    if (p.replaces) (void)!fchmod(p.fd, p.mode);
    int fd = p.fd;
    p.fd = -1;
    if (close(fd) != 0) return fail(k, errno, why);
    p.written = true;
    return true;
}

// The written temporary takes the target's name.
bool renameIntoPlace(int k, std::string& why) {
    Picture& p = pictures[k];
    // A reservation is replaced only while it is still ours: a file put in its place since
    // belongs to someone else.
    struct stat now;
    if (reservation.armed && (lstat(reservation.path, &now) != 0 || now.st_dev != reservation.dev ||
                              now.st_ino != reservation.ino)) {
        reservation.armed = 0;
        return fail(k, EEXIST, why);
    }
    if (rename(temporaries[k].path, p.target.c_str()) != 0) return fail(k, errno, why);
    temporaries[k].armed = 0;
    reservation.armed = 0;
    p.way = Way::none;
    p.written = false;
    return true;
}

// Space for the picture's bytes taken at once, so that a full disk or a file size limit stops
// the run before any frame is drawn. A file system that cannot reserve is written as it comes.
bool reserveSpace(int k, size_t bytes, std::string& why) {
    if (!bytes) return true;
    const int err = posix_fallocate(pictures[k].fd, 0, off_t(bytes));
    if (err == 0 || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return true;
    return fail(k, err, why);
}

// Picture k's temporary beside its target, armed for the signal handler.
bool beginTemporary(int k, const std::string& lead, const std::string& shown, std::string& why) {
    std::string temp;
    pictures[k].fd = createTemporary(pictures[k].target, temporaries[k], lead, shown, temp);
    if (pictures[k].fd < 0) return fail(k, errno, why);
    pictures[k].way = Way::renamed;
    pictures[k].written = false;
    return true;
}

int freePicture() {
    for (int k = 0; k < maxPictures; k++)
        if (pictures[k].way == Way::none) return k;
    return -1;
}

// Where a path's picture lands: its target's device and inode, or, for a file not there yet, its
// folder's and its own name.
struct landing {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
};
landing landingOf(const std::string& path) {
    landing l;
    const std::string target = followLinks(path);
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        l.known = true;
        l.dev = st.st_dev;
        l.ino = st.st_ino;
        return l;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0) return l;
    l.known = true;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.name = slash == std::string::npos ? target : target.substr(slash + 1);
    return l;
}

// ---- all pictures into place, or none ----------------------------------------------------------
// Each written temporary is exchanged with its target (or renamed to a free name), so that until
// the last one is in place every step can be undone: the replaced files wait under the
// temporaries' names, and go only once every picture has its name.

bool renamedAndWritten(int k) { return pictures[k].way == Way::renamed && pictures[k].written; }

// Every target still free or a regular file: one that has become a folder, a FIFO or anything
// else since it was opened is refused before any picture takes its name.
int checkTargets(std::string& why) {
    for (int k = 0; k < maxPictures; k++) {
        struct stat st;
        if (!renamedAndWritten(k) || lstat(pictures[k].target.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) return fail(k, EISDIR, why), k;
        if (!S_ISREG(st.st_mode)) return fail(k, 0, why, "not a regular file"), k;
    }
    return -1;
}

enum class Placed { exchanged, created, replaced };

// Picture k's temporary takes the target's name; whatever was there takes the temporary's. A file
// system that cannot exchange names has the target replaced, which cannot be undone.
bool swapIn(int k, Placed& how) {
    const char* temp = temporaries[k].path;
    const char* target = pictures[k].target.c_str();
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) return how = Placed::exchanged, true;
    if (errno == ENOENT && renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return how = Placed::created, true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (rename(temp, target) != 0) return false;
    how = Placed::replaced;
    return true;
}

// The swap undone: the picture back under the temporary's name, the target as it was.
void swapBack(int k, Placed how) {
    const char* temp = temporaries[k].path;
    const char* target = pictures[k].target.c_str();
    if (how == Placed::exchanged) renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE);
    else if (how == Placed::created) renameat2(AT_FDCWD, target, AT_FDCWD, temp, RENAME_NOREPLACE);
}

// An ending signal that came during the commit: held back in this thread, or being handled in
// another, which waits for the commit.
bool signalCameMeanwhile() {
    sigset_t pending;
    if (cleaning.load()) return true;
    if (sigpending(&pending) != 0) return false;
    for (int sig : endingSignals)
        if (sigismember(&pending, sig)) return true;
    return false;
}

// Holds the ending signals back in this thread while the pictures take their names.
struct holdSignals {
    sigset_t before;
    holdSignals() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : endingSignals) sigaddset(&ending, sig);
        pthread_sigmask(SIG_BLOCK, &ending, &before);
        committing.store(1);
    }
    ~holdSignals() {
        committing.store(0);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
};

int swapAllIntoPlace(std::string& why) {
    Placed how[maxPictures];
    int done[maxPictures], count = 0;
    auto undo = [&] {
        while (count > 0) {
            --count;
            swapBack(done[count], how[done[count]]);
        }
    };
    {
        holdSignals held;
        // A signal whose clean-up began before the commit ends the process; nothing is renamed.
        if (cleaning.load()) {
            committing.store(0);
            for (;;) pause();
        }
        const int refused = checkTargets(why);
        if (refused >= 0) return refused;
        for (int k = 0; k < maxPictures; k++) {
            if (!renamedAndWritten(k)) continue;
            if (!swapIn(k, how[k])) {
                const int err = errno;
                undo();
                return fail(k, err, why), k;
            }
            done[count++] = k;
        }
        if (signalCameMeanwhile()) {
            // Every picture back in its temporary for the handler to remove, once let through.
            undo();
            committing.store(0);
            pthread_sigmask(SIG_SETMASK, &held.before, nullptr);
            for (;;) pause();
        }
        for (int i = 0; i < count; i++) {
            const int k = done[i];
            temporaries[k].armed = 0;
            reservation.armed = 0;
            if (how[k] == Placed::exchanged) unlink(temporaries[k].path);  // the file it replaced
            pictures[k].way = Way::none;
            pictures[k].written = false;
        }
    }
    return -1;
}

}  // namespace

void install_picture_signals() {
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : endingSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onEndingSignal;
        sigemptyset(&sa.sa_mask);
        for (int other : endingSignals) sigaddset(&sa.sa_mask, other);  // one cleaning at a time
        sigaction(sig, &sa, nullptr);
    }
}

bool same_picture_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const landing la = landingOf(a), lb = landingOf(b);
    return la.known && lb.known && la.dev == lb.dev && la.ino == lb.ino && la.name == lb.name;
}

int open_picture(const std::string& path, const std::string& lead, const std::string& shown, size_t reserve,
                 std::string& why) {
    const int k = freePicture();
    if (k < 0) {
        why = strerror(EMFILE);
        return -1;
    }
    Picture& p = pictures[k];
    p.target = followLinks(path);
    struct stat st {};
    p.replaces = stat(p.target.c_str(), &st) == 0;
    if (!p.replaces && errno != ENOENT) return fail(k, errno, why), -1;
    if (p.replaces && S_ISDIR(st.st_mode)) return fail(k, EISDIR, why), -1;
    if (p.replaces && S_ISCHR(st.st_mode)) {
        // A device takes the bytes as they come; it cannot be renamed over. Opened without
        // waiting, so that whatever has taken the name since the check cannot block the run.
        p.fd = open(p.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (p.fd < 0) return fail(k, errno, why), -1;
        if (fstat(p.fd, &st) != 0 || !S_ISCHR(st.st_mode)) return fail(k, 0, why, "not a regular file"), -1;
        fcntl(p.fd, F_SETFL, fcntl(p.fd, F_GETFL) & ~O_NONBLOCK);
        p.way = Way::direct;
        p.written = false;
        return k;
    }
    // A FIFO would hold the run in open() until a reader came; a socket takes no file.
    if (p.replaces && !S_ISREG(st.st_mode)) return fail(k, 0, why, "not a regular file"), -1;
    p.mode = st.st_mode & 07777;
    return beginTemporary(k, lead, shown, why) && reserveSpace(k, reserve, why) ? k : -1;
}

bool write_picture(int k, const std::string& bytes, std::string& why) {
    if (k < 0 || k >= maxPictures || pictures[k].way == Way::none || pictures[k].written) {
        why = strerror(EBADF);
        return false;
    }
    if (pictures[k].way == Way::renamed) return writeTemporary(k, bytes, why);
    pictures[k].bytes = bytes;
    pictures[k].written = true;
    return true;
}

int commit_pictures(std::string& why) {
    // The devices first: a device that fails leaves every temporary still unrenamed. A device's
    // bytes cannot be taken back, so the files that follow are all-or-none among themselves.
    for (int k = 0; k < maxPictures; k++) {
        Picture& p = pictures[k];
        if (p.way != Way::direct || !p.written) continue;
        if (!write_all(p.fd, p.bytes)) return fail(k, errno, why), k;
        int fd = p.fd;
        p.fd = -1;
        if (close(fd) != 0) return fail(k, errno, why), k;
        p.way = Way::none;
        p.written = false;
        p.bytes.clear();
    }
    return swapAllIntoPlace(why);
}

void discard_pictures() {
    for (int k = 0; k < maxPictures; k++) drop(k);
}

bool save_numbered_png(const std::string& stem, int w, int h, const std::vector<unsigned char>& rgb,
                       const std::string& lead, std::string& name, std::string& why) {
    const int k = freePicture();
    if (k < 0) {
        why = strerror(EMFILE);
        return false;
    }
    int fd = -1;
    for (int n = 1; n <= 1000000; n++) {
        name = stem + std::to_string(n) + ".png";
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return fail(k, errno, why);
    // The reservation says what a signal ended; its temporary, made next, stays silent.
    bool armed = arm(reservation, name, fd, lead, name);
    int err = errno;
    close(fd);
    if (!armed) {
        unlink(name.c_str());
        return fail(k, err, why);
    }

    std::string png = encode_png(w, h, rgb);
    if (png.empty()) return fail(k, 0, why, "the PNG could not be encoded");
    pictures[k].target = name;
    pictures[k].replaces = false;
    return beginTemporary(k, "", "", why) && writeTemporary(k, png, why) && renameIntoPlace(k, why);
}
