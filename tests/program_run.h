// A program run to its end from a test, through a shell (for limits and environment set just
// for it) and bounded by a timeout: its standard output, standard error and exit status.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gl_fixture.h"

namespace demotest {

struct RunResult {
    int status = -1;  // exit status, or -1 if the program did not exit normally
    std::string out, err;
};

// s as one word of the shell, whatever it holds.
inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs program with the arguments to its end; `shell` comes first in the same shell (e.g.
// "unset DISPLAY; ", "ulimit -f 1; ").
inline RunResult runToEnd(const std::string& program, const std::vector<std::string>& args,
                          const std::string& shell = "", int timeoutSeconds = 120) {
    gltest::holdDisplay();  // no server reset can turn the program away as it connects
    RunResult r;
    char tmpl[] = "/tmp/lighting-run.XXXXXX";
    if (!mkdtemp(tmpl)) return r;
    const std::string dir = tmpl;
    std::string cmd = shell + "exec timeout " + std::to_string(timeoutSeconds) + " " + shellQuote(program);
    for (const std::string& a : args) cmd += " " + shellQuote(a);
    cmd += " >" + shellQuote(dir + "/out") + " 2>" + shellQuote(dir + "/err");
    int raw = system(cmd.c_str());
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = gltest::fileContents(dir + "/out");
    r.err = gltest::fileContents(dir + "/err");
    unlink((dir + "/out").c_str());
    unlink((dir + "/err").c_str());
    rmdir(dir.c_str());
    return r;
}

}  // namespace demotest
