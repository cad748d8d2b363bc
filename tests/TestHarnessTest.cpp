/*
 * Checks the test harness itself: a framework assertion must fail the running test, and tests must
 * run under the temporary home that main sets up.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST (TestHarnessTest, FrameworkAssertionFailsTheTestThatTriggeredIt)
{
   #if JUCE_DEBUG
    // Passes only if the assertion records a non-fatal failure whose message contains this text.
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure");
   #else
    GTEST_SKIP() << "assertions are compiled out of Release builds";
   #endif
}

TEST (TestHarnessTest, TestsRunInATemporaryHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The prefix is the name main gives `TemporaryHome`, plus the dash its folder pattern adds.
    EXPECT_TRUE (home.getFileName().startsWith ("quillon-test-home-")) << home.getFullPathName();
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).isAChildOf (home));
}
