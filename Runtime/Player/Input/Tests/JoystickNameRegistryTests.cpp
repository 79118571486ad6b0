#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Player/Input/JoystickNameRegistry.h"

namespace
{
double g_JoystickTestNow = 0.0;
int g_PlatformJoystickCount = 0;
int g_PlatformEnumerations = 0;

double ReadJoystickTestClock()
{
    return g_JoystickTestNow;
}

void EnumerateTestPlatformJoysticks(dynamic_array<core::string>& names)
{
    ++g_PlatformEnumerations;
    for (int i = 0; i < g_PlatformJoystickCount; ++i)
        names.push_back(core::string(i == 0 ? "Pad A" : "Pad B"));
}

// A registry on a test clock, with the platform reporting a chosen number of joysticks.
class JoystickNameRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_JoystickTestNow = 10.0;
        g_PlatformJoystickCount = 2;
        g_PlatformEnumerations = 0;
        SetPlatformJoystickNamesHook(&EnumerateTestPlatformJoysticks);
    }
    void TearDown() override { SetPlatformJoystickNamesHook(nullptr); }

    JoystickNameRegistry registry{&ReadJoystickTestClock};
};

std::vector<std::string> ToStdStrings(const dynamic_array<core::string>& names)
{
    std::vector<std::string> result;
    for (const core::string& name : names)
        result.emplace_back(name.c_str());
    return result;
}
} // namespace

TEST_F(JoystickNameRegistryTest, RegisteredNamesAreNumberedAfterThePlatformJoysticks)
{
    EXPECT_EQ(registry.FindOrAddJoystick("A"), 2);
    EXPECT_EQ(registry.FindOrAddJoystick("B"), 3);
    EXPECT_EQ(registry.FindOrAddJoystick("B"), 3);
    EXPECT_EQ(registry.FindJoystick("B"), 3);
    EXPECT_EQ(registry.FindJoystick("A"), 2);
    EXPECT_EQ(registry.GetEntries().size(), 2u);
}

TEST_F(JoystickNameRegistryTest, FindingWithoutAddingAnswersMinusOneAndChangesNothing)
{
    registry.FindOrAddJoystick("A");
    EXPECT_EQ(registry.FindJoystick("Unknown"), -1);
    EXPECT_EQ(registry.FindJoystick(nullptr), -1);
    EXPECT_EQ(registry.FindOrAddJoystick(nullptr), -1);
    EXPECT_EQ(registry.FindJoystick("a"), -1); // names compare byte by byte
    EXPECT_EQ(registry.GetEntries().size(), 1u);
}

TEST_F(JoystickNameRegistryTest, PlatformNamesAreRefreshedOnLookupsAtMostOnceASecond)
{
    // A lookup of an unknown name without adding ends before refreshing.
    registry.FindJoystick("A");
    EXPECT_EQ(g_PlatformEnumerations, 0);

    EXPECT_EQ(registry.FindOrAddJoystick("A"), 2);
    EXPECT_EQ(g_PlatformEnumerations, 1);

    // A platform joystick appears; within a second the old count still numbers the entries.
    g_PlatformJoystickCount = 1;
    g_JoystickTestNow = 11.0;
    EXPECT_EQ(registry.FindJoystick("A"), 2);
    EXPECT_EQ(g_PlatformEnumerations, 1);

    g_JoystickTestNow = 11.01;
    EXPECT_EQ(registry.FindJoystick("A"), 1);
    EXPECT_EQ(g_PlatformEnumerations, 2);
    EXPECT_EQ(ToStdStrings(registry.GetPlatformNames()), std::vector<std::string>({"Pad A"}));

    registry.RefreshIfStale();
    EXPECT_EQ(g_PlatformEnumerations, 2);
    registry.Refresh();
    EXPECT_EQ(g_PlatformEnumerations, 3);
}

TEST_F(JoystickNameRegistryTest, ADisconnectedEntryKeepsItsPlaceAsAnEmptyName)
{
    registry.FindOrAddJoystick("Left");
    registry.FindOrAddJoystick("Right");
    registry.FindOrAddJoystick("Head");
    registry.SetJoystickConnected("Right", false);
    registry.SetJoystickConnected("Nobody", false);
    registry.SetJoystickConnected(nullptr, false);

    dynamic_array<core::string> names;
    names.push_back(core::string("stale"));
    registry.GetJoystickNames(names);
    EXPECT_EQ(ToStdStrings(names), std::vector<std::string>({"Left", "", "Head"}));
    EXPECT_EQ(registry.FindJoystick("Head"), 4);

    registry.SetJoystickConnected("Right", true);
    registry.GetJoystickNames(names);
    EXPECT_EQ(ToStdStrings(names), std::vector<std::string>({"Left", "Right", "Head"}));
}

TEST(JoystickNameRegistryGlobal, TheGlobalFormsActOnTheOneRegistry)
{
    ASSERT_NE(GetJoystickNameRegistry(), nullptr);
    const int number = FindOrAddRegisteredJoystick("Global test controller");
    EXPECT_GE(number, 0);
    EXPECT_EQ(FindRegisteredJoystick("Global test controller"), number);
    SetRegisteredJoystickConnected("Global test controller", false);
    dynamic_array<core::string> names;
    GetRegisteredJoystickNames(names);
    ASSERT_EQ(names.size(), GetJoystickNameRegistry()->GetEntries().size());
    // Other tests of the process may have registered joysticks after this one.
    ASSERT_LT(static_cast<size_t>(number), names.size());
    EXPECT_EQ(std::string(names[number].c_str()), "");
    SetRegisteredJoystickConnected("Global test controller", true);
}

TEST(PlatformJoystickNames, WithoutTheHookThePlatformHasNoJoysticks)
{
    dynamic_array<core::string> names;
    names.push_back(core::string("left over"));
    GetPlatformJoystickNames(names);
    EXPECT_EQ(names.size(), 0u);
}
