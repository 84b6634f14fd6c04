// ARB assembly programs (GL_ARB_fragment_program and other program targets): create, upload
// from memory or file, and report compile errors with the offending source lines.
#pragma once
#include <GL/glew.h>

class oglProgram {
public:
    GLenum target = 0;  // e.g. GL_FRAGMENT_PROGRAM_ARB
    GLuint handle = 0;  // from glGenProgramsARB; never deleted

    // Exits with status 1 if the driver lacks GL_ARB_fragment_program; creates and binds.
    void make(int target);
    // Uploads zero-terminated program text; a compile error is printed, not fatal.
    void set(const char* text);
    // Uploads the first 65535 bytes of a file; a file that cannot be opened is fatal.
    void read(const char* filename);
};
