// ARB fragment programs: upload, draw, compile-error reports and the capability check, in a real
// context.
#include "glutil/arbprogram.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/gl_fixture.h"

// Every compile error of this platform's driver names its line ("line 3, char 1: error: ...").
// To exercise the other message shapes, this binary interposes glGetString: when a fake program
// error is set, the program error string is that text; everything else is the driver's.
static const char* fakeProgramError = nullptr;

// Being defined in the executable, this function is found before the GL library's own, so calls
// made through dynamic linking arrive here, including this file's. RTLD_NEXT finds the definition
// that comes after this one; a plain lookup by name could return this function and recurse. Only
// the text is replaced: other GL queries still answer from the driver.
extern "C" const GLubyte* glGetString(GLenum name) {
    typedef const GLubyte* (*GetString)(GLenum);
    static GetString real = reinterpret_cast<GetString>(dlsym(RTLD_NEXT, "glGetString"));
    if (name == GL_PROGRAM_ERROR_STRING_ARB && fakeProgramError)
        return reinterpret_cast<const GLubyte*>(fakeProgramError);
    return real(name);
}

namespace {

const int W = 32, H = 32;

std::string driverMessage() {
    const GLubyte* s = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    // A null answer becomes an empty string, since a std::string must not be built from a null
    // pointer.
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Standard output of `run`, captured at the file-descriptor level.
std::string captureStdout(const std::function<void()>& run) {
    char path[] = "/tmp/ogl_arbprogram_stdout_XXXXXX";
    int fd = mkstemp(path);
    // Text already buffered must leave through the old descriptor, or it would turn up in the
    // capture.
    fflush(stdout);
    int saved = dup(1);
    dup2(fd, 1);
    run();
    // What run printed may still be in stdio's buffer, so it is flushed while descriptor 1 is the
    // file; after the dup2 below it would go to the real output and be missing from the result.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    unlink(path);
    return s.str();
}

std::string colourProgram(float r, float g, float b) {
    char text[200];
    snprintf(text, sizeof text, "!!ARBfp1.0\nPARAM c = { %.2f, %.2f, %.2f, 1.0 };\nMOV result.color, c;\nEND\n", r, g,
             b);
    return text;
}

// Draws the whole window through the bound fragment program.
std::array<int, 4> drawThrough(const oglProgram& p) {
    // The black clear makes a rectangle that was not drawn show up as a wrong colour in the tests,
    // which all expect something else.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With both matrices at identity, the rectangle from -1 to 1 covers the whole viewport, so the
    // centre pixel is sure to lie inside it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindProgramARB(p.target, p.handle);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    glRectf(-1, -1, 1, 1);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    return gltest::pixel(W / 2, H / 2);
}

class ArbProgramTest : public GLTest {
protected:
    void SetUp() override {
        openWindow(W, H);
        fakeProgramError = nullptr;
    }
    // Also clears the fake text when a test leaves early, so that it cannot reach the next one.
    void TearDown() override { fakeProgramError = nullptr; }
};

TEST_F(ArbProgramTest, ValidProgramUploadsAndDrawsAndASecondSetReplacesIt) {
    oglProgram p;
    p.make(GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_EQ(p.target, GLenum(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_NE(p.handle, 0u);
    GLint bound = 0;
    // Nothing here binds the program, so this shows that make leaves the new object bound to its
    // target.
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
    EXPECT_EQ(GLuint(bound), p.handle);

    std::string out = captureStdout([&] { p.set(colourProgram(0.2f, 0.4f, 0.6f).c_str()); });
    EXPECT_EQ(out, "");
    // The expected bytes are the program's constants times 255: 0.2, 0.4 and 0.6 give 51, 102 and
    // 153.
    EXPECT_RGB_NEAR(drawThrough(p), 51, 102, 153, 1);

    p.set(colourProgram(1.0f, 0.8f, 0.0f).c_str());
    EXPECT_RGB_NEAR(drawThrough(p), 255, 204, 0, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ArbProgramTest, CompileErrorsShowTheSourceFromTheLineTheDriverNames) {
    struct Case {
        const char* what;
        std::string text;
        const char* fake;            // null: the driver's own message
        const char* messageStart;    // what that message must begin with
        std::string shown;           // what follows "Error at line N: " or the whole-text form
    };
    const std::string line3 = "!!ARBfp1.0\nTEMP t;\nBOGUS t, t;\nEND\n";
    const std::string line1 = "MOV result.color, fragment.color;\nEND\n";
    const std::string noEnd = "!!ARBfp1.0\nMOV result.color, fragment.color;\n";
    // For the first case, the text shown starts after the second newline, at "BOGUS t, t;", and
    // runs to the end of the source. One more newline follows, then the "Error: " line checked in
    // the loop.
    const Case cases[] = {
        {"error on line 3", line3, nullptr, "line 3,", "Error at line 3: BOGUS t, t;\nEND\n\n"},
        {"error on line 1: the whole text", line1, nullptr, "line 1,", "Error at line 1: " + line1 + "\n"},
        {"error past the last line: nothing left to show", noEnd, nullptr, "line 4,", "Error at line 4: \n"},
        {"line 0: no line to show", line3, "line 0, char 0: error: invalid PARAM usage\n", "line 0",
         "Error at line 0: Unknown line\n"},
        {"message without a line number", line3, "program rejected by the driver", "program",
         "Error while compiling program:\n" + line3 + "\n"},
    };
    oglProgram p;
    p.make(GL_FRAGMENT_PROGRAM_ARB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeProgramError = c.fake;
        std::string out = captureStdout([&] { p.set(c.text.c_str()); });
        // Read while the fake is still set, so that it is the same text set saw; the reset comes
        // at the end of the loop body.
        std::string message = driverMessage();
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << "the driver now says: " << message;
        EXPECT_EQ(out, c.shown + "Error: " + message + "\n");
        // A rejected upload raises a GL error. If set left it pending, the next upload would end
        // the program, as ErrorPendingBeforeAnUploadIsFatal shows.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "set returns with no error pending";
        fakeProgramError = nullptr;
    }
    // The object still takes good code afterwards.
    p.set(colourProgram(0.0f, 1.0f, 0.0f).c_str());
    EXPECT_RGB_NEAR(drawThrough(p), 0, 255, 0, 1);
}

TEST_F(ArbProgramTest, ErrorPendingBeforeAnUploadIsFatal) {
    oglProgram p;
    p.make(GL_FRAGMENT_PROGRAM_ARB);
    // GL_TEXTURE_WRAP_S is not something glEnable accepts, so it leaves an invalid enumerant error
    // pending. The statement runs in a child process, which keeps that error out of this one's
    // context. Eq compares the whole of standard error, not a part of it.
    EXPECT_DEATH(
        {
            glEnable(GL_TEXTURE_WRAP_S);
            p.set(colourProgram(1, 1, 1).c_str());
        },
        ::testing::Eq(std::string("FATAL OpenGL Error in Before uploading oglProgram: invalid enumerant\n")));
}

TEST_F(ArbProgramTest, DriverWithoutFragmentProgramsExitsWithStatusOne) {
    std::string out = gltest::sharedTempPath("stdout");
    remove(out.c_str());
    // Set before the child starts, so that it inherits the override when it opens its window. The
    // message goes to standard output, which the exit check does not look at, hence the freopen to
    // a file read afterwards.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program", 1);
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) abort();
            gltest::window(W, H);
            oglProgram p;
            p.make(GL_FRAGMENT_PROGRAM_ARB);
        },
        ::testing::ExitedWithCode(1), "");
    unsetenv("MESA_EXTENSION_OVERRIDE");
    EXPECT_EQ(gltest::fileContents(out), "oglProgram> You need programmable graphics hardware (ARBfp1.0) to run this program!\n");
    remove(out.c_str());
}

TEST_F(ArbProgramTest, ProgramFilesAreReadUpTo65535Bytes) {
    // A control byte after END is a syntax error when read, harmless when cut off.
    struct Case {
        size_t size;
        char last;
        bool compiles;
    };
    const Case cases[] = {
        {65535, '\n', true},
        {65536, '\x01', true},
        {65535, '\x01', false},
    };
    const std::string path = gltest::sharedTempPath("program.fp");
    oglProgram p;
    p.make(GL_FRAGMENT_PROGRAM_ARB);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        std::string text = colourProgram(0.0f, 0.0f, 1.0f);
        // The 3 stands for '#', the newline and the last byte. The program text is 73 bytes, so a
        // size of 65535 takes 65459 filler characters. In the 65536 case the control byte is the
        // one just past the limit.
        text += "#" + std::string(c.size - text.size() - 3, 'x') + "\n";
        text += c.last;
        ASSERT_EQ(text.size(), c.size);
        std::ofstream(path, std::ios::binary) << text;
        // Red goes in first, so that blue on the screen can only come from the file and not from
        // an earlier round.
        p.set(colourProgram(1, 0, 0).c_str());
        std::string out = captureStdout([&] { p.read(path.c_str()); });
        if (c.compiles) {
            EXPECT_EQ(out, "");
            EXPECT_RGB_NEAR(drawThrough(p), 0, 0, 255, 1);
        } else {
            EXPECT_EQ(out.rfind("Error at line ", 0), 0u) << out.substr(0, 200);
        }
    }
    remove(path.c_str());
}

TEST_F(ArbProgramTest, MissingProgramFileEndsTheProgramNamingTheFile) {
    oglProgram p;
    p.make(GL_FRAGMENT_PROGRAM_ARB);
    // The folder itself does not exist, so opening the file fails with the "No such file or
    // directory" expected below.
    const std::string missing = ::testing::TempDir() + "ogl_no_such_dir/shade.fp";
    EXPECT_DEATH(p.read(missing.c_str()),
                 ::testing::Eq("FATAL OpenGL Error in oglProgram::read: cannot open \"" + missing +
                               "\": No such file or directory\n"));
}

}  // namespace
