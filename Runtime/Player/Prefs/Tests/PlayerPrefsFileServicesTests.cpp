/*
 * Checks that global preferences are read and written in the player preferences format once those
 * file services are installed. The fixture points the application services at a temporary
 * configuration folder, and each test places a global.prefs there, calls the global getters and
 * setters, then compares the raw file.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Application/GlobalPreferences.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefsFileServices.h"
#include "Runtime/Player/Prefs/Tests/PlayerPrefsTestFolder.h"

namespace
{
// Held at namespace scope because the services take the address of a free function, which cannot
// reach the fixture's folder.
std::string s_PlayerPrefsServicesConfigFolder;
core::string PlayerPrefsServicesTestConfigFolder() { return core::string(s_PlayerPrefsServicesConfigFolder.c_str()); }

// "global.prefs" in a fresh configuration folder, read and written through this file format.
class PlayerPrefsFileServicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = &GetApplicationServices();
        s_PlayerPrefsServicesConfigFolder = m_Folder.Path();
        m_Services.m_GetUserConfigFolder = &PlayerPrefsServicesTestConfigFolder;
        SetApplicationServices(&m_Services);
        SetPreferencesFileServices(&GetPlayerPrefsFileServices());
    }
    // m_Services ends with the fixture, so the services found in SetUp are put back first.
    void TearDown() override { SetApplicationServices(m_Previous); }

    PlayerPrefsTestFolder m_Folder;
    ApplicationServices m_Services;
    const ApplicationServices* m_Previous = nullptr;
};

TEST_F(PlayerPrefsFileServicesTest, GlobalPreferencesUseThePreferencesFileFormat)
{
    m_Folder.Write("global.prefs", "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n"
        "\t<pref name=\"count\" type=\"int\">3</pref>\n"
        "\t<pref name=\"zone\" type=\"string\">eWVz</pref>\n"
        "</quelt_prefs>");
    EXPECT_EQ(GetGlobalPreference("zone"), "yes");
    EXPECT_TRUE(GetGlobalBoolPreference("zone", false));
    // Another kind under the key reads as absent.
    EXPECT_EQ(GetGlobalPreference("count"), "");

    EXPECT_TRUE(SetGlobalPreference("a<b", "v"));
    // The new key sorts before the two old ones, and the int entry survives the rewrite although
    // the string getter answers nothing for it.
    EXPECT_EQ(m_Folder.Read("global.prefs"), "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n"
        "\t<pref name=\"a&lt;b\" type=\"string\">dg==</pref>\n"
        "\t<pref name=\"count\" type=\"int\">3</pref>\n"
        "\t<pref name=\"zone\" type=\"string\">eWVz</pref>\n"
        "</quelt_prefs>");
    EXPECT_EQ(GetGlobalPreference("a<b"), "v");
    EXPECT_EQ(m_Folder.Listing(), "global.prefs;");
}

TEST_F(PlayerPrefsFileServicesTest, AnUnreadableGlobalFileIsNotOverwritten)
{
    // A start tag that never closes does not parse. The setter must then refuse, since writing
    // would replace contents it could not read.
    m_Folder.Write("global.prefs", "<quelt_prefs");
    LogCapture log;
    EXPECT_EQ(GetGlobalPreference("zone"), "");
    EXPECT_FALSE(SetGlobalBoolPreference("zone", true));
    EXPECT_EQ(m_Folder.Read("global.prefs"), "<quelt_prefs");
    EXPECT_TRUE(log.Contains("is not a preferences file ("));
}
} // namespace
