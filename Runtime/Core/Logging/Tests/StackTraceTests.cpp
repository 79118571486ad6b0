#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/StackTrace.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
std::vector<std::string> SplitStackTraceTestLines(const core::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (char ch : text)
    {
        if (ch == '\n')
        {
            lines.push_back(current);
            current.clear();
        }
        else
            current.push_back(ch);
    }
    EXPECT_TRUE(current.empty()) << "every frame line ends in a line feed";
    return lines;
}

// One call site for every skip count, so the frames outside GetStacktrace are the same each time.
__attribute__((noinline)) core::string CaptureStackTraceTestTrace(int skipFrames)
{
    core::string text;
    GetStacktrace(text, skipFrames);
    asm volatile("" ::: "memory");
    return text;
}

void FixedStackTraceTestProvider(core::string& text, int skipFrames)
{
    text.append("provided frame ");
    text.append(std::to_string(skipFrames).c_str());
    text.append("\n");
}

class StackTraceTest : public testing::Test
{
protected:
    void TearDown() override { SetStacktraceProvider(nullptr); }
};
} // namespace

TEST_F(StackTraceTest, SkippingDropsExactlyTheInnermostFrames)
{
    std::vector<std::string> traces[3];
    const int skips[3] = {0, 2, 100000};
    for (int i = 0; i < 3; ++i)
        traces[i] = SplitStackTraceTestLines(CaptureStackTraceTestTrace(skips[i]));

    ASSERT_GE(traces[0].size(), 4u);
    for (const std::string& line : traces[0])
        EXPECT_FALSE(line.empty());
    const std::vector<std::string> withoutTwo(traces[0].begin() + 2, traces[0].end());
    EXPECT_EQ(traces[1], withoutTwo);
    EXPECT_TRUE(traces[2].empty()) << "more skipped frames than captured leave nothing";
}

TEST_F(StackTraceTest, TheTraceIsAppendedToWhatTheTextHolds)
{
    core::string text("head\n");
    GetStacktrace(text, 0);
    ASSERT_GT(text.size(), 5u);
    EXPECT_EQ(std::string(text.c_str(), 5), "head\n");
}

TEST_F(StackTraceTest, AnInstalledProviderReplacesTheOwnOneUntilCleared)
{
    SetStacktraceProvider(FixedStackTraceTestProvider);
    core::string text;
    GetStacktrace(text, 3);
    EXPECT_STREQ(text.c_str(), "provided frame 3\n");

    SetStacktraceProvider(nullptr);
    text.clear();
    GetStacktrace(text, 0);
    EXPECT_NE(std::string(text.c_str()).find(") [0x"), std::string::npos) << text.c_str();
}
