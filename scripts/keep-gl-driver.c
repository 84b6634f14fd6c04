/* Linked into every program of the sanitizer build only (see sanitize.sh): keeps Mesa's driver
 * loaded until the process ends, so that the leak report names it and its suppressions match. */
#include <dlfcn.h>

__attribute__((constructor)) static void keep_gl_driver(void) {
    /* RTLD_NODELETE outlives Mesa's own dlclose of the same file; RTLD_LAZY binds nothing yet. */
    dlopen(GL_DRIVER, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}
