/*
 * Creates an ARB program object, uploads its text and, when the driver rejects it, prints the
 * driver's message with the source from the failing line on. The make call has to come first,
 * because set binds the handle it generated; read loads a file and passes its text to set.
 */
#include "glutil/arbprogram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "glutil/program.h"

// The text from the start of the given 1-based line to the end, an empty remainder past the
// last line, or "Unknown line" when the driver named no line.
static const char* findLine(const char* text, int line) {
    if (line <= 0) return "Unknown line";
    for (int skipped = 0; skipped < line - 1; skipped++) {
        const char* newline = strchr(text, '\n');
        if (!newline) return text + strlen(text);
        text = newline + 1;
    }
    return text;
}

void oglProgram::make(int target_) {
    if (!GLEW_ARB_fragment_program) {
        printf("oglProgram> You need programmable graphics hardware (ARBfp1.0) to run this program!\n");
        exit(1);
    }
    target = GLenum(target_);
    glGenProgramsARB(1, &handle);
    glBindProgramARB(target, handle);
}

void oglProgram::set(const char* text) {
    // The glGetError after the upload cannot tell an older error from a compile failure, so
    // pending errors are checked first.
    oglCheck("Before uploading oglProgram");
    glBindProgramARB(target, handle);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(text)), text);
    if (glGetError() == GL_NO_ERROR) return;

    const GLubyte* driverText = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    const char* message = driverText ? reinterpret_cast<const char*>(driverText) : "";
    int line = -1;
    if (sscanf(message, "line %d", &line) == 1)
        printf("Error at line %d: %s\n", line, findLine(text, line));
    else
        printf("Error while compiling program:\n%s\n", text);
    printf("Error: %s\n", message);
    fflush(stdout);
    oglCheck(text);
}

void oglProgram::read(const char* filename) {
    std::unique_ptr<char[]> text = oglReadTextFile(filename, "oglProgram::read");
    set(text.get());
}
