// The platform queries: session ids and the local time offset, the graphics version without its
// driver text, every mask bit following its one capability in a fake seam, the headless defaults,
// and 64-bit preference values.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
// Sets TZ for one scope and restores it.
struct TimeZone
{
    explicit TimeZone(const char* zone)
    {
        const char* previous = std::getenv("TZ");
        // Keeps an unset TZ apart from one set to empty text, so the destructor knows whether to
        // restore or to unset. The text is copied before setenv runs, because setenv may change or
        // free what getenv pointed to.
        m_Had = previous != nullptr;
        if (m_Had)
            m_Previous = previous;
        setenv("TZ", zone, 1);
        // The C library keeps its own parsed copy of the zone; tzset makes it read TZ again. The
        // destructor needs the same call after restoring the variable.
        tzset();
    }
    ~TimeZone()
    {
        if (m_Had)
            setenv("TZ", m_Previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_Had = false;
    std::string m_Previous;
};
} // namespace

TEST(ConnectPlatformInfo, ASessionIdsHighHalfIsItsLowHalfWithoutTheTopBit)
{
    // The seeds cover zero, the lone top bit, all bits set and ordinary values.
    for (uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 123456789u})
    {
        const uint64_t id = ConnectPlatformInfo::SessionIdFromSeed(seed);
        // For example, a low half of 0x80000005 must come with a high half of 0x00000005.
        EXPECT_EQ(uint32_t(id >> 32), uint32_t(id) & 0x7FFFFFFFu) << seed;
        EXPECT_EQ(id, ConnectPlatformInfo::SessionIdFromSeed(seed)) << "the same seed, the same id";
    }
    EXPECT_NE(ConnectPlatformInfo::SessionIdFromSeed(1), ConnectPlatformInfo::SessionIdFromSeed(2));
    // This seed comes from the clock, so the id's value can't be predicted and only the relation
    // of its halves is checked.
    const uint64_t fresh = ConnectPlatformInfo::NewSessionId();
    EXPECT_EQ(uint32_t(fresh >> 32), uint32_t(fresh) & 0x7FFFFFFFu);
    // Fails for the 0 of an unreadable clock and also for a reading in seconds, which would be a
    // thousand times smaller. The machine's own clock must be set past this moment.
    EXPECT_GT(ConnectPlatformInfo::NowMs(), int64_t(1700000000000));
}

TEST(ConnectPlatformInfo, TheLocalTimeOffsetIsUtcMinusLocal)
{
    {
        // Each zone lives in its own block, so TZ is restored before the next one is set.
        TimeZone utc("UTC");
        EXPECT_EQ(ConnectPlatformInfo::LocalTimeOffsetMs(), 0);
    }
    {
        // POSIX zones name the offset west of UTC: "XXX-1" is one hour east.
        TimeZone east("XXX-1");
        // Local time is one hour ahead, so UTC minus local is -(60 * 60 * 1000). The zone text has
        // no daylight-saving rule, so the result doesn't depend on the time of year.
        EXPECT_EQ(ConnectPlatformInfo::LocalTimeOffsetMs(), -3600000);
    }
    {
        TimeZone west("XXX+5");
        // Five hours west: 5 * 3600000.
        EXPECT_EQ(ConnectPlatformInfo::LocalTimeOffsetMs(), 18000000);
    }
}

TEST(ConnectPlatformInfo, TheGraphicsVersionLosesItsDriverTextOnlyWhenFoundPastItsSecondCharacter)
{
    struct Row
    {
        const char* version;
        const char* driver;
        const char* expected;
    };
    // In the first row the driver text starts at index 18; it goes together with the space at 17,
    // and the closing bracket after it stays. A match at index 0 or 1 leaves the version whole, as
    // the "Vendor 1.2 OpenGL" and "xVendor 1.2" rows show, while "ab Vendor" matches at 3 and is
    // cut to "ab". An empty driver or one that isn't found changes nothing.
    const Row rows[] = {{"OpenGL 4.5 [4.5.0 Vendor 1.2]", "Vendor 1.2", "OpenGL 4.5 [4.5.0]"},
        {"OpenGL 4.5 [4.5.0 Vendor 1.2]", "", "OpenGL 4.5 [4.5.0 Vendor 1.2]"},
        {"OpenGL 4.5 [4.5.0 Vendor 1.2]", "Other", "OpenGL 4.5 [4.5.0 Vendor 1.2]"},
        {"Vendor 1.2 OpenGL", "Vendor 1.2", "Vendor 1.2 OpenGL"}, {"xVendor 1.2", "Vendor 1.2", "xVendor 1.2"},
        {"ab Vendor", "Vendor", "ab"}, {"v", "longer than v", "v"}};
    for (const Row& row : rows)
        EXPECT_EQ(ConnectPlatformInfo::GraphicsVersionWithoutDriver(core::string(row.version), core::string(row.driver)),
            row.expected)
            << row.version << " / " << row.driver;
}

TEST(ConnectPlatformInfo, EveryGraphicsFlagFollowsItsOneCapability)
{
    InstalledFake installed;
    // A reference into the installed fake, so each write below is seen by the next query without
    // installing again.
    ConnectGraphicsFacts& facts = installed.fake.m_Graphics;
    const uint32_t none = ConnectPlatformInfo::GetGraphicsFlags();
    EXPECT_EQ(none, 0x1u | 0x4000u) << "bits 0 and 14 are always set";
    struct Row
    {
        // A pointer to member lets one loop switch a different field for each row.
        bool ConnectGraphicsFacts::* capability;
        uint32_t bit;
    };
    // The bits run upward without 0x4000, which is already part of the constant bits in none.
    const Row rows[] = {{&ConnectGraphicsFacts::fullNonPowerOfTwo, 0x2u}, {&ConnectGraphicsFacts::computeShaders, 0x4u},
        {&ConnectGraphicsFacts::instancing, 0x8u}, {&ConnectGraphicsFacts::renderToCubemap, 0x10u},
        {&ConnectGraphicsFacts::deviceShadows, 0x20u}, {&ConnectGraphicsFacts::sparseTextures, 0x40u},
        {&ConnectGraphicsFacts::halfVertexFormat, 0x80u}, {&ConnectGraphicsFacts::vertexFormat4, 0x100u},
        {&ConnectGraphicsFacts::sRGBTextures, 0x200u}, {&ConnectGraphicsFacts::vendorHint, 0x400u},
        {&ConnectGraphicsFacts::defaultOnCapability, 0x800u}, {&ConnectGraphicsFacts::timerQueries, 0x1000u},
        {&ConnectGraphicsFacts::textures3D, 0x2000u}, {&ConnectGraphicsFacts::multiThreaded, 0x8000u},
        {&ConnectGraphicsFacts::textures2DArray, 0x10000u}, {&ConnectGraphicsFacts::cubemapArrays, 0x20000u},
        {&ConnectGraphicsFacts::imageEffects, 0x40000u}, {&ConnectGraphicsFacts::motionVectors, 0x80000u},
        {&ConnectGraphicsFacts::reversedDepth, 0x100000u}, {&ConnectGraphicsFacts::uvStartsAtTop, 0x200000u}};
    for (const Row& row : rows)
    {
        facts.*row.capability = true;
        // Comparing the whole mask, not just the row's bit, also catches a capability that raises
        // a second bit.
        EXPECT_EQ(ConnectPlatformInfo::GetGraphicsFlags(), none | row.bit) << std::hex << row.bit;
        // Cleared again so that the next row starts from none.
        facts.*row.capability = false;
    }
    // Raw shadow depth needs the device's shadows and a build with shadows too: without build
    // settings it stays clear.
    facts.rawShadowDepthSampling = true;
    facts.deviceShadows = true;
    // Only bit 22 is looked at, since deviceShadows raises 0x20 as well.
    EXPECT_EQ(ConnectPlatformInfo::GetGraphicsFlags() & 0x400000u, 0u);
}

TEST(ConnectPlatformInfo, EveryFormatMaskBitFollowsItsOneFormat)
{
    InstalledFake installed;
    EXPECT_EQ(ConnectPlatformInfo::GetTextureFormatMask(), 0x1u);
    // The last row is a format without a bit of its own: supporting it must leave the mask at 0x1.
    const std::vector<std::pair<int32_t, uint32_t>> textures = {{12, 0x2u}, {33, 0x4u}, {34, 0x8u}, {36, 0x10u}, {47, 0x20u},
        {57, 0x40u}, {20, 0x80u}, {17, 0x100u}, {18, 0x200u}, {4, 0x0u}};
    for (const auto& [format, bit] : textures)
    {
        // The fake supports one format at a time, so this assignment also withdraws the previous
        // row's format.
        installed.fake.m_TextureFormat = format;
        EXPECT_EQ(ConnectPlatformInfo::GetTextureFormatMask(), 0x1u | bit) << format;
    }
    const std::vector<std::pair<int32_t, uint32_t>> renderTextures = {{1, 0x2u}, {3, 0x4u}, {2, 0x8u}, {11, 0x10u}, {8, 0x20u},
        {14, 0x40u}, {13, 0x80u}, {0, 0x0u}};
    for (const auto& [format, bit] : renderTextures)
    {
        installed.fake.m_RenderTextureFormat = format;
        EXPECT_EQ(ConnectPlatformInfo::GetRenderTextureFormatMask(), 0x1u | bit) << format;
    }
    // No queried format matches -1, so the 0x100 in the next check can come only from
    // renderTextures3D.
    installed.fake.m_RenderTextureFormat = -1;
    installed.fake.m_Graphics.renderTextures3D = true;
    EXPECT_EQ(ConnectPlatformInfo::GetRenderTextureFormatMask(), 0x101u);

    // Bits 8 to 17 depend on the processor running the test, so the flags are compared through
    // masks and not as a whole.
    const uint32_t flags = ConnectPlatformInfo::GetPlatformFlags();
    EXPECT_EQ(flags & 0x800000C0u, 0x800000C0u) << "bits 6, 7 and 31";
    // 0xB covers bits 0, 1 and 3, the ones that need build settings. The check holds only in a
    // runner that has none loaded.
    EXPECT_EQ(flags & 0xBu, 0u) << "no build settings";
    EXPECT_EQ(flags & 0x3000000u, 0u);
    installed.fake.m_Graphics.depthTextures = true;
    EXPECT_EQ(ConnectPlatformInfo::GetPlatformFlags() & 0x3000000u, 0x1000000u);
    installed.fake.m_Graphics.shadowMapRenderTextures = true;
    // depthTextures is still on, so both bits are expected: 0x1000000 | 0x2000000.
    EXPECT_EQ(ConnectPlatformInfo::GetPlatformFlags() & 0x3000000u, 0x3000000u);
    EXPECT_EQ(ConnectPlatformInfo::GetSensorMask(), 0u);
    installed.fake.m_Audio = true;
    EXPECT_EQ(ConnectPlatformInfo::GetSensorMask(), 0x80u);
}

TEST(ConnectPlatformInfo, AHeadlessMachineAnswersNeutrallyAndTheFakeIsReadAtEachCall)
{
    // The checks down to the fake's installation need the default services, so no earlier test may
    // leave its own installed.
    EXPECT_EQ(ConnectPlatformInfo::GetProcessorCount(), 1);
    EXPECT_EQ(ConnectPlatformInfo::GetOperatingSystem(), "");
    EXPECT_EQ(ConnectPlatformInfo::GetGraphicsDeviceType(), 0);
    EXPECT_EQ(ConnectPlatformInfo::GetScreenDpi(), 0);
    EXPECT_EQ(ConnectPlatformInfo::GetScreenText(), "0 x 0");
    EXPECT_EQ(ConnectPlatformInfo::GetXRAspectRatio(), -1.0f);
    EXPECT_EQ(ConnectPlatformInfo::GetXRPlayAreaDimensions(), Vector3f(0.0f, 0.0f, 0.0f));
    dynamic_array<Vector3f> points;
    // One recognisable point goes in first, so a query that cleared the list would be noticed.
    points.push_back(Vector3f(9.0f, 9.0f, 9.0f));
    ConnectPlatformInfo::GetXRPlayAreaGeometry(points);
    EXPECT_EQ(points.size(), 1u) << "untouched without a device";
    // Platform and engine version are pinned as literals here; a change to either has to be
    // repeated in these lines.
    EXPECT_EQ(ConnectPlatformInfo::GetPlatformName(), "LinuxPlayer");
    EXPECT_EQ(ConnectPlatformInfo::GetRuntimePlatform(), 13);
    EXPECT_STREQ(ConnectPlatformInfo::GetEngineVersion(), "2017.2.0r3");
    EXPECT_EQ(ConnectPlatformInfo::GetBuildTags(), nullptr);
    // The values just below and just above the range 1 to 5, and a negative one.
    for (int32_t mode : {0, 6, -1})
        EXPECT_EQ(ConnectPlatformInfo::InstallModeText(mode), "");
    EXPECT_EQ(ConnectPlatformInfo::InstallModeText(2), "dev_release");

    InstalledFake installed;
    installed.fake.m_HasScreen = true;
    // Truncation gives 96 where rounding would give 97.
    installed.fake.m_Dpi = 96.9f;
    installed.fake.m_Graphics.deviceType = 17;
    installed.fake.m_Graphics.version = "OpenGL 4.5 (Core Profile) Mesa 22.3.6";
    installed.fake.m_Graphics.driver = "Mesa 22.3.6";
    installed.fake.m_HasXR = true;
    // Present but inactive: the name stays empty, while the field of view and aspect ratio below
    // are still answered.
    installed.fake.m_XR.active = false;
    installed.fake.m_XR.familyName = "headset";
    installed.fake.m_XR.fieldOfView = 90.0f;
    installed.fake.m_XR.aspectRatio = 1.5f;
    installed.fake.m_XR.playAreaGeometry.push_back(Vector3f(1.0f, 0.0f, 1.0f));
    installed.fake.m_XR.playAreaGeometry.push_back(Vector3f(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(ConnectPlatformInfo::GetScreenDpi(), 96);
    EXPECT_EQ(ConnectPlatformInfo::GetScreenText(), "0 x 0") << "whatever the screen";
    EXPECT_EQ(ConnectPlatformInfo::GetGraphicsDeviceType(), 17);
    EXPECT_EQ(ConnectPlatformInfo::GetGraphicsVersion(), "OpenGL 4.5 (Core Profile)");
    EXPECT_EQ(ConnectPlatformInfo::GetXRDeviceName(), "") << "an inactive device names nothing";
    EXPECT_EQ(ConnectPlatformInfo::GetXRFieldOfView(), 90.0f);
    EXPECT_EQ(ConnectPlatformInfo::GetXRAspectRatio(), 1.5f);
    ConnectPlatformInfo::GetXRPlayAreaGeometry(points);
    // The list already held one point, so 2 shows that the geometry replaces the contents;
    // appending would give 3.
    EXPECT_EQ(points.size(), 2u);
    installed.fake.m_XR.active = true;
    EXPECT_EQ(ConnectPlatformInfo::GetXRDeviceName(), "headset");
    installed.fake.m_HasDevice = false;
    // The fake still stores 17, so the 0 has to come from the false return of GetGraphicsFacts.
    EXPECT_EQ(ConnectPlatformInfo::GetGraphicsDeviceType(), 0);
}

TEST(ConnectPlatformInfo, SixtyFourBitPreferencesAreKeptAsDecimalText)
{
    if (PlayerPrefs::GetMap() == nullptr)
        GTEST_SKIP() << "the runner has no preferences map";
    const core::string key("quelt.test_uint64");
    // A value left by an interrupted run would otherwise hide the default checked next.
    PlayerPrefs::DeleteKey(key);
    // The largest 64-bit value comes back unchanged as the default of a missing key.
    EXPECT_EQ(ConnectPlatformInfo::GetPrefUInt64(key, 18446744073709551615u), 18446744073709551615u);
    // This value lies above the signed 64-bit maximum of 9223372036854775807, so a signed
    // conversion in either direction would show.
    ConnectPlatformInfo::SetPrefUInt64(key, 12345678901234567890u);
    EXPECT_EQ(PlayerPrefs::GetString(key), "12345678901234567890");
    EXPECT_EQ(ConnectPlatformInfo::GetPrefUInt64(key, 0), 12345678901234567890u);
    ConnectPlatformInfo::SetPrefString(key, core::string("not a number"));
    // The default stands in only for a missing key: text that is present but not numeric reads as
    // 0, not 7.
    EXPECT_EQ(ConnectPlatformInfo::GetPrefUInt64(key, 7), 0u);
    PlayerPrefs::DeleteKey(key);
}
