// lighting-render: draws frames of the demo's world through any technique without the panel and
// saves the last one as PNG or binary PPM. The world runs on a simulated clock, so the same
// options always give the same picture. It can also judge the last frame against the ray-cast
// reference, as the demo's error view judges every frame, and save the reference picture and the
// error map.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/compare.h"
#include "demo/display.h"
#include "demo/frame_view.h"
#include "demo/picture.h"
#include "demo/scene_options.h"
#include "demo/settings.h"
#include "glutil/display.h"
#include "glutil/headless.h"
#include "glutil/memory.h"
#include "glutil/ppm.h"
#include "reference/quality.h"
#include "scene/world.h"
#include "shadows/techniques.h"

namespace {

const char* const usage = "usage: lighting-render [options] -o FILE.png|FILE.ppm\n";

const double maxStep = 0.1;  // the world caps its own time step at this

// What the renderer takes beyond the scene's options, which go straight into the panel's settings.
struct Options {
    drawingSize size;
    double time = 0.0;
    long frames = 1;
    std::string out, referenceOut, errorMapOut;
    bool bench = false;
    bool quality = false;
    bool listTechniques = false;
    int compare = -1;  // the right part's technique, or -1 for a single picture
    double compareAt = compare_at_start;
};

// The output files, begun before the first frame so that a path that cannot be written is
// refused at once rather than after every frame has been drawn (demo/picture.h). A failed run
// leaves none of the files it has not finished.
struct Output {
    std::string path;
    int picture = -1;
};
std::vector<Output> outputs;

[[noreturn]] void fail(const std::string& what) {
    discard_pictures();
    fprintf(stderr, "lighting-render: %s\n", what.c_str());
    exit(1);
}

// A path is shown as option values are: quoted, escaped and cut short.
[[noreturn]] void cannotWrite(const Output& out, const std::string& why) {
    fail("cannot write " + quoted_value(out.path) + ": " + why);
}

bool sameEnding(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The most bytes a w x h picture takes in a file of the path's kind: a PPM's header and pixels,
// or a PNG's rows (a filter byte each) through a deflate that spends at most 9 bits a byte, and
// its chunks.
size_t mostBytes(const std::string& path, int w, int h) {
    const size_t pixels = 3 * size_t(w) * size_t(h);
    if (sameEnding(path, ".ppm")) return pixels + 32;
    return (pixels + size_t(h)) / 8 * 9 + 1024;
}

void openOutput(const std::string& path, const drawingSize& size) {
    outputs.push_back(Output{path});
    std::string why;
    outputs.back().picture = open_picture(path, "lighting-render: cannot write ", quoted_value(path),
                                          mostBytes(path, size.w, size.h), why);
    if (outputs.back().picture < 0) cannotWrite(outputs.back(), why);
}

// Every picture written before any takes its name: a failed run replaces none of them.
void saveAll(const std::vector<std::string>& bytes) {
    std::string why;
    for (size_t k = 0; k < outputs.size(); k++)
        if (!write_picture(outputs[k].picture, bytes[k], why)) cannotWrite(outputs[k], why);
    const int failed = commit_pictures(why);
    for (const Output& out : outputs)
        if (out.picture == failed) cannotWrite(out, why);
}

std::vector<std::string> techniqueNames() {
    std::vector<std::string> names;
    for (int i = 0; i < shadow_technique_count; i++) names.push_back(shadow_techniques[i].name);
    return names;
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<commandOption> table = scene_options(o.size);
    using K = optionKind;
    const std::vector<commandOption> own = {
        {"--time", K::number, 0, 3600, {}, "S", "seconds",
         "simulated seconds before the saved frame, in equal steps of at\nmost 0.1 s (default 0)",
         [&o](const optionValue& v) { o.time = v.number; }},
        {"--frames", K::count, 1, 1000000, {}, "N", "a count",
         "frames drawn, the run's last N (the time steps before them\nadvance the world undrawn); the last is saved (default 1)",
         [&o](const optionValue& v) { o.frames = v.index; }},
        {"--bench", K::flag, 0, 0, {}, "", "", "print the time per frame; -o is then optional",
         [&o](const optionValue&) { o.bench = true; }},
        {"--list-techniques", K::flag, 0, 0, {}, "", "", "print the techniques, one \"N<tab>name\" a line, and exit",
         [&o](const optionValue&) { o.listTechniques = true; }},
        {"-o", K::file, 0, 0, {".png", ".ppm"}, "FILE", "", "output image, .png or .ppm",
         [&o](const optionValue& v) { o.out = v.text; }},
        {"--reference", K::file, 0, 0, {".png", ".ppm"}, "FILE", "",
         "write the last frame's ray-cast reference: the \"None\" picture\nwith the pixels a viewer should see shadowed darkened to 0.2",
         [&o](const optionValue& v) { o.referenceOut = v.text; }},
        {"--error-map", K::file, 0, 0, {".png", ".ppm"}, "FILE", "",
         "write the last frame's error map: visibly too dark pixels tinted\nred, too bright blue, the more the larger the error, over the\n\"None\" picture in grey; with --bench every frame is judged and\nshown so, as the demo's error view does",
         [&o](const optionValue& v) { o.errorMapOut = v.text; }},
        {"--quality", K::flag, 0, 0, {}, "", "",
         "print how right the last frame's shadows are, in one line; -o\nis then optional",
         [&o](const optionValue&) { o.quality = true; }},
        {"--compare", K::indexOrChoice, 0, double(shadow_technique_count - 1), techniqueNames(), "N|NAME", "",
         "the compare view: --technique left of a divider, this technique\n(its detail switches off) right of it, "
         "both labelled; --error-map\nsplits the error maps so, --quality prints a line a part",
         [&o](const optionValue& v) { o.compare = int(v.index); }},
        {"--compare-at", K::number, compare_at_lo, compare_at_hi, {}, "X", "a fraction",
         "the divider's place, a fraction of the width, 0.05-0.95\n(default 0.5)",
         [&o](const optionValue& v) { o.compareAt = v.number; }},
    };
    table.insert(table.end(), own.begin(), own.end());
    parse_command_line("lighting-render", usage, table, argc, argv);
    if (o.listTechniques) {
        for (int i = 0; i < shadow_technique_count; i++) printf("%d\t%s\n", i, shadow_techniques[i].name);
        exit(0);
    }
    if (o.out.empty() && !o.bench && !o.quality && o.referenceOut.empty() && o.errorMapOut.empty()) {
        fprintf(stderr, "lighting-render: no output file: give -o FILE.png or -o FILE.ppm (see --help)\n");
        exit(2);
    }
    const std::string* files[] = {&o.out, &o.referenceOut, &o.errorMapOut};
    for (int a = 0; a < 3; a++)
        for (int b = a + 1; b < 3; b++)
            if (!files[a]->empty() && !files[b]->empty() && same_picture_file(*files[a], *files[b])) {
                fprintf(stderr, "lighting-render: two pictures cannot go to one file, %s (see --help)\n",
                        quoted_value(*files[a]).c_str());
                exit(2);
            }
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

// The frames are drawn with no X server, through EGL; a GL without EGL (or LIGHTING_RENDER_GLX
// set, to compare the two) draws them in a GLUT window on the X display instead. Both give the
// same buffers, so the same pictures.
bool headless = false;

void openContext(int w, int h) {
    std::string why;
    if (!getenv("LIGHTING_RENDER_GLX") && oglOpenHeadless(w, h, why)) {
        headless = true;
        return;
    }
    oglDisplayProbe display = oglRequireDisplay("lighting-render", 0, nullptr);
    openWindow(w, h);
    oglCloseDisplayProbe(display);
}

// A frame handed to the driver, as the demo's swap hands it: its queued work then retires.
void presentFrame() {
    if (headless) glFlush();
    else glutSwapBuffers();
}

// The renderer draws every frame itself; nobody is asked for the next one.
void noNextFrame(bool) {}

// A picture (RGB rows, top row first) as the bytes of a file of the path's kind.
std::string encode(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    if (sameEnding(path, ".ppm")) return oglEncodePPM(w, h, rgb.data());
    std::string file = encode_png(w, h, rgb);
    if (file.empty()) fail("could not encode the PNG image");
    return file;
}

// The world is stepped in a fixed time step that --time alone decides: the fewest equal steps of
// at most maxStep, one per frame after the first (which only starts the clock). However many
// frames are asked for, the saved frame shows the objects after exactly o.time seconds stepped
// the same way: frames beyond the steps see a clock that no longer moves, and too few frames are
// made up to the steps. Animation runs after a frame is drawn, so the last step is taken one
// frame before the last. Only the last o.frames frames are drawn: before them the world takes
// its steps without drawing, as nobody would see those frames.
struct schedule {
    long frames = 1, steps = 0;
    double time = 0.0;
    double timeOf(long frame) const {
        return steps ? time * double(std::min(frame, steps)) / double(steps) : 0.0;
    }
};

schedule scheduleOf(const Options& o) {
    schedule s;
    s.frames = o.frames;
    s.time = o.time;
    if (o.time > 0) {
        s.steps = long(std::ceil(o.time / maxStep));
        while (o.time / double(s.steps) > maxStep) s.steps++;
        s.frames = std::max(s.frames, s.steps + 2);
    }
    return s;
}

// The GL context (its drawing area the whole of it), the output files and the world on the
// simulated clock.
void start(const Options& o) {
    openContext(o.size.w, o.size.h);
    for (const std::string* file : {&o.out, &o.referenceOut, &o.errorMapOut})
        if (!file->empty()) openOutput(*file, o.size);
    win_w = view_w = o.size.w;
    win_h = view_h = o.size.h;
    glViewport(0, 0, o.size.w, o.size.h);

    mainObject = new drawWorld;
    mainObject->clock = simulatedClock;
    mainObject->nextFrame = noNextFrame;
}

bool judging(const Options& o) { return o.quality || !o.referenceOut.empty() || !o.errorMapOut.empty(); }

// Judged frames are drawn as the demo's error view draws them, the error map (or, with only
// --reference asked for, the reference picture) shown in the technique's frame's place. --bench
// judges every frame so; otherwise only the last one is. The compare view judges its right part
// beside the left one.
frameView viewOf(const Options& o, bool judged) {
    frameView view;
    view.compare = o.compare;
    view.at = o.compareAt;
    view.judgeRight = true;
    if (judged)
        view.shown = o.errorMapOut.empty() && !o.referenceOut.empty() ? shownPicture::referencePicture
                                                                      : shownPicture::errorMap;
    return view;
}

// The last frame's pictures, each as the bytes of its file, in the order of `outputs`.
std::vector<std::string> picturesOf(const Options& o, const drawnView& drawn) {
    const int w = o.size.w, h = o.size.h;
    const bool comparing = o.compare >= 0;
    // What the window shows now: the compare view's picture of this frame, labelled.
    const std::vector<unsigned char> onScreen = comparing ? read_back_buffer(0, 0, w, h) : std::vector<unsigned char>();
    std::vector<std::string> files;
    if (!o.out.empty()) {
        const std::vector<unsigned char> picture = comparing && judging(o) ? compared_techniques(drawn)
                                                   : comparing             ? onScreen
                                                   : judging(o)            ? drawn.judged.technique
                                                                           : read_back_buffer(0, 0, w, h);
        files.push_back(encode(o.out, w, h, picture));
    }
    if (!o.referenceOut.empty()) files.push_back(encode(o.referenceOut, w, h, reference_picture(drawn.judged)));
    if (!o.errorMapOut.empty())
        files.push_back(encode(o.errorMapOut, w, h, comparing ? onScreen : error_map(drawn.judged)));
    return files;
}

using wallClock = std::chrono::steady_clock;

// One untimed frame at time zero builds the registry and compiles the programs. Its time step is
// zero, so the frames that follow see the same world as without it.
void warmUp(const schedule& s) {
    simulatedTime = s.timeOf(0);
    display_frame();
    presentFrame();
    glFinish();
}

// Every frame is presented as the demo's display presents it: drawn, then swapped. The swap
// hands the frame's queued work to the driver and lets it retire, so memory stays flat over any
// number of frames and --bench times what the demo pays per frame. The pictures are read from
// the back buffer of the last frame, before its swap leaves that buffer undefined. Returns the
// milliseconds the drawn frames took, reading and encoding the pictures not counted.
double drawFrames(const Options& o, const schedule& s, drawnView& drawn, std::vector<std::string>& pictures) {
    const long drawnFrom = s.frames - o.frames;
    for (long i = 0; i < drawnFrom; i++) {
        simulatedTime = s.timeOf(i);
        mainObject->advance();
    }
    wallClock::duration reading{};
    const auto begun = wallClock::now();
    for (long i = drawnFrom; i < s.frames; i++) {
        simulatedTime = s.timeOf(i);
        const bool last = i == s.frames - 1;
        draw_view(viewOf(o, judging(o) && (o.bench || last)), drawn);
        if (last && !outputs.empty()) {
            glFinish();
            const auto readStart = wallClock::now();
            pictures = picturesOf(o, drawn);
            reading = wallClock::now() - readStart;
        }
        presentFrame();
    }
    glFinish();
    return std::chrono::duration<double, std::milli>(wallClock::now() - begun - reading).count();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    oglKeepFreedMemory();
    install_picture_signals();
    const schedule s = scheduleOf(o);
    start(o);
    if (o.bench) warmUp(s);

    drawnView drawn;
    std::vector<std::string> pictures;
    const double ms = drawFrames(o, s, drawn, pictures);
    const char* leftName = shadow_techniques[shadow_mode].name;
    if (o.bench)
        printf("%s: %.2f ms/frame over %ld frames\n", o.compare >= 0 ? compare_name(shadow_mode, o.compare) : leftName,
               ms / double(o.frames), o.frames);
    if (o.quality) printf("%s\n", quality_line(leftName, drawn.judged.figures).c_str());
    if (o.quality && o.compare >= 0)
        printf("%s\n", quality_line(shadow_techniques[o.compare].name, drawn.second.figures).c_str());
    fflush(stdout);

    saveAll(pictures);
    return 0;
}
