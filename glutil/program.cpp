/*
 * Compiles GLSL text into shader objects, links them into programs and ends the process when a
 * check finds a GL, compile, link or file failure. A builder checks that GLSL is there, creates
 * the shader objects, gives each its text and passes them to a program object, which links and
 * owns them. Failures run through checkOp, oglCheck or oglReadTextFile into oglExit, which does
 * not return, so each step can rely on the one before it. A GL context must be current throughout,
 * also when these objects are destroyed.
 */
#include "glutil/program.h"

#include <GL/glu.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

void oglExit(const char* where, const char* what) {
    // Diagnostics printed before the fatal line (a failing shader's source) must not be lost
    // in stdout's buffer when the process aborts.
    fflush(stdout);
    fprintf(stderr, "FATAL OpenGL Error in %s: %s\n", where, what);
    abort();
}

// glGetError clears the flag it returns, so an error found here may come from any GL call since
// the last check.
void oglCheck(const char* where) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return;
    const GLubyte* text = gluErrorString(code);
    char unknown[32];
    // GLU has no text for a code it does not know; 0x1234 would then print as "error 0x1234".
    if (!text) {
        snprintf(unknown, sizeof unknown, "error 0x%04X", unsigned(code));
        text = reinterpret_cast<const GLubyte*>(unknown);
    }
    oglExit(where, reinterpret_cast<const char*>(text));
}

// Ends the program if the object's compile or link status is false, showing `what` (the
// failing source, or "link") and then the driver's log.
static void checkOp(GLhandleARB object, GLenum statusName, const char* what) {
    GLint status = 0;
    glGetObjectParameterivARB(object, statusName, &status);
    if (status != 0) return;
    printf("Compile error on program: %s\n", what);
    char log[1000];
    GLsizei length = 0;
    log[0] = 0;
    glGetInfoLogARB(object, sizeof log, &length, log);
    // The buffer keeps at most 999 characters of the log, and the zero set beforehand leaves an
    // empty string if the driver writes nothing.
    log[sizeof log - 1] = 0;
    oglExit("compilation of GLSL code:", log);
}

oglShaderObject::oglShaderObject(GLenum type_) : type(type_), handle(glCreateShaderObjectARB(type_)) {}

oglShaderObject::~oglShaderObject() { glDeleteObjectARB(handle); }

void oglShaderObject::set(const char* text) {
    glShaderSourceARB(handle, 1, &text, nullptr);
    glCompileShaderARB(handle);
    checkOp(handle, GL_OBJECT_COMPILE_STATUS_ARB, text);
    oglCheck(text);
}

std::unique_ptr<char[]> oglReadTextFile(const char* filename, const char* who) {
    const size_t bufferBytes = 65536;
    std::unique_ptr<char[]> buffer(new char[bufferBytes]);
    FILE* f = fopen(filename, "r");
    if (!f) {
        std::string what = std::string("cannot open \"") + filename + "\": " + strerror(errno);
        oglExit(who, what.c_str());
    }
    size_t n = fread(buffer.get(), 1, bufferBytes - 1, f);
    bool failed = ferror(f) != 0;
    // fclose may change errno, so the read's error is saved first.
    int err = errno;
    fclose(f);
    if (failed) {
        std::string what = std::string("cannot read \"") + filename + "\": " + strerror(err);
        oglExit(who, what.c_str());
    }
    buffer[n] = 0;
    return buffer;
}

void oglShaderObject::read(const char* filename) {
    std::unique_ptr<char[]> text = oglReadTextFile(filename, "oglShaderObject::read");
    set(text.get());
}

oglProgramObject::oglProgramObject(oglShaderObject* vertex_, oglShaderObject* fragment_, oglShaderObject* geometry_)
    : vertex(vertex_), fragment(fragment_), geometry(geometry_), handle(glCreateProgramObjectARB()) {
    // Errors left from creating the shaders are reported here, so the check after linking does not
    // blame the link for them.
    oglCheck("before attach");
    glAttachObjectARB(handle, vertex->handle);
    if (geometry) glAttachObjectARB(handle, geometry->handle);
    glAttachObjectARB(handle, fragment->handle);
    glLinkProgramARB(handle);
    checkOp(handle, GL_OBJECT_LINK_STATUS_ARB, "link");
    oglCheck("link");
}

oglProgramObject::~oglProgramObject() {
    // Deleting the program detaches its shaders, so they can go right after it; a null geometry is
    // harmless to delete.
    glDeleteObjectARB(handle);
    delete vertex;
    delete fragment;
    delete geometry;
}

void checkGLSL() {
    // GLEW's entry points are function pointers, null when the driver lacks them, and calling a
    // null one would crash.
    if (glCreateShaderObjectARB == nullptr)
        oglExit("oglProgramObject",
                "Sorry--your OpenGL driver does not support GLSL.  This could be because of either "
                "hardware (graphics card too old) or software (old or incomplete drivers).");
}

oglProgramObject* oglProgramFromFiles(const char* vertexFile, const char* fragmentFile) {
    checkGLSL();
    oglShaderObject* vertex = new oglShaderObject(GL_VERTEX_SHADER_ARB);
    oglShaderObject* fragment = new oglShaderObject(GL_FRAGMENT_SHADER_ARB);
    vertex->read(vertexFile);
    fragment->read(fragmentFile);
    return new oglProgramObject(vertex, fragment);
}

oglProgramObject* oglProgramFromStrings(const char* vertexText, const char* fragmentText) {
    return oglProgramFromStrings(vertexText, nullptr, fragmentText);
}

oglProgramObject* oglProgramFromStrings(const char* vertexText, const char* geometryText, const char* fragmentText) {
    checkGLSL();
    oglShaderObject* vertex = new oglShaderObject(GL_VERTEX_SHADER_ARB);
    oglShaderObject* fragment = new oglShaderObject(GL_FRAGMENT_SHADER_ARB);
    oglShaderObject* geometry = geometryText ? new oglShaderObject(GL_GEOMETRY_SHADER) : nullptr;
    vertex->set(vertexText);
    if (geometry) geometry->set(geometryText);
    fragment->set(fragmentText);
    return new oglProgramObject(vertex, fragment, geometry);
}
