// The main of every test executable. Reports made by the code under test stay
// on the terminal, where CTest collects them, instead of the player log.
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    RecordMainThread();
    RedirectStandardOutput(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
