// GLSL programs and the library's fatal checks, in a real GL context.
#include "glutil/program.h"

#include <GL/glu.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/gl_fixture.h"

namespace {

const int W = 64, H = 32;

std::string childStdoutPath() { return gltest::sharedTempPath("stdout"); }

// For a death test's child whose standard output is not under test.
void redirectStdout(const std::string& path) {
    if (!freopen(path.c_str(), "w", stdout)) abort();
}
void quietStdout() { redirectStdout("/dev/null"); }

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The info log the driver gives for one shader text, read with a buffer big enough for all of it.
std::string compileLog(GLenum type, const char* text) {
    GLhandleARB s = glCreateShaderObjectARB(type);
    glShaderSourceARB(s, 1, &text, nullptr);
    glCompileShaderARB(s);
    static char log[100000];
    GLsizei length = 0;
    glGetInfoLogARB(s, sizeof log, &length, log);
    glDeleteObjectARB(s);
    return std::string(log, length);
}

const char* worldVertex =
    "uniform mat4 clipFmWorld;\n"
    "void main(void) { gl_Position = clipFmWorld * (gl_ModelViewMatrix * gl_Vertex); }\n";
const char* uniformColour =
    "uniform vec4 colour;\n"
    "void main(void) { gl_FragColor = colour; }\n";
const char* plainVertex = "void main(void) { gl_Position = ftransform(); }\n";
const char* red = "void main(void) { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

// World x in [0, 2] and y in [0, 1] fill the window.
vorn::mat4 worldToClip() {
    vorn::mat4 m = vorn::mat4::identity();
    m(0, 0) = 1, m(0, 3) = -1;
    m(1, 1) = 2, m(1, 3) = -1;
    return m;
}

// Draws the square [0, 0.5]^2 placed by the modelview at `at`, with the demo's conventions:
// modelview = object placement only, world-to-clip in the uniform "clipFmWorld".
void drawSquare(const oglProgramObject* p, const vorn::mat4& clip, float at_x, float at_y,
                const float colour[4]) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(at_x, at_y, 0);
    glUseProgramObjectARB(p->handle);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "clipFmWorld"), 1, GL_FALSE, clip);
    glUniform4fvARB(glGetUniformLocationARB(p->handle, "colour"), 1, colour);
    glBegin(GL_QUADS);
    glVertex2f(0, 0), glVertex2f(0.5f, 0), glVertex2f(0.5f, 0.5f), glVertex2f(0, 0.5f);
    glEnd();
    glUseProgramObjectARB(0);
    glLoadIdentity();
}

std::array<int, 4> pixelAtWorld(double x, double y) {
    vorn::Vector3dT<double> p = gltest::project(worldToClip(), vorn::Vector3dT<double>(x, y, 0), W, H);
    return gltest::pixel(int(p.x), int(p.y));
}

void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

class ProgramTest : public GLTest {
protected:
    void SetUp() override { openWindow(W, H); }
};

TEST_F(ProgramTest, LinkedProgramDrawsItsUniformColourWhereTheWorldMatrixPutsTheGeometry) {
    oglProgramObject* p = oglProgramFromStrings(worldVertex, uniformColour);
    ASSERT_NE(p, nullptr);
    clearTo(0, 0, 0);
    const float colour[4] = {0.2f, 0.6f, 0.8f, 1.0f};
    drawSquare(p, worldToClip(), 0.5f, 0.25f, colour);  // covers world [0.5, 1] x [0.25, 0.75]
    EXPECT_RGB_NEAR(pixelAtWorld(0.75, 0.5), 51, 153, 204, 1);
    EXPECT_RGB_NEAR(pixelAtWorld(0.55, 0.3), 51, 153, 204, 1);
    EXPECT_RGB_NEAR(pixelAtWorld(1.5, 0.5), 0, 0, 0, 0);   // right of the square
    EXPECT_RGB_NEAR(pixelAtWorld(0.25, 0.5), 0, 0, 0, 0);  // left of it
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    delete p;
}

TEST_F(ProgramTest, SameTextsTwiceGiveIndependentPrograms) {
    oglProgramObject* a = oglProgramFromStrings(worldVertex, uniformColour);
    oglProgramObject* b = oglProgramFromStrings(worldVertex, uniformColour);
    EXPECT_NE(a->handle, b->handle);
    EXPECT_NE(a->vertex->handle, b->vertex->handle);
    EXPECT_NE(a->fragment->handle, b->fragment->handle);
    EXPECT_EQ(a->vertex->type, GLenum(GL_VERTEX_SHADER_ARB));
    EXPECT_EQ(a->fragment->type, GLenum(GL_FRAGMENT_SHADER_ARB));

    // Destroying one leaves the other whole and working.
    delete a;
    clearTo(0, 0, 0);
    const float colour[4] = {1, 1, 0, 1};
    drawSquare(b, worldToClip(), 0.5f, 0.25f, colour);
    EXPECT_RGB_NEAR(pixelAtWorld(0.75, 0.5), 255, 255, 0, 1);
    delete b;
}

TEST_F(ProgramTest, DestroyingAProgramReleasesItAndBothShaders) {
    oglProgramObject* p = oglProgramFromStrings(plainVertex, red);
    GLuint program = GLuint(p->handle), vs = GLuint(p->vertex->handle), fs = GLuint(p->fragment->handle);
    ASSERT_TRUE(glIsProgram(program));
    ASSERT_TRUE(glIsShader(vs));
    ASSERT_TRUE(glIsShader(fs));
    delete p;
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsShader(vs));
    EXPECT_FALSE(glIsShader(fs));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramTest, CompileErrorEchoesTheWholeSourceThenEndsWithTheDriverLog) {
    const char* bad = "uniform vec4 colour;\nvoid main(void) {\n  gl_FragColor = colour * undeclaredThing;\n}\n";
    std::string log = compileLog(GL_FRAGMENT_SHADER_ARB, bad);
    ASSERT_FALSE(log.empty());
    std::string out = childStdoutPath();
    remove(out.c_str());
    EXPECT_DEATH(
        {
            redirectStdout(out);
            oglProgramFromStrings(plainVertex, bad);
        },
        ::testing::Eq("FATAL OpenGL Error in compilation of GLSL code:: " + log + "\n"));
    EXPECT_EQ(gltest::fileContents(out), std::string("Compile error on program: ") + bad + "\n");
    remove(out.c_str());
}

TEST_F(ProgramTest, LongCompileLogIsCutTo999Characters) {
    // The driver names the unknown identifier in its log, so a long name makes a long log.
    std::string name(3000, 'q');
    std::string bad = "void main(void) { gl_FragColor = vec4(" + name + "); }\n";
    std::string log = compileLog(GL_FRAGMENT_SHADER_ARB, bad.c_str());
    ASSERT_GT(log.size(), 999u);
    EXPECT_DEATH((quietStdout(), oglProgramFromStrings(plainVertex, bad.c_str())),
                 ::testing::Eq("FATAL OpenGL Error in compilation of GLSL code:: " + log.substr(0, 999) + "\n"));
}

TEST_F(ProgramTest, LinkErrorSaysLinkOnStandardOutput) {
    // Both shaders compile, but the fragment shader calls a function nobody defines.
    const char* unresolved = "vec4 shade();\nvoid main(void) { gl_FragColor = shade(); }\n";
    std::string out = childStdoutPath();
    remove(out.c_str());
    EXPECT_DEATH(
        {
            redirectStdout(out);
            oglProgramFromStrings(plainVertex, unresolved);
        },
        "^FATAL OpenGL Error in compilation of GLSL code:: .+\n$");
    EXPECT_EQ(gltest::fileContents(out), "Compile error on program: link\n");
    remove(out.c_str());
}

TEST_F(ProgramTest, DriverWithoutGLSLEndsTheFirstProgramBuildWithTheCapabilityMessage) {
    // The child opens its own context under the override; GLEW then loads no shader-object
    // entry points. Opening the window and initialising GLEW still succeed.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_objects", 1);
    EXPECT_DEATH(
        {
            gltest::window(W, H);
            if (glCreateShaderObjectARB) {
                fprintf(stderr, "override had no effect\n");
                exit(0);
            }
            oglProgramFromStrings(plainVertex, red);
        },
        ::testing::Eq(std::string(
            "FATAL OpenGL Error in oglProgramObject: Sorry--your OpenGL driver does not support GLSL.  "
            "This could be because of either hardware (graphics card too old) or software (old or "
            "incomplete drivers).\n")));
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

TEST_F(ProgramTest, PendingErrorsEndTheProgramAtTheFirstCheckpointWithTheFirstError) {
    struct Case {
        const char* what;
        std::function<void()> raise;  // leaves errors pending
        std::function<void()> check;  // the code that should meet them
        std::string line;
    };
    const Case cases[] = {
        {"one error", [] { glEnable(GL_TEXTURE_WRAP_S); }, [] { oglCheck("after the quad"); },
         "FATAL OpenGL Error in after the quad: invalid enumerant\n"},
        {"two errors, the first reported",
         [] {
             glEnable(GL_TEXTURE_WRAP_S);   // invalid enumerant
             glLineWidth(-1.0f);            // invalid value
         },
         [] { oglCheck("two pending"); }, "FATAL OpenGL Error in two pending: invalid enumerant\n"},
        {"value error", [] { glLineWidth(-1.0f); }, [] { oglCheck("width"); },
         "FATAL OpenGL Error in width: invalid value\n"},
        // Checkpoints with nothing pending pass without a word and leave the state as it was:
        // the error after them is met by the next one, the depth test still on.
        {"quiet checkpoints first",
         [] {
             glEnable(GL_DEPTH_TEST);
             oglCheck("quiet");
             oglCheck("quiet again");
             if (glIsEnabled(GL_DEPTH_TEST)) glLineWidth(-1.0f);
         },
         [] { oglCheck("after the quiet ones"); }, "FATAL OpenGL Error in after the quiet ones: invalid value\n"},
        // An error left by earlier code is met by the first checkpoint of the build: the one
        // after compiling the vertex shader, labelled with its whole text.
        {"earlier error met by a program build", [] { glLineWidth(-1.0f); },
         [] { oglProgramFromStrings(plainVertex, red); },
         std::string("FATAL OpenGL Error in ") + plainVertex + ": invalid value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                c.raise();
                c.check();
            },
            ::testing::Eq(c.line));
    }
    gltest::drainErrors();
}

TEST_F(ProgramTest, ExitPrintsTheFatalLineAndAborts) {
    EXPECT_EXIT(oglExit("here", "what went wrong"), ::testing::KilledBySignal(SIGABRT),
                ::testing::Eq(std::string("FATAL OpenGL Error in here: what went wrong\n")));
}

class ProgramFileTest : public ProgramTest {
protected:
    std::string dir = ::testing::TempDir();
    std::string path(const char* name) { return gltest::sharedTempPath(name); }
};

TEST_F(ProgramFileTest, ProgramFromFilesDrawsLikeTheSameTexts) {
    std::string vs = path("world.vert"), fs = path("colour.frag");
    writeFile(vs, worldVertex);
    writeFile(fs, uniformColour);
    oglProgramObject* p = oglProgramFromFiles(vs.c_str(), fs.c_str());
    clearTo(0, 0, 0);
    const float colour[4] = {0.4f, 0.2f, 1.0f, 1.0f};
    drawSquare(p, worldToClip(), 1.0f, 0.25f, colour);  // world [1, 1.5] x [0.25, 0.75]
    EXPECT_RGB_NEAR(pixelAtWorld(1.25, 0.5), 102, 51, 255, 1);
    EXPECT_RGB_NEAR(pixelAtWorld(0.75, 0.5), 0, 0, 0, 0);
    delete p;
    remove(vs.c_str());
    remove(fs.c_str());
}

// A fragment shader padded with a comment to `size` bytes whose last byte is `last`.
std::string paddedShader(size_t size, char last) {
    std::string head = "void main(void) { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n//";
    std::string s = head + std::string(size - head.size() - 2, 'x') + "\n";
    s += last;
    return s;
}

TEST_F(ProgramFileTest, ShaderFilesAreReadUpTo65535Bytes) {
    // '@' is not a GLSL token: kept, it fails the compile; cut off, the shader is fine.
    struct Case {
        size_t size;
        char last;
        bool compiles;
    };
    const Case cases[] = {
        {65535, ' ', true},   // exactly the limit, used whole
        {65536, '@', true},   // one byte more: the last byte is dropped
        {65535, '@', false},  // proves the 65535th byte is still read
    };
    std::string vs = path("plain.vert"), fs = path("padded.frag");
    writeFile(vs, plainVertex);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes ending in '" + c.last + "'");
        std::string text = paddedShader(c.size, c.last);
        ASSERT_EQ(text.size(), c.size);
        writeFile(fs, text);
        if (c.compiles) {
            oglProgramObject* p = oglProgramFromFiles(vs.c_str(), fs.c_str());
            clearTo(0, 0, 0);
            glUseProgramObjectARB(p->handle);
            glRectf(-1, -1, 1, 1);
            glUseProgramObjectARB(0);
            EXPECT_RGB_NEAR(gltest::pixel(W / 2, H / 2), 0, 255, 0, 1);
            delete p;
        } else {
            EXPECT_DEATH((quietStdout(), oglProgramFromFiles(vs.c_str(), fs.c_str())),
                         "^FATAL OpenGL Error in compilation of GLSL code:: ");
        }
    }
    remove(vs.c_str());
    remove(fs.c_str());
}

TEST_F(ProgramFileTest, MissingShaderFileEndsTheProgramNamingTheFile) {
    std::string vs = path("plain.vert");
    writeFile(vs, plainVertex);
    const std::string missing = dir + "ogl_no_such_dir/shade.frag";
    EXPECT_DEATH(oglProgramFromFiles(vs.c_str(), missing.c_str()),
                 ::testing::Eq("FATAL OpenGL Error in oglShaderObject::read: cannot open \"" + missing +
                               "\": No such file or directory\n"));
    remove(vs.c_str());
}

}  // namespace
