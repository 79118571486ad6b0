#include "Platform/Linux/Input/Tests/EventPumpTestFixture.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Input/InputBindings.h"
#include "Platform/Linux/ScreenSelector/ScreenSelectorHost.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"
#include "Tests/TestPaths.h"

namespace
{
std::string s_ScreenSelectorDataFolder;

core::string ScreenSelectorTestDataFolder()
{
    return core::string(s_ScreenSelectorDataFolder.c_str());
}

// A data folder of its own per test, a game named "Game" and fresh preferences.
class ScreenSelectorHostTest : public EventPumpTest
{
protected:
    void SetUp() override
    {
        EventPumpTest::SetUp();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/QueltScreenSelectorXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_ScreenSelectorDataFolder = pattern;
        m_Previous = &GetApplicationServices();
        m_Services = *m_Previous;
        m_Services.m_GetDataFolderPath = &ScreenSelectorTestDataFolder;
        SetApplicationServices(&m_Services);
        m_SavedPrefs = *PlayerPrefs::GetMap();
        *PlayerPrefs::GetMap() = PlayerPrefsMap();
        m_Settings->m_ProductName = "Game";
        m_Settings->m_DisplayResolutionDialog = 1;
        m_Settings->m_DefaultScreenWidth = 1000;
        m_Settings->m_DefaultScreenHeight = 700;
        m_Input->GetAxes().clear();
        InputAxis jump("Jump");
        jump.MakeButtonAxis(' ', 0);
        m_Input->GetAxes().push_back(jump);
    }
    void TearDown() override
    {
        ReleaseScreenSelectorState();
        *PlayerPrefs::GetMap() = m_SavedPrefs;
        SetApplicationServices(m_Previous);
        const std::string command = "rm -rf '" + s_ScreenSelectorDataFolder + "'";
        (void)!std::system(command.c_str());
        EventPumpTest::TearDown();
    }

    std::string LibraryPath() const { return s_ScreenSelectorDataFolder + "/Plugins/x86_64/VuzoviDezovoze.so"; }

    // Puts a built dialog library where the host looks for it.
    void InstallDialog(const std::string& builtName)
    {
        ASSERT_EQ(mkdir((s_ScreenSelectorDataFolder + "/Plugins").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((s_ScreenSelectorDataFolder + "/Plugins/x86_64").c_str(), 0755), 0);
        std::ifstream source(TestProgramPath(builtName), std::ios::binary);
        ASSERT_TRUE(source.good()) << TestProgramPath(builtName);
        std::ofstream copy(LibraryPath(), std::ios::binary);
        copy << source.rdbuf();
    }

    template<class T>
    T& DialogValue(const char* name)
    {
        void* library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr) << "the host keeps the library loaded";
        void* value = library != nullptr ? dlsym(library, name) : nullptr;
        EXPECT_NE(value, nullptr) << name;
        static T s_Missing{};
        return value != nullptr ? *static_cast<T*>(value) : s_Missing;
    }

    static int32_t Pref(const char* key) { return PlayerPrefs::GetInt(core::string(key), -12345); }

    ApplicationServices m_Services;
    const ApplicationServices* m_Previous = nullptr;
    PlayerPrefsMap m_SavedPrefs;
};
} // namespace

TEST_F(ScreenSelectorHostTest, TheDialogGetsTheCallbacksAndItsChoicesBecomePreferences)
{
    ASSERT_NO_FATAL_FAILURE(InstallDialog("libQueltScreenSelectorTestDialog.so"));
    ConsoleCapture console;
    EXPECT_TRUE(LoadVuzoviDezovoze());
    EXPECT_EQ(console.Text(), "") << "no error on the way";
    EXPECT_EQ(DialogValue<std::string>("g_DialogTitle"), "Game Configuration");
    EXPECT_EQ(DialogValue<std::string>("g_DialogIcon"), s_ScreenSelectorDataFolder + "/Resources/QueltPlayer.png");
    EXPECT_EQ(DialogValue<std::string>("g_DialogBanner"), s_ScreenSelectorDataFolder + "/VuzoviDezovoze.png");
    EXPECT_EQ(DialogValue<int32_t>("g_DialogResolutionCount"), 31) << "the sizes that fit 1920 x 1080";
    EXPECT_EQ(DialogValue<int32_t>("g_DialogLastWidth"), 1920);
    EXPECT_EQ(DialogValue<int32_t>("g_DialogStoredWidth"), 960) << "1000 x 700 snaps to 960 x 720, distance 60";
    EXPECT_EQ(DialogValue<int32_t>("g_DialogQualityCount"), 0) << "no quality settings loaded";
    EXPECT_EQ(DialogValue<std::string>("g_DialogFirstBinding"), "Jump=space");
    EXPECT_EQ(Pref("Screenmanager Resolution Width"), 1280);
    EXPECT_EQ(Pref("Screenmanager Resolution Height"), 720);
    EXPECT_EQ(Pref("Screenmanager Is Fullscreen mode"), 0) << "windowed";
    EXPECT_EQ(Pref("QueltGraphicsQuality"), 2);
    EXPECT_EQ(Pref("QueltSelectMonitor"), 0);
}

TEST_F(ScreenSelectorHostTest, WithoutTheLibraryTheSavedBindingsStillApply)
{
    PlayerPrefs::SetString(core::string("__Input Key PosJump"), core::string("return"));
    ConsoleCapture console;
    EXPECT_TRUE(LoadVuzoviDezovoze());
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, 13);
    EXPECT_EQ(console.Text().rfind("Error loading " + LibraryPath() + ": ", 0), 0u) << console.Text();
}

TEST_F(ScreenSelectorHostTest, AMissingCallbackSetUpIsReportedAndTheWindowIsNotOpened)
{
    ASSERT_NO_FATAL_FAILURE(InstallDialog("libQueltScreenSelectorWindowOnly.so"));
    ConsoleCapture console;
    EXPECT_TRUE(LoadVuzoviDezovoze());
    EXPECT_EQ(console.Text().rfind("Error looking up SetupQueltCallbacks: ", 0), 0u) << console.Text();
    EXPECT_EQ(DialogValue<int>("g_WindowOnlyCalls"), 0);
}

TEST_F(ScreenSelectorHostTest, OnlyOnRequestMeansTheOptionMustBeGiven)
{
    m_Settings->m_DisplayResolutionDialog = 2;
    PlayerPrefs::SetString(core::string("__Input Key PosJump"), core::string("return"));
    {
        ConsoleCapture console;
        EXPECT_TRUE(LoadVuzoviDezovoze());
        EXPECT_EQ(console.Text(), "") << "nothing is looked for";
        EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, ' ') << "no bindings applied";
    }
    ScopedTestCommandLine commandLine({"-show-screen-selector"});
    ConsoleCapture console;
    EXPECT_TRUE(LoadVuzoviDezovoze());
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, 13);
    EXPECT_NE(console.Text().find("Error loading "), std::string::npos);
}

TEST_F(ScreenSelectorHostTest, SettingTheQualityOrDisplayFreesTheNamesFetchedBefore)
{
    const ScreenSelectorCallbacks& callbacks = GetScreenSelectorCallbacks();
    ASSERT_TRUE(InitializeDisplays());
    const ScreenSelectorNames* displays = callbacks.getDisplayNames();
    ASSERT_EQ(displays->size(), 1u);
    callbacks.setSelectedDisplay(0);
    EXPECT_TRUE(displays->empty()) << "the dialog must fetch them again";
    EXPECT_EQ(callbacks.getSelectedDisplay(), 0);
    callbacks.setQualityLevel(3);
    EXPECT_TRUE(callbacks.getQualityLevelNames()->empty());
    EXPECT_EQ(callbacks.getQualityLevel(), 3);
    callbacks.setScreenSettings(1280, 720, false);
    EXPECT_EQ(Pref("Screenmanager Is Fullscreen mode"), 1);
    EXPECT_TRUE(callbacks.getDisplayResolutions(5)->empty()) << "outside the displays: nothing";
    ClearDisplays();
}
