// GLSL programs built from source text through the ARB shader-object entry points, and the
// library's fatal error checks. Every failure here ends the process: a shader that does not
// compile is a programming error, not a condition to recover from.
#pragma once
#include <GL/glew.h>

#include <memory>

// One compiled shader; owns its GL shader object.
class oglShaderObject {
public:
    GLenum type;         // GL_VERTEX_SHADER_ARB or GL_FRAGMENT_SHADER_ARB
    GLhandleARB handle;  // the GL shader object

    explicit oglShaderObject(GLenum type);
    ~oglShaderObject();
    oglShaderObject(const oglShaderObject&) = delete;
    oglShaderObject& operator=(const oglShaderObject&) = delete;

    // Compiles the zero-terminated source; a compile error or pending GL error is fatal.
    void set(const char* text);
    // Compiles the first 65535 bytes of a file; a file that cannot be opened is fatal.
    void read(const char* filename);
};

// One linked program; owns its shaders. Bind `handle` and look uniforms up by name on it.
class oglProgramObject {
public:
    oglShaderObject* vertex;
    oglShaderObject* fragment;
    oglShaderObject* geometry;  // null for a program of two shaders
    GLhandleARB handle;

    // Links the compiled shaders and takes ownership of them; a link error is fatal. A geometry
    // shader, where given, runs between the two.
    oglProgramObject(oglShaderObject* vertex, oglShaderObject* fragment, oglShaderObject* geometry = nullptr);
    ~oglProgramObject();
    oglProgramObject(const oglProgramObject&) = delete;
    oglProgramObject& operator=(const oglProgramObject&) = delete;
};

// Ends the process if the driver offers no GLSL shader objects.
void checkGLSL();

// Build a program from two source files / two source texts. Never null; the caller owns it.
oglProgramObject* oglProgramFromFiles(const char* vertexFile, const char* fragmentFile);
oglProgramObject* oglProgramFromStrings(const char* vertexText, const char* fragmentText);
// The same with a geometry shader between the two (the language's 1.50 on); none where it is null.
oglProgramObject* oglProgramFromStrings(const char* vertexText, const char* geometryText, const char* fragmentText);

// If an OpenGL error is pending, ends the process naming the checkpoint `where`.
void oglCheck(const char* where);

// Prints "FATAL OpenGL Error in <where>: <what>" on standard error and aborts.
[[noreturn]] void oglExit(const char* where, const char* what);

// Reads at most 65535 bytes of a text file, null-terminated. A file that cannot be opened or
// read ends the program through oglExit(who, ...), so no uninitialised buffer is ever used.
std::unique_ptr<char[]> oglReadTextFile(const char* filename, const char* who);
