#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Every test sees the same local time zone unless it sets its own, so results do not
// depend on the machine the suite runs on.
int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
