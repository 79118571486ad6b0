// The start-up option table and the window choice of the player's main.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Startup/PlayerMain.h"

namespace
{
// Stores a test command line for one test and puts the runner's own back afterwards.
class PlayerMainCommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Only the count and the pointer are kept, not the texts, so the runner's argument array
        // has to stay in place until TearDown hands it back.
        m_SavedCount = GetArgumentCount();
        m_SavedVector = GetArgumentVector();
    }

    // Runs before the fixture is destroyed, so the runner's command line is back in place before
    // m_Texts and m_Pointers are freed.
    void TearDown() override { StoreCommandLine(m_SavedCount, m_SavedVector); }

    void UseCommandLine(const std::vector<std::string>& arguments)
    {
        m_Texts = arguments;
        // The program name takes index 0, as in main's argv, so a row's own arguments start at
        // index 1.
        m_Texts.insert(m_Texts.begin(), "QueltPlayer");
        m_Pointers.clear();
        // The pointers are taken only once m_Texts is complete: the insert above moves the strings
        // and may reallocate, which would leave earlier c_str() pointers dangling. Both vectors
        // are members, so the pointers stay valid after this method returns, until the next call.
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        // The closing null follows argv's convention and is not counted: a row with one argument
        // gives a count of 2 and three pointers.
        m_Pointers.push_back(nullptr);
        StoreCommandLine(static_cast<int>(m_Texts.size()), m_Pointers.data());
    }

private:
    int m_SavedCount = 0;
    const char* const* m_SavedVector = nullptr;
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

struct PlayerMainOptionCase
{
    const char* description;
    std::vector<std::string> arguments;
    // Each test compares just the half it is about: the five numbers in the first test, the five
    // switches in the second. A row that sets the other half would not have it checked.
    PlayerStartupOptions expected;
};

// Fullscreen comes first, then width and height. -1 stands for an absent option, which keeps it
// apart from a given 0. The switches keep the struct's own initial values.
PlayerStartupOptions PlayerMainOptions(int32_t fullscreen, int32_t width, int32_t height, int32_t quality, int32_t monitor)
{
    PlayerStartupOptions options;
    options.fullscreen = fullscreen;
    options.width = width;
    options.height = height;
    options.quality = quality;
    options.monitor = monitor;
    return options;
}

PlayerStartupOptions PlayerMainSwitches(bool batchMode, bool noGraphics, bool singleInstance, bool noLog, bool popupWindow)
{
    PlayerStartupOptions options;
    options.batchMode = batchMode;
    options.noGraphics = noGraphics;
    options.singleInstance = singleInstance;
    options.noLog = noLog;
    options.popupWindow = popupWindow;
    return options;
}
} // namespace

TEST_F(PlayerMainCommandLineTest, OptionsAreReadWithTheirLimitsAndNamedQualityLevels)
{
    // The rows sit on both sides of each limit: width 200 stays -1 and 300 is taken, height 199
    // stays -1 and 200 is taken. Monitor numbers count from 1 on the command line and from 0 in
    // the options, so 99 becomes 98. Unknown quality text gives level 0, which is a value and not
    // "absent". In the row without texts, -screen-fullscreen is the last argument and has to stay
    // -1, not turn into 0.
    const PlayerMainOptionCase cases[] = {
        {"nothing given: every option absent", {}, PlayerMainOptions(-1, -1, -1, -1, -1)},
        {"a width of 200 is ignored, a height of 200 taken", {"-screen-width", "200", "-screen-height", "200"},
            PlayerMainOptions(-1, -1, 200, -1, -1)},
        {"the smallest sizes taken are 300 x 200", {"-screen-width", "300", "-screen-height", "199"},
            PlayerMainOptions(-1, 300, -1, -1, -1)},
        {"quality Good is level 3 whatever its case", {"-screen-quality", "Good"}, PlayerMainOptions(-1, -1, -1, 3, -1)},
        {"quality by number", {"-screen-quality", "7"}, PlayerMainOptions(-1, -1, -1, 7, -1)},
        {"a negative quality changes nothing", {"-screen-quality", "-2"}, PlayerMainOptions(-1, -1, -1, -1, -1)},
        {"quality text that is no name reads as a number", {"-screen-quality", "great"}, PlayerMainOptions(-1, -1, -1, 0, -1)},
        {"monitor 1 is display 0", {"-monitor", "1"}, PlayerMainOptions(-1, -1, -1, -1, 0)},
        {"monitor numbers are not range-checked", {"-monitor", "99"}, PlayerMainOptions(-1, -1, -1, -1, 98)},
        {"fullscreen 0 is given, not absent", {"-screen-fullscreen", "0"}, PlayerMainOptions(0, -1, -1, -1, -1)},
        {"an option without its text counts as absent", {"-screen-width", "-screen-fullscreen"},
            PlayerMainOptions(-1, -1, -1, -1, -1)},
        {"leading digits only", {"-screen-width", "1024px"}, PlayerMainOptions(-1, 1024, -1, -1, -1)},
    };
    for (const PlayerMainOptionCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        // ReadPlayerStartupOptions takes no arguments and works from the stored command line, so
        // the row's line has to be stored before the call.
        UseCommandLine(row.arguments);
        const PlayerStartupOptions options = ReadPlayerStartupOptions();
        EXPECT_EQ(options.fullscreen, row.expected.fullscreen);
        EXPECT_EQ(options.width, row.expected.width);
        EXPECT_EQ(options.height, row.expected.height);
        EXPECT_EQ(options.quality, row.expected.quality);
        EXPECT_EQ(options.monitor, row.expected.monitor);
    }
}

TEST_F(PlayerMainCommandLineTest, SwitchesAreSetByTheirOptionsAndNoGraphicsImpliesBatchMode)
{
    // The implication runs one way: -nographics sets both flags, while -batchmode leaves
    // noGraphics false. The last row shows that the other three switches do not touch these two.
    const PlayerMainOptionCase cases[] = {
        {"none", {}, PlayerMainSwitches(false, false, false, false, false)},
        {"batch mode alone", {"-batchmode"}, PlayerMainSwitches(true, false, false, false, false)},
        {"no graphics brings batch mode", {"-nographics"}, PlayerMainSwitches(true, true, false, false, false)},
        {"the other switches", {"-single-instance", "-nolog", "-popupwindow"}, PlayerMainSwitches(false, false, true, true, true)},
    };
    for (const PlayerMainOptionCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        UseCommandLine(row.arguments);
        const PlayerStartupOptions options = ReadPlayerStartupOptions();
        EXPECT_EQ(options.batchMode, row.expected.batchMode);
        EXPECT_EQ(options.noGraphics, row.expected.noGraphics);
        EXPECT_EQ(options.singleInstance, row.expected.singleInstance);
        EXPECT_EQ(options.noLog, row.expected.noLog);
        EXPECT_EQ(options.popupWindow, row.expected.popupWindow);
    }
}

namespace
{
// The marker is -2 because -1 is itself a value that ends up in the preferences: the monitor when
// none is chosen, and both sizes for the desktop's resolution.
struct PlayerWindowStoredPrefs
{
    // -2: the key is not stored.
    int32_t width = -2;
    int32_t height = -2;
    int32_t fullscreen = -2;
    int32_t monitor = -2;
};

struct PlayerWindowCase
{
    const char* description;
    PlayerWindowStoredPrefs stored;
    PlayerWindowDefaults defaults;
    PlayerStartupOptions options;
    // Checked twice for each row: against the returned choice and against the preferences left
    // behind by the call.
    PlayerWindowChoice expected;
};

void StorePlayerWindowPref(const char* key, int32_t value)
{
    // Writing nothing leaves the key missing, which is not the same as storing a number: a missing
    // width falls back to the default, 800 in these rows.
    if (value != -2)
        PlayerPrefs::SetInt(core::string(key), value);
}

PlayerWindowDefaults PlayerWindowDefaultsOf(bool fullscreen, bool native, int32_t width, int32_t height)
{
    PlayerWindowDefaults defaults;
    defaults.fullscreen = fullscreen;
    defaults.nativeResolution = native;
    defaults.width = width;
    defaults.height = height;
    return defaults;
}

// A width and height of -1 mean the desktop's resolution, a monitor of -1 that neither a
// preference nor an option named one.
PlayerWindowChoice PlayerWindowOf(int32_t width, int32_t height, bool fullscreen, int32_t monitor)
{
    PlayerWindowChoice choice;
    choice.width = width;
    choice.height = height;
    choice.fullscreen = fullscreen;
    choice.monitor = monitor;
    return choice;
}

// The order differs from PlayerMainOptions: here the sizes come first and fullscreen third. All
// the parameters are int32_t, so swapped arguments would compile without complaint.
PlayerWindowStoredPrefs PlayerWindowStored(int32_t width, int32_t height, int32_t fullscreen, int32_t monitor)
{
    PlayerWindowStoredPrefs stored;
    stored.width = width;
    stored.height = height;
    stored.fullscreen = fullscreen;
    stored.monitor = monitor;
    return stored;
}
} // namespace

TEST(PlayerMainWindowChoice, PreferencesDefaultsAndOptionsGiveTheWindowAndAreWrittenBack)
{
    // Defaults give way to stored preferences, and those to options, field by field. The desktop's
    // resolution (-1 x -1) needs the native default, fullscreen after the stored preference is
    // applied, and no complete stored size: 1280 without a height does not count. A size option
    // then still wins, and the side it leaves out comes from the defaults: width 1024 alone gives
    // 1024 x 600, not 1024 x -1. A fullscreen option comes too late to bring native resolution in,
    // so the last row stays at 800 x 600.
    const PlayerWindowCase cases[] = {
        {"nothing stored: the player settings' defaults", {}, PlayerWindowDefaultsOf(false, false, 800, 600), {},
            PlayerWindowOf(800, 600, false, -1)},
        {"stored preferences win over the defaults", PlayerWindowStored(1280, 720, 1, 2),
            PlayerWindowDefaultsOf(false, false, 800, 600), {}, PlayerWindowOf(1280, 720, true, 2)},
        {"options win over the preferences", PlayerWindowStored(1280, 720, 1, 2),
            PlayerWindowDefaultsOf(false, false, 800, 600), PlayerMainOptions(0, 1024, 768, -1, 0),
            PlayerWindowOf(1024, 768, false, 0)},
        {"native fullscreen without a stored size: the desktop's resolution", {},
            PlayerWindowDefaultsOf(true, true, 800, 600), {}, PlayerWindowOf(-1, -1, true, -1)},
        {"native fullscreen with only a stored width: still the desktop's", PlayerWindowStored(1280, -2, -2, -2),
            PlayerWindowDefaultsOf(true, true, 800, 600), {}, PlayerWindowOf(-1, -1, true, -1)},
        {"native fullscreen with a stored size keeps it", PlayerWindowStored(1280, 720, -2, -2),
            PlayerWindowDefaultsOf(true, true, 800, 600), {}, PlayerWindowOf(1280, 720, true, -1)},
        {"native fullscreen with a size option keeps the option", {}, PlayerWindowDefaultsOf(true, true, 800, 600),
            PlayerMainOptions(-1, 1024, -1, -1, -1), PlayerWindowOf(1024, 600, true, -1)},
        {"native resolution without fullscreen is a plain window", {}, PlayerWindowDefaultsOf(false, true, 800, 600),
            {}, PlayerWindowOf(800, 600, false, -1)},
        {"stored windowed mode turns native resolution off", PlayerWindowStored(-2, -2, 0, -2),
            PlayerWindowDefaultsOf(true, true, 800, 600), {}, PlayerWindowOf(800, 600, false, -1)},
        {"native is judged before the options: a fullscreen option does not make it",
            {}, PlayerWindowDefaultsOf(false, true, 800, 600), PlayerMainOptions(1, -1, -1, -1, -1),
            PlayerWindowOf(800, 600, true, -1)},
    };
    for (const PlayerWindowCase& row : cases)
    {
        SCOPED_TRACE(row.description);
        // ChoosePlayerWindow writes its result back, so without this the previous row's window
        // would count as stored in this one. It clears every player preference, not just the four
        // keys used here.
        PlayerPrefs::DeleteAll();
        StorePlayerWindowPref("Screenmanager Resolution Width", row.stored.width);
        StorePlayerWindowPref("Screenmanager Resolution Height", row.stored.height);
        StorePlayerWindowPref("Screenmanager Is Fullscreen mode", row.stored.fullscreen);
        StorePlayerWindowPref("QueltSelectMonitor", row.stored.monitor);

        const PlayerWindowChoice choice = ChoosePlayerWindow(row.options, row.defaults);
        EXPECT_EQ(choice.width, row.expected.width);
        EXPECT_EQ(choice.height, row.expected.height);
        EXPECT_EQ(choice.fullscreen, row.expected.fullscreen);
        EXPECT_EQ(choice.monitor, row.expected.monitor);

        // The fallback of -7 is no row's expected value, so a key that was never written fails the
        // check. With a fallback of -1, a missing monitor key would pass unnoticed.
        EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Resolution Width"), -7), row.expected.width);
        EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Resolution Height"), -7), row.expected.height);
        EXPECT_EQ(PlayerPrefs::GetInt(core::string("Screenmanager Is Fullscreen mode"), -7), row.expected.fullscreen ? 1 : 0);
        EXPECT_EQ(PlayerPrefs::GetInt(core::string("QueltSelectMonitor"), -7), row.expected.monitor);
    }
    // Keeps the last row's window from reaching tests that run later in the same process.
    PlayerPrefs::DeleteAll();
}
