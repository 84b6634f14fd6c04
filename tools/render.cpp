// lighting-render: draws frames of the demo's world through any technique without the panel and
// saves the last one as PNG or binary PPM. The world runs on a simulated clock, so the same
// options always give the same picture.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


#include "demo/display.h"
#include "demo/picture.h"
#include "demo/settings.h"
#include "glutil/display.h"
#include "glutil/memory.h"
#include "scene/world.h"

namespace {

const char* const usage =
    "usage: lighting-render [options] -o FILE.png|FILE.ppm\n"
    "  --technique N|NAME        index 0-6 or list name, e.g. \"Shadow Volumes\" (default 4)\n"
    "  --details BBB             the three detail switches as 0/1 digits (default 000)\n"
    "  --resolution High|Med|Low shadow-map resolution (default High)\n"
    "  --type Sphere|Teapot|Torus|Plane   object type (default Sphere)\n"
    "  --animate Off|Fast|Slow   animation choice (default Off)\n"
    "  --time S                  simulated seconds before the saved frame (default 0)\n"
    "  --light X,Y,Z             light direction (default 0,0,1)\n"
    "  --light-matrix M          sixteen comma-separated floats, column-major\n"
    "  --view-matrix M           (default identity)\n"
    "  --model-matrix M\n"
    "  --distance D              camera distance, 0.1-10 (default 3.0)\n"
    "  --zoom Z                  camera zoom, 0.1-10 (default 0.5)\n"
    "  --size WxH                drawing area in pixels (default 900x600)\n"
    "  --frames N                frames drawn; the last is saved (default 1)\n"
    "  --bench                   print the time per frame; -o is then optional\n"
    "  -o FILE                   output image, .png or .ppm\n";

const int maxSide = 8192;
const long maxFrames = 1000000;
const double maxTime = 3600.0;
const double maxStep = 0.1;  // the world caps its own time step at this

struct Options {
    int technique = 4;
    int details[3] = {0, 0, 0};
    int resolution = 0;
    int type = 0;
    int animate = 0;
    double time = 0.0;
    float light[16], view[16], model[16];
    float distance = 3.0f, zoom = 0.5f;
    int w = 900, h = 600;
    long frames = 1;
    std::string out;
    bool ppm = false;
    bool bench = false;
};

[[noreturn]] void bad(const std::string& what) {
    fprintf(stderr, "lighting-render: %s (see --help)\n", what.c_str());
    exit(2);
}

// The output file, opened before the first frame so that a path that cannot be written is
// refused at once rather than after every frame has been drawn. Only a file this run created is
// ours to remove again; whatever the path named before (the user's file, a symlink, a device)
// stays where it is.
struct Output {
    std::string path;
    int fd = -1;
    bool created = false;
    struct stat made {};  // the file as created, so that only that very file is removed
};
Output output;

void discardOutput() {
    if (output.fd < 0) return;
    close(output.fd);
    output.fd = -1;
    if (output.created) remove_if_still(output.path, output.made);
}

[[noreturn]] void fail(const std::string& what) {
    discardOutput();
    fprintf(stderr, "lighting-render: %s\n", what.c_str());
    exit(1);
}

[[noreturn]] void cannotWrite(int err) { fail("cannot write " + output.path + ": " + strerror(err ? err : EIO)); }

void openOutput(const std::string& path) {
    output.path = path;
    output.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output.fd >= 0) {
        output.created = fstat(output.fd, &output.made) == 0;
        return;
    }
    if (errno == EEXIST) output.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (output.fd < 0) cannotWrite(errno);
}

void save(const std::string& bytes) {
    struct stat st;
    bool ok = fstat(output.fd, &st) == 0;
    // An existing file keeps its old contents until the new picture is ready to replace them.
    if (ok && S_ISREG(st.st_mode)) ok = ftruncate(output.fd, 0) == 0;
    if (!ok || !write_all(output.fd, bytes)) cannotWrite(errno);
    int fd = output.fd;
    output.fd = -1;
    if (close(fd) != 0) {
        int err = errno;
        output.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);  // for discardOutput to close
        cannotWrite(err);
    }
}

void identity(float* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

bool sameText(const std::string& a, const char* b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
}

// Index of a name in a null-terminated table, ignoring case; -1 if absent.
int findName(const std::string& s, const char* const* names) {
    for (int i = 0; names[i]; i++)
        if (sameText(s, names[i])) return i;
    return -1;
}

std::string nameList(const char* const* names) {
    std::string r;
    for (int i = 0; names[i]; i++) r += std::string(i ? "|" : "") + names[i];
    return r;
}

size_t skipDigits(const std::string& s, size_t i) {
    while (i < s.size() && isdigit((unsigned char)s[i])) i++;
    return i;
}

// Plain decimal notation: a sign, digits with at most one point, an exponent. strtod alone
// would also take hexadecimal, "inf", "nan" and leading blanks.
bool isDecimal(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t intEnd = skipDigits(s, i);
    size_t fracEnd = intEnd;
    if (intEnd < s.size() && s[intEnd] == '.') fracEnd = skipDigits(s, intEnd + 1);
    if (intEnd == i && fracEnd <= intEnd + 1) return false;  // no digit at all
    i = fracEnd;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t expStart = i + 1 + ((i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) ? 1 : 0);
        i = skipDigits(s, expStart);
        if (i == expStart) return false;
    }
    return i == s.size();
}

// A decimal number. One beyond a double's range comes back infinite, for the caller to refuse
// as out of range.
bool parseNumber(const std::string& s, double& v) {
    if (!isDecimal(s)) return false;
    v = strtod(s.c_str(), nullptr);
    return true;
}

bool parseDouble(const std::string& s, double& v) { return parseNumber(s, v) && std::isfinite(v); }

// A count in decimal digits alone: no sign, and no leading zero, which elsewhere means octal.
bool parseLong(const std::string& s, long& v) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos ||
        (s.size() > 1 && s[0] == '0'))
        return false;
    v = strtol(s.c_str(), nullptr, 10);
    return true;
}

// Comma-separated decimal numbers, exactly n of them.
bool parseList(const std::string& s, int n, std::vector<double>& out) {
    out.clear();
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        double v;
        if (!parseNumber(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
            return false;
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return int(out.size()) == n;
}

// The rotation taking the world's z axis onto d by the shortest arc, column-major; column 2 is d.
void lightRotation(double dx, double dy, double dz, float* m) {
    double r[3][3];
    double c = dz;
    if (1 + c < 1e-9) {
        // Straight below: half a turn about x.
        double f[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        memcpy(r, f, sizeof r);
    } else {
        // Rodrigues' formula with the unnormalised axis k = z x d (|k| = sin of the angle).
        double k[3] = {-dy, dx, 0};
        double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) r[i][j] = (i == j ? c : 0) + K[i][j] + k[i] * k[j] / (1 + c);
    }
    identity(m);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[4 * j + i] = float(r[i][j]);
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && sameText(s.substr(s.size() - n), suffix);
}

Options parse(int argc, char** argv) {
    Options o;
    identity(o.light);
    identity(o.view);
    identity(o.model);

    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i], val;
        if (opt == "--help" || opt == "-h") {
            fputs(usage, stdout);
            exit(0);
        }
        if (opt == "--bench") {
            o.bench = true;
            continue;
        }
        size_t eq = opt.find('=');
        bool inlineValue = opt.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inlineValue) {
            val = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        }
        static const char* const valued[] = {"--technique", "--details",  "--resolution",   "--type",
                                             "--animate",   "--time",     "--light",        "--light-matrix",
                                             "--view-matrix", "--model-matrix", "--distance", "--zoom",
                                             "--size",      "--frames",   "-o",             nullptr};
        bool known = false;
        for (int k = 0; valued[k]; k++) known = known || opt == valued[k];
        if (!known) bad("unknown option '" + std::string(argv[i]) + "'");
        if (!inlineValue) {
            if (i + 1 >= argc) bad("option " + opt + " needs a value");
            val = argv[++i];
        }
        const std::string quoted = "'" + val + "'";

        if (opt == "--technique") {
            long n;
            int idx = parseLong(val, n) ? (n >= 0 && n <= 6 ? int(n) : -1) : findName(val, shadow_mode_names);
            if (idx < 0) bad("--technique takes 0-6 or one of " + nameList(shadow_mode_names) + ", not " + quoted);
            o.technique = idx;
        } else if (opt == "--details") {
            if (val.size() != 3 || val.find_first_not_of("01") != std::string::npos)
                bad("--details takes three 0/1 digits such as 010, not " + quoted);
            for (int k = 0; k < 3; k++) o.details[k] = val[k] - '0';
        } else if (opt == "--resolution") {
            o.resolution = findName(val, shadowmap_res_names);
            if (o.resolution < 0) bad("--resolution takes " + nameList(shadowmap_res_names) + ", not " + quoted);
        } else if (opt == "--type") {
            o.type = findName(val, model_mode_names);
            if (o.type < 0) bad("--type takes " + nameList(model_mode_names) + ", not " + quoted);
        } else if (opt == "--animate") {
            o.animate = findName(val, model_anim_names);
            if (o.animate < 0) bad("--animate takes " + nameList(model_anim_names) + ", not " + quoted);
        } else if (opt == "--time") {
            if (!parseDouble(val, o.time) || o.time < 0 || o.time > maxTime)
                bad("--time takes seconds from 0 to 3600, not " + quoted);
        } else if (opt == "--light") {
            std::vector<double> d;
            if (!parseList(val, 3, d)) bad("--light takes three comma-separated numbers X,Y,Z, not " + quoted);
            // The panel's light is single precision, like the matrices below.
            double big = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
            if (!(big <= FLT_MAX)) bad("--light has a number out of range in " + quoted);
            if (big == 0) bad("--light needs a direction of non-zero length, not " + quoted);
            // Scaled by the largest component first, so that the length of a tiny direction
            // neither underflows nor loses its digits.
            for (double& c : d) c /= big;
            double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            lightRotation(d[0] / len, d[1] / len, d[2] / len, o.light);
        } else if (opt == "--light-matrix" || opt == "--view-matrix" || opt == "--model-matrix") {
            std::vector<double> m;
            if (!parseList(val, 16, m)) bad(opt + " takes sixteen comma-separated numbers, not " + quoted);
            float* dst = opt == "--light-matrix" ? o.light : opt == "--view-matrix" ? o.view : o.model;
            for (int k = 0; k < 16; k++) {
                dst[k] = float(m[k]);
                if (!std::isfinite(dst[k])) bad(opt + " has a number out of range in " + quoted);
            }
        } else if (opt == "--distance" || opt == "--zoom") {
            double v;
            if (!parseDouble(val, v)) bad(opt + " takes a number, not " + quoted);
            // Clamped like the panel's spinners.
            float c = float(std::min(10.0, std::max(0.1, v)));
            (opt == "--distance" ? o.distance : o.zoom) = c;
        } else if (opt == "--size") {
            size_t x = val.find_first_of("xX");
            long w = 0, h = 0;
            if (x == std::string::npos || !parseLong(val.substr(0, x), w) || !parseLong(val.substr(x + 1), h) ||
                w < 1 || h < 1 || w > maxSide || h > maxSide)
                bad("--size takes WxH with each side 1-8192 pixels, not " + quoted);
            o.w = int(w);
            o.h = int(h);
        } else if (opt == "--frames") {
            if (!parseLong(val, o.frames) || o.frames < 1 || o.frames > maxFrames)
                bad("--frames takes a count from 1 to 1000000, not " + quoted);
        } else if (opt == "-o") {
            if (endsWith(val, ".png")) o.ppm = false;
            else if (endsWith(val, ".ppm")) o.ppm = true;
            else bad("-o takes a file ending in .png or .ppm, not " + quoted);
            o.out = val;
        }
    }
    if (o.out.empty() && !o.bench) bad("no output file: give -o FILE.png or -o FILE.ppm");
    return o;
}

// The world's clock during a run: simulated seconds, stepped by the frame loop.
double simulatedTime = 0.0;
double simulatedClock() { return simulatedTime; }

void noDisplay() {}

void openWindow(int w, int h) {
    static char prog[] = "lighting-render";
    static char* fakeArgv[] = {prog, nullptr};
    int fakeArgc = 1;
    glutInitWindowSize(w, h);
    glutInit(&fakeArgc, fakeArgv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
    glutCreateWindow("lighting-render");
    glutDisplayFunc(noDisplay);
    glewInit();
    // The window's size only holds once the server has mapped and configured it.
    for (int i = 0; i < 200; i++) {
        glutMainLoopEvent();
        if (i > 2 && glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h) {
            // Software drivers fit their buffers to the window at a swap.
            glutSwapBuffers();
            return;
        }
    }
    fail("the window stayed " + std::to_string(glutGet(GLUT_WINDOW_WIDTH)) + "x" +
         std::to_string(glutGet(GLUT_WINDOW_HEIGHT)) + ", not " + std::to_string(w) + "x" + std::to_string(h));
}

void applySettings(const Options& o) {
    shadow_mode = o.technique;
    shadow_detail1 = o.details[0];
    shadow_detail2 = o.details[1];
    shadow_detail3 = o.details[2];
    shadowmap_res = o.resolution;
    model_mode = o.type;
    model_anim = o.animate;
    memcpy(light1Mat, o.light, sizeof light1Mat);
    memcpy(gui_viewMat, o.view, sizeof gui_viewMat);
    memcpy(gui_modelMat, o.model, sizeof gui_modelMat);
    cameraDist = o.distance;
    cameraZoom = o.zoom;
    win_w = view_w = o.w;
    win_h = view_h = o.h;
}

// The colour buffer as an image file, top row first.
std::string encode(const Options& o) {
    std::vector<unsigned char> rgb = read_back_buffer(0, 0, o.w, o.h);
    if (o.ppm) {
        std::string file = "P6\n" + std::to_string(o.w) + " " + std::to_string(o.h) + "\n255\n";
        file.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
        return file;
    }
    std::string file = encode_png(o.w, o.h, rgb);
    if (file.empty()) fail("could not encode the PNG image");
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    oglKeepFreedMemory();

    // The world is stepped in a fixed time step that --time alone decides: the fewest equal steps
    // of at most maxStep, one per frame after the first (which only starts the clock). However
    // many frames are asked for, the saved frame shows the objects after exactly o.time seconds
    // stepped the same way: frames beyond the steps see a clock that no longer moves, and too
    // few frames are made up to the steps. Animation runs after a frame is drawn, so the last
    // step is taken one frame before the last.
    long frames = o.frames;
    long steps = 0;
    if (o.time > 0) {
        steps = long(std::ceil(o.time / maxStep));
        while (o.time / double(steps) > maxStep) steps++;
        frames = std::max(frames, steps + 2);
    }
    auto timeOfFrame = [&](long i) { return steps ? o.time * double(std::min(i, steps)) / double(steps) : 0.0; };

    oglDisplayProbe display = oglRequireDisplay("lighting-render", 0, nullptr);
    if (!o.out.empty()) openOutput(o.out);
    openWindow(o.w, o.h);
    oglCloseDisplayProbe(display);
    applySettings(o);
    glViewport(0, 0, o.w, o.h);

    mainObject = new drawWorld;
    mainObject->clock = simulatedClock;

    // Every frame is presented as the demo's display presents it: drawn, then swapped. The swap
    // hands the frame's queued work to the driver and lets it retire, so memory stays flat over
    // any number of frames and --bench times what the demo pays per frame. The picture is read
    // from the back buffer of the last frame, before its swap leaves that buffer undefined.
    using clock = std::chrono::steady_clock;
    if (o.bench) {
        // One untimed frame at time zero builds the registry and compiles the programs. Its
        // time step is zero, so the frames that follow see the same world as without it.
        simulatedTime = timeOfFrame(0);
        display_frame();
        glutSwapBuffers();
        glFinish();
    }
    std::string picture;
    clock::duration reading{};
    auto start = clock::now();
    for (long i = 0; i < frames; i++) {
        simulatedTime = timeOfFrame(i);
        display_frame();
        if (i == frames - 1 && !o.out.empty()) {
            // The frame's own work is timed; reading and encoding the picture is not.
            glFinish();
            auto readStart = clock::now();
            picture = encode(o);
            reading = clock::now() - readStart;
        }
        glutSwapBuffers();
    }
    if (o.bench) {
        glFinish();
        double ms = std::chrono::duration<double, std::milli>(clock::now() - start - reading).count();
        printf("%s: %.2f ms/frame over %ld frames\n", shadow_mode_names[o.technique], ms / double(frames), frames);
        fflush(stdout);
    }

    if (!o.out.empty()) save(picture);
    return 0;
}
