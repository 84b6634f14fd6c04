// Test entry point shared by every suite. Death tests re-run the binary ("threadsafe"), so a
// child opens its own window and GL context instead of sharing the parent's X connection.
#include <gtest/gtest.h>

namespace gltest {
int argc_saved = 1;
char** argv_saved = nullptr;
}  // namespace gltest

int main(int argc, char** argv) {
    gltest::argc_saved = argc;
    gltest::argv_saved = argv;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
