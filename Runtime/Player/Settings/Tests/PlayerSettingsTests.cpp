/*
 * Exercises the player settings object: its defaults, the mending of stored values, setters,
 * aspect-ratio choice, what it applies after loading, its command-line options and the hooks that
 * let other layers read it. Tests fill fields directly, call one operation, then compare the
 * fields, the captured log, the log's stack-trace table or the cursor calls recorded by a fake.
 * Table-driven tests make a fresh object per row where a leftover could blur the result, and share
 * one where changes should add up. Tests also change process-wide state such as the command line
 * and manager slot 0, so they rely on the fixture's TearDown to restore it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/EditorExtension.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Settings/DefaultCursorServices.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/PlayerSettingsCommandLine.h"
#include "Runtime/Player/Settings/PlayerSettingsServices.h"
#include "Runtime/Player/Settings/Tests/PlayerSettingsTestSupport.h"

namespace
{
// Copies the modes into a standard vector so that a test compares the whole list at once, length
// included, and a failure prints its entries.
std::vector<int32_t> PlayerSettingsStackTraceTypesOf(const PlayerSettings& settings)
{
    return std::vector<int32_t>(settings.m_StackTraceTypes.begin(), settings.m_StackTraceTypes.end());
}

// Replaces the list as well as its length, so a test can store fewer or more modes than there are
// log types. It writes the field directly: nothing is padded, cut or passed on to the log until
// the code under test runs.
void PlayerSettingsSetStackTraceTypes(PlayerSettings& settings, const std::vector<int32_t>& modes)
{
    settings.m_StackTraceTypes.clear();
    for (int32_t mode : modes)
        settings.m_StackTraceTypes.push_back(mode);
}

// Reads the log's own process-wide table, not the settings, with the log type as index. Comparing
// it with a stored list shows whether the modes really reached the log.
std::vector<int32_t> PlayerSettingsLogStackTraceModes()
{
    std::vector<int32_t> modes;
    for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
        modes.push_back(GetStackTraceLogType(logType));
    return modes;
}

// Keeps the order in which the messages were logged, so a test that expects two messages also pins
// which comes first. The severity is dropped here and is checked on the entries themselves.
std::vector<std::string> PlayerSettingsMessagesOf(const LogCapture& capture)
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : capture.Entries())
        messages.push_back(entry.message);
    return messages;
}

// The calls the default-cursor fake saw.
struct PlayerSettingsCursorCall
{
    // Null stands for the system cursor. The pointer is only compared, never owned or followed.
    Object* texture;
    // Held by value because the fake is handed a reference that need not outlive the call.
    Vector2f hotSpot;
};
// The cursor services are plain function pointers with no context argument, so the fakes can reach
// their state only through globals. The cursor fixture's SetUp resets both, which keeps calls from
// one test out of the next.
std::vector<PlayerSettingsCursorCall> g_PlayerSettingsCursorCalls;
bool g_PlayerSettingsHasDevice = false;

bool PlayerSettingsFakeHasDevice() { return g_PlayerSettingsHasDevice; }
void PlayerSettingsFakeSetCursor(Object* texture, const Vector2f& hotSpot)
{
    g_PlayerSettingsCursorCalls.push_back({texture, hotSpot});
}

// An object of the catalogue's texture class, which nothing in this layer builds.
class PlayerSettingsTestTexture : public EditorExtension
{
public:
    PlayerSettingsTestTexture(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Answers with the catalogue's own record, so a check of the object's class sees the texture
    // class rather than this test type.
    const TypeRecord* GetTypeRecord() const override { return GetClassCatalogueRecord(28); }
};

// Has the shape of an object factory, so it can be put into a type record. When the allocation
// fails it returns null instead of constructing in a null block.
Object* PlayerSettingsCreateTestTexture(MemLabelIdentifier label, ObjectCreationMode mode)
{
    void* block = AllocateMemory(sizeof(PlayerSettingsTestTexture), 16, label, kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) PlayerSettingsTestTexture(label, mode) : nullptr;
}

// While it lives, creating the texture class makes a PlayerSettingsTestTexture.
class PlayerSettingsTextureStandIn
{
public:
    // The members are initialised in the order they are declared, so m_Record is set before the
    // factory and size are read through it. Declaring m_Record after them would read through an
    // unset pointer.
    PlayerSettingsTextureStandIn()
        : m_Record(GetClassCatalogueRecord(28)), m_Factory(m_Record->factory), m_Size(m_Record->size)
    {
        m_Record->factory = &PlayerSettingsCreateTestTexture;
        // The size is swapped together with the factory so that the record keeps describing the
        // object its factory makes.
        m_Record->size = static_cast<int32_t>(sizeof(PlayerSettingsTestTexture));
    }
    // The record belongs to the shared class catalogue, so both values must go back or later tests
    // would still create the test texture.
    ~PlayerSettingsTextureStandIn()
    {
        m_Record->factory = m_Factory;
        m_Record->size = m_Size;
    }
    // A copy would restore the record when it was destroyed, ending the swap while the first
    // object still relied on it.
    PlayerSettingsTextureStandIn(const PlayerSettingsTextureStandIn&) = delete;
    PlayerSettingsTextureStandIn& operator=(const PlayerSettingsTextureStandIn&) = delete;

private:
    TypeRecord* m_Record;
    ObjectFactory m_Factory;
    int32_t m_Size;
};

// Installs the fake cursor services for the test.
class PlayerSettingsCursorTest : public PlayerSettingsTest
{
protected:
    // The base SetUp runs first because it registers the classes and saves the process state. The
    // device is reported as present by default; a test that needs none clears the flag itself.
    void SetUp() override
    {
        PlayerSettingsTest::SetUp();
        g_PlayerSettingsCursorCalls.clear();
        g_PlayerSettingsHasDevice = true;
        m_Services.m_HasGfxDevice = &PlayerSettingsFakeHasDevice;
        m_Services.m_SetDefaultCursor = &PlayerSettingsFakeSetCursor;
        // The services are installed by address, so a test can change m_Services afterwards and
        // the change takes effect at once.
        SetDefaultCursorServices(&m_Services);
    }
    void TearDown() override
    {
        // Uninstalled before the fixture is destroyed, since the installed pointer leads into this
        // object. It also happens before the base destroys the settings objects, so no fake is in
        // place by then.
        SetDefaultCursorServices(nullptr);
        PlayerSettingsTest::TearDown();
    }

    // Must stay alive and in place for as long as it is installed.
    DefaultCursorServices m_Services;
};
}

// Reset and consistency -------------------------------------------------------------------------

TEST_F(PlayerSettingsTest, ResetGivesTheStoredDefaultsAndKeepsTheProjectsIdentity)
{
    // Starts from the factory's zeroed object rather than Make, so the defaults checked below come
    // from the single Reset in this test.
    PlayerSettings* settings = MakeUnset();
    settings->m_CompanyName = "Company";
    settings->m_ProductName = "Product";
    settings->m_CloudProjectId = "cloud";
    settings->m_ProjectName = "project";
    settings->m_OrganizationId = "organization";
    settings->m_ProductGUID.data[2] = 77;
    // From here on the fields get values that Reset must discard: the cursor reference returns to
    // 0, the preloaded assets become empty, and the two gamuts 3 and 4 are replaced by the single
    // entry 0.
    settings->m_DefaultCursor.m_InstanceID = 12;
    settings->m_PreloadedAssets.push_back(ObjectReference{5});
    settings->m_ColorGamuts.push_back(3);
    settings->m_ColorGamuts.push_back(4);
    settings->Reset();

    // The names, the identifiers and the GUID belong to the project and must survive a Reset. The
    // checks after them cover what Reset sets or clears.
    EXPECT_EQ(std::string(settings->m_CompanyName.c_str()), "Company");
    EXPECT_EQ(std::string(settings->m_ProductName.c_str()), "Product");
    EXPECT_EQ(std::string(settings->m_CloudProjectId.c_str()), "cloud");
    EXPECT_EQ(std::string(settings->m_ProjectName.c_str()), "project");
    EXPECT_EQ(std::string(settings->m_OrganizationId.c_str()), "organization");
    EXPECT_EQ(settings->m_ProductGUID.data[2], 77u);

    EXPECT_EQ(settings->m_DefaultScreenWidth, 1024);
    EXPECT_EQ(settings->m_DefaultScreenHeight, 768);
    EXPECT_EQ(settings->m_DefaultScreenWidthWeb, 960);
    EXPECT_EQ(settings->m_DefaultScreenHeightWeb, 600);
    EXPECT_TRUE(settings->m_DefaultIsFullScreen);
    EXPECT_TRUE(settings->m_DefaultIsNativeResolution);
    EXPECT_EQ(std::string(settings->m_BundleVersion.c_str()), "1.0");
    EXPECT_EQ(std::string(settings->m_MacAppStoreCategory.c_str()), "public.app-category.games");
    EXPECT_EQ(settings->m_DefaultScreenOrientation, kOrientationAutoRotation);
    EXPECT_EQ(settings->m_TargetDevice, 2);
    EXPECT_EQ(settings->m_AccelerometerFrequency, 60);
    EXPECT_EQ(settings->m_DefaultCursor.m_InstanceID, 0);
    EXPECT_EQ(settings->m_IosShowActivityIndicatorOnLoading, -1);
    EXPECT_EQ(settings->m_AndroidShowActivityIndicatorOnLoading, -1);
    EXPECT_EQ(settings->m_TizenShowActivityIndicatorOnLoading, -1);
    EXPECT_EQ(settings->m_DisplayResolutionDialog, 1);
    for (int32_t orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(settings->GetAutorotationAllowed(orientation)) << orientation;
    EXPECT_TRUE(settings->m_MTRendering);
    EXPECT_FALSE(settings->m_MobileMTRenderingBaked);
    EXPECT_TRUE(settings->m_SubmitAnalytics);
    EXPECT_TRUE(settings->m_UsePlayerLog);
    EXPECT_TRUE(settings->m_VisibleInBackground);
    EXPECT_TRUE(settings->m_AllowFullscreenSwitch);
    EXPECT_FALSE(settings->m_RunInBackground);
    EXPECT_FALSE(settings->m_GraphicsJobs);
    EXPECT_EQ(settings->m_GraphicsJobMode, 0);
    EXPECT_EQ(settings->m_MacFullscreenMode, 2);
    EXPECT_EQ(settings->m_D3D9FullscreenMode, 1);
    EXPECT_EQ(settings->m_D3D11FullscreenMode, 1);
    EXPECT_TRUE(settings->m_N3dsEnableSharedListOpt);
    EXPECT_EQ(settings->m_XboxOneLoggingLevel, 1);
    EXPECT_TRUE(settings->m_Psp2AcquireBGM);
    EXPECT_EQ(settings->m_WiiUGamePadMSAA, 1);
    EXPECT_TRUE(settings->m_WiiUAllowScreenCapture);
    EXPECT_TRUE(settings->m_SupportedAspectRatios.m_4x3);
    EXPECT_TRUE(settings->m_SupportedAspectRatios.m_Others);
    EXPECT_TRUE(settings->m_PreloadedAssets.empty());
    EXPECT_TRUE(settings->m_HolographicPauseOnTrackingLoss);
    ASSERT_EQ(settings->m_ColorGamuts.size(), 1u);
    EXPECT_EQ(settings->m_ColorGamuts[0], 0);
    EXPECT_EQ(settings->m_AndroidSupportedAspectRatio, 1);
    EXPECT_EQ(settings->m_AndroidMaxAspectRatio, 2.1f);
    EXPECT_EQ(settings->m_VRSettings.m_HoloLens.m_DepthFormat, 1);
    EXPECT_EQ(settings->m_VRSettings.m_Cardboard.m_DepthFormat, 0);
    // The parentheses around the expected vector are needed: the preprocessor does not treat
    // braces as grouping, so the commas in the list would otherwise split the macro's arguments.
    EXPECT_EQ(PlayerSettingsStackTraceTypesOf(*settings), (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(settings->GetSplashScreenSettings().GetShowSplashScreen());
    EXPECT_EQ(settings->GetColorSpace(), 0);
    EXPECT_TRUE(settings->GetAbsoluteURL().empty());
}

// Reset brings the list to exactly six entries. It keeps the stored ones, fills the missing ones
// with 1 and drops the surplus: {2, 0, 2} becomes {2, 0, 2, 1, 1, 1}, and eight zeros become six.
// An explicit 0 counts as stored and is not replaced by the default.
TEST_F(PlayerSettingsTest, ResetKeepsTheStoredStackTraceModesOfSixLogTypes)
{
    struct Row
    {
        const char* what;
        std::vector<int32_t> stored;
        std::vector<int32_t> reset;
    };
    const Row rows[] = {
        {"none stored", {}, {1, 1, 1, 1, 1, 1}},
        {"three stored", {2, 0, 2}, {2, 0, 2, 1, 1, 1}},
        {"six stored", {0, 2, 0, 2, 0, 2}, {0, 2, 0, 2, 0, 2}},
        {"eight zeros", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerSettings* settings = MakeUnset();
        PlayerSettingsSetStackTraceTypes(*settings, row.stored);
        settings->Reset();
        EXPECT_EQ(PlayerSettingsStackTraceTypesOf(*settings), row.reset);
    }
}

// CheckConsistency clamps the colour space to 0..1 (7 becomes 1, -3 becomes 0), limits the
// threshold to 100 and brings the stack-trace list to six entries, padding with 1. Values already
// in range stay as they are, including a threshold of 0. The mending must not log anything.
TEST_F(PlayerSettingsTest, TheConsistencyCheckMendsStoredValuesSilently)
{
    struct Row
    {
        const char* what;
        int32_t colorSpace;
        uint32_t threshold;
        std::vector<int32_t> stackTraces;
        int32_t mendedColorSpace;
        uint32_t mendedThreshold;
        std::vector<int32_t> mendedStackTraces;
    };
    // The largest threshold guards the unsigned comparison: read as a signed number, 0xFFFFFFFF
    // would be -1 and slip under the limit of 100.
    const Row rows[] = {
        {"values in range", 1, 100, {0, 1, 2, 0, 1, 2}, 1, 100, {0, 1, 2, 0, 1, 2}},
        {"gamma, no threshold", 0, 0, {2, 2, 2, 2, 2, 2}, 0, 0, {2, 2, 2, 2, 2, 2}},
        {"colour space above one", 7, 5, {1, 1, 1, 1, 1, 1}, 1, 5, {1, 1, 1, 1, 1, 1}},
        {"colour space below zero", -3, 5, {1, 1, 1, 1, 1, 1}, 0, 5, {1, 1, 1, 1, 1, 1}},
        {"threshold above a hundred", 0, 250, {1, 1, 1, 1, 1, 1}, 0, 100, {1, 1, 1, 1, 1, 1}},
        {"largest threshold", 0, 0xFFFFFFFFu, {1, 1, 1, 1, 1, 1}, 0, 100, {1, 1, 1, 1, 1, 1}},
        {"three stack-trace modes", 0, 0, {0, 2, 0}, 0, 0, {0, 2, 0, 1, 1, 1}},
        {"no stack-trace modes", 0, 0, {}, 0, 0, {1, 1, 1, 1, 1, 1}},
        {"eight stack-trace modes", 0, 0, {2, 2, 2, 2, 2, 2, 0, 0}, 0, 0, {2, 2, 2, 2, 2, 2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerSettings* settings = Make();
        settings->m_ActiveColorSpace = row.colorSpace;
        settings->m_XboxOnePresentImmediateThreshold = row.threshold;
        PlayerSettingsSetStackTraceTypes(*settings, row.stackTraces);
        // Created after the object is prepared, so that the entries checked at the end of the row
        // come from CheckConsistency alone.
        LogCapture capture;
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetColorSpace(), row.mendedColorSpace);
        EXPECT_EQ(settings->m_XboxOnePresentImmediateThreshold, row.mendedThreshold);
        EXPECT_EQ(PlayerSettingsStackTraceTypesOf(*settings), row.mendedStackTraces);
        EXPECT_TRUE(capture.Entries().empty());
    }
}

// Setters ----------------------------------------------------------------------------------------

TEST_F(PlayerSettingsTest, AutorotationFlagsAreSetByIndexAndPortraitComesBackWhenAllAreOff)
{
    struct Row
    {
        const char* what;
        bool initial[4];
        int32_t defaultOrientation;
        int32_t orientation;
        bool allowed;
        bool expected[4];
        std::vector<std::string> messages;
    };
    const std::string kOutOfRange = "orientation out of range, ignoring";
    const std::string kAllDisabled = "all orientations are disabled for auto-rotation. Enabling Portrait";
    // Two checks run in sequence. A bad index is reported and changes no flag, but the second
    // check still follows: if the default orientation is auto-rotation (4) and all four flags are
    // off, portrait is switched on and reported. So index 7 with all flags off gives both
    // messages, in that order, and ends with portrait on. Under a fixed orientation such as 1, all
    // flags may stay off.
    const Row rows[] = {
        {"one flag off", {true, true, true, true}, 4, 2, false, {true, true, false, true}, {}},
        {"one flag on", {false, false, false, false}, 0, 3, true, {false, false, false, true}, {}},
        {"the last flag off under auto-rotation", {false, false, true, false}, 4, 2, false,
            {true, false, false, false}, {kAllDisabled}},
        {"the last flag off under a fixed orientation", {false, false, true, false}, 1, 2, false,
            {false, false, false, false}, {}},
        {"portrait off, the last one", {true, false, false, false}, 4, 0, false, {true, false, false, false},
            {kAllDisabled}},
        {"an index past the end changes nothing", {true, true, true, true}, 4, 7, false, {true, true, true, true},
            {kOutOfRange}},
        {"a negative index changes nothing", {true, false, true, false}, 4, -1, true, {true, false, true, false},
            {kOutOfRange}},
        {"an index past the end still re-enables portrait", {false, false, false, false}, 4, 7, true,
            {true, false, false, false}, {kOutOfRange, kAllDisabled}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerSettings* settings = Make();
        // Writes the flags directly, because the setter would bring portrait back as soon as the
        // last flag went off under the default auto-rotation, and the all-off rows could not be
        // prepared.
        for (int32_t i = 0; i < 4; ++i)
            settings->m_AllowedAutorotate[i] = row.initial[i];
        settings->m_DefaultScreenOrientation = row.defaultOrientation;
        LogCapture capture;
        settings->SetAutorotationAllowed(row.orientation, row.allowed);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(settings->m_AllowedAutorotate[i], row.expected[i]) << i;
        EXPECT_EQ(PlayerSettingsMessagesOf(capture), row.messages);
        // The mode is a set of flags, so only the error bit is compared and others may be set as
        // well.
        for (const CapturedLogEntry& entry : capture.Entries())
            EXPECT_EQ(entry.mode & kLogModeError, static_cast<uint32_t>(kLogModeError));
    }
}

// The getter answers false both for a disabled orientation and for an index outside 0..3. Only the
// log tells them apart: index 1 is false without a message, while 4 and -1 are false with one.
TEST_F(PlayerSettingsTest, AnAutorotationIndexOutsideTheFourOrientationsReadsAsFalse)
{
    struct Row
    {
        int32_t orientation;
        bool expected;
        bool reported;
    };
    const Row rows[] = {{0, true, false}, {1, false, false}, {3, true, false}, {4, false, true}, {-1, false, true}};
    PlayerSettings* settings = Make();
    // One flag is turned off so that the rows hold a valid index that reads false beside valid
    // ones that read true.
    settings->m_AllowedAutorotate[kOrientationPortraitUpsideDown] = false;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.orientation);
        LogCapture capture;
        EXPECT_EQ(settings->GetAutorotationAllowed(row.orientation), row.expected);
        EXPECT_EQ(PlayerSettingsMessagesOf(capture),
            row.reported ? std::vector<std::string>{"orientation out of range"} : std::vector<std::string>{});
    }
}

// Only mode 0 is translated: it is stored as 1 with a warning. The setter does no range check, so
// 5 and -4 are stored unchanged and without a message.
TEST_F(PlayerSettingsTest, TheDeprecatedCaptureDisplayModeIsWarnedAboutAndStoredAsTheFullScreenWindow)
{
    struct Row
    {
        int32_t mode;
        int32_t stored;
        bool warned;
    };
    const Row rows[] = {{0, 1, true}, {1, 1, false}, {2, 2, false}, {5, 5, false}, {-4, -4, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        PlayerSettings* settings = Make();
        LogCapture capture;
        settings->SetMacFullscreenMode(row.mode);
        EXPECT_EQ(settings->m_MacFullscreenMode, row.stored);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (!row.warned)
        {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        // A fatal assertion, because the lines below index the first entry and must not run on an
        // empty list.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. "
                                      "Will use MacFullscreenMode.FullscreenWindow instead.");
        EXPECT_EQ(entries[0].mode & kLogModeWarning, static_cast<uint32_t>(kLogModeWarning));
    }
}

// The setter has two effects, checked separately: the log's table changes at once, and the
// settings keep the mode in their own list.
TEST_F(PlayerSettingsTest, AStackTraceTypeSetAtRunTimeReachesTheLogAndIsStored)
{
    struct Row
    {
        int32_t logType;
        int32_t mode;
    };
    const Row rows[] = {{0, 2}, {3, 0}, {5, 2}, {4, 1}};
    // The rows share this object on purpose, so their changes add up. From six ones, setting type
    // 0 to 2, 3 to 0, 5 to 2 and 4 to 1 leaves {2, 1, 1, 0, 1, 2}, which also shows that types 1
    // and 2 were not touched.
    PlayerSettings* settings = Make();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.logType);
        settings->SetStackTraceType(row.logType, row.mode);
        EXPECT_EQ(GetStackTraceLogType(row.logType), row.mode);
        EXPECT_EQ(settings->GetStackTraceType(row.logType), row.mode);
    }
    EXPECT_EQ(PlayerSettingsStackTraceTypesOf(*settings), (std::vector<int32_t>{2, 1, 1, 0, 1, 2}));
}

// Analytics submission is on by default, so it is set to false first and then back to true;
// setting it only to true would prove nothing.
TEST_F(PlayerSettingsTest, ThePlainSettersStoreTheirValues)
{
    PlayerSettings* settings = Make();
    settings->SetColorSpace(1);
    settings->SetMTRendering(false);
    settings->SetWiiUTVResolution(3);
    settings->SetSubmitAnalytics(false);
    EXPECT_EQ(settings->GetColorSpace(), 1);
    EXPECT_FALSE(settings->GetMTRendering());
    EXPECT_EQ(settings->m_WiiUTVResolution, 3);
    EXPECT_FALSE(settings->GetSubmitAnalytics());
    settings->SetSubmitAnalytics(true);
    EXPECT_TRUE(settings->GetSubmitAnalytics());
}

// Aspect ratios ----------------------------------------------------------------------------------

TEST_F(PlayerSettingsTest, AResolutionIsOfferedWhenTheFirstMatchingAspectClassIsEnabled)
{
    struct Row
    {
        const char* what;
        int32_t width;
        int32_t height;
        AspectRatios flags;
        bool expected;
    };
    // The flags stand in the order 4:3, 5:4, 16:10, 16:9, others. The empty braces rely on the
    // member defaults being on, as the rows that expect true with this value show.
    const AspectRatios all{};
    const AspectRatios no5x4{true, false, true, true, true};
    const AspectRatios othersOnly{false, false, false, false, true};
    const AspectRatios none{false, false, false, false, false};
    const AspectRatios no16x9{true, true, true, false, true};
    // The first class that matches decides alone. 1280x1024 is 1.25, so with 5:4 off it is refused
    // even though "others" is on. "Others" counts only when no class matches, as for 1000x100, and
    // a zero width or height is treated the same way. The last two rows enclose the tolerance:
    // 1.379 is about 0.046 from 4:3 and is accepted, 1.384 is about 0.051 away and is refused.
    const Row rows[] = {
        {"5:4 disabled", 1280, 1024, no5x4, false},
        {"5:4 enabled", 1280, 1024, all, true},
        {"4:3", 1024, 768, othersOnly, false},
        {"16:9 with its flag", 1920, 1080, all, true},
        {"16:9 without its flag", 1920, 1080, no16x9, false},
        {"16:10", 1680, 1050, no16x9, true},
        {"no class matches, others on", 1000, 100, othersOnly, true},
        {"no class matches, others off", 1000, 100, none, false},
        {"zero width, others on", 0, 768, othersOnly, true},
        {"zero height, others off", 1024, 0, none, false},
        {"just inside the tolerance of 4:3", 1379, 1000, AspectRatios{true, false, false, false, false}, true},
        {"just outside the tolerance of 4:3", 1384, 1000, AspectRatios{true, false, false, false, false}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerSettings* settings = Make();
        settings->m_SupportedAspectRatios = row.flags;
        EXPECT_EQ(settings->IsAspectRatioSupported(row.width, row.height), row.expected);
    }
}

// Applying the loaded state ----------------------------------------------------------------------

TEST_F(PlayerSettingsTest, TheLoadedStackTraceModesReachEveryLogTypeUnlessTheCommandLineNamesOne)
{
    struct Row
    {
        const char* what;
        std::vector<const char*> arguments;
        std::vector<int32_t> stored;
        std::vector<int32_t> applied;
    };
    // A valid option value overrides the stored modes for all log types: "Full" gives six times 2,
    // "None" six times 0. The value is compared with its case, so "full" names no mode, and then
    // the stored modes apply just as they do when the value is missing.
    const Row rows[] = {
        {"no option, six stored", {"player"}, {0, 2, 0, 2, 0, 2}, {0, 2, 0, 2, 0, 2}},
        {"no option, three stored", {"player"}, {0, 2, 0}, {0, 2, 0, 1, 1, 1}},
        {"the option wins", {"player", "-stackTraceLogType", "Full"}, {0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2}},
        {"the option names None", {"player", "-stackTraceLogType", "None"}, {2, 1, 2, 1, 2, 1}, {0, 0, 0, 0, 0, 0}},
        {"another case names no mode", {"player", "-stackTraceLogType", "full"}, {0, 1, 0, 1, 0, 1},
            {0, 1, 0, 1, 0, 1}},
        {"the option without a value", {"player", "-stackTraceLogType"}, {2, 2, 0, 0, 1, 1}, {2, 2, 0, 0, 1, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        UseCommandLine(row.arguments);
        // Puts the log's table into the same state before each row, so modes left by the previous
        // row cannot pass for this row's result.
        SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        PlayerSettings* settings = Make();
        PlayerSettingsSetStackTraceTypes(*settings, row.stored);
        settings->ApplyLoadedState(0);
        EXPECT_EQ(PlayerSettingsLogStackTraceModes(), row.applied);
    }
}

// Of the load modes tried here, only 1 and 2 apply the cursor, and only while a graphics device
// exists. The settings name no cursor texture, so the call carries null, yet the hot spot is still
// passed on.
TEST_F(PlayerSettingsCursorTest, TheDefaultCursorIsAppliedAfterLoadingWhenAGraphicsDeviceExists)
{
    struct Row
    {
        const char* what;
        int32_t mode;
        bool hasDevice;
        bool applied;
    };
    const Row rows[] = {
        {"mode 0", 0, true, false},
        {"mode 1", 1, true, true},
        {"mode 2", 2, true, true},
        {"mode 3", 3, true, false},
        {"mode 1 without a device", 1, false, false},
        {"mode 2 without a device", 2, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        g_PlayerSettingsCursorCalls.clear();
        g_PlayerSettingsHasDevice = row.hasDevice;
        PlayerSettings* settings = Make();
        settings->m_CursorHotspot = Vector2f(3.0f, 4.5f);
        settings->ApplyLoadedState(row.mode);
        if (!row.applied)
        {
            EXPECT_TRUE(g_PlayerSettingsCursorCalls.empty());
            continue;
        }
        ASSERT_EQ(g_PlayerSettingsCursorCalls.size(), 1u);
        EXPECT_EQ(g_PlayerSettingsCursorCalls[0].texture, nullptr);
        EXPECT_EQ(g_PlayerSettingsCursorCalls[0].hotSpot.x, 3.0f);
        EXPECT_EQ(g_PlayerSettingsCursorCalls[0].hotSpot.y, 4.5f);
    }
}

// A reference to a live object of another class and an ID that should belong to no object are
// handled alike: the cursor is still set, with a null texture, rather than the call being skipped.
TEST_F(PlayerSettingsCursorTest, ACursorReferenceThatIsNoTextureGivesTheSystemCursor)
{
    PlayerSettings* settings = Make();
    PlayerSettings* notATexture = Make();
    settings->m_DefaultCursor.m_InstanceID = notATexture->GetInstanceID();
    settings->ApplyDefaultCursor();
    settings->m_DefaultCursor.m_InstanceID = 999999;
    settings->ApplyDefaultCursor();
    ASSERT_EQ(g_PlayerSettingsCursorCalls.size(), 2u);
    EXPECT_EQ(g_PlayerSettingsCursorCalls[0].texture, nullptr);
    EXPECT_EQ(g_PlayerSettingsCursorCalls[1].texture, nullptr);
}

TEST_F(PlayerSettingsCursorTest, ACursorReferenceToATextureHandsThatTexture)
{
    // Must come before the creation below, which goes through the replaced factory. As a local
    // declared first, it restores the record only after the texture has been destroyed.
    PlayerSettingsTextureStandIn standIn;
    Object* texture = CreateObjectOfType(GetClassCatalogueRecord(28));
    ASSERT_NE(texture, nullptr);
    PlayerSettings* settings = Make();
    settings->m_DefaultCursor.m_InstanceID = texture->GetInstanceID();
    settings->m_CursorHotspot = Vector2f(5.0f, 6.0f);
    settings->ApplyDefaultCursor();
    ASSERT_EQ(g_PlayerSettingsCursorCalls.size(), 1u);
    EXPECT_EQ(g_PlayerSettingsCursorCalls[0].texture, texture);
    EXPECT_EQ(g_PlayerSettingsCursorCalls[0].hotSpot.x, 5.0f);
    // The fixture destroys only the settings objects it made, so this one has to be destroyed
    // here.
    DestroyObjectInstance(texture);
}

TEST_F(PlayerSettingsCursorTest, WithoutCompleteServicesNoCursorIsApplied)
{
    PlayerSettings* settings = Make();
    // Changes the services that are already installed. The getter is then expected to return null,
    // so a set lacking one function counts as no services at all.
    m_Services.m_SetDefaultCursor = nullptr;
    settings->ApplyLoadedState(1);
    settings->ApplyDefaultCursor();
    EXPECT_EQ(GetDefaultCursorServices(), nullptr);
    // Makes the set complete again before uninstalling it, so the last call tests the case of no
    // installed services and not the incomplete set once more.
    m_Services.m_SetDefaultCursor = &PlayerSettingsFakeSetCursor;
    SetDefaultCursorServices(nullptr);
    settings->ApplyDefaultCursor();
    EXPECT_TRUE(g_PlayerSettingsCursorCalls.empty());
}

TEST_F(PlayerSettingsCursorTest, TheClassPostInitialisationAppliesTheCursorOfTheSettingsInSlotZero)
{
    // With no settings in the slot, post-initialisation must return without touching the cursor.
    SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
    PostInitializePlayerSettingsClass();
    EXPECT_TRUE(g_PlayerSettingsCursorCalls.empty());

    PlayerSettings* settings = Make();
    settings->m_CursorHotspot = Vector2f(1.0f, 2.0f);
    // TearDown puts the earlier manager back into the slot before it destroys these settings, so
    // the table is not left pointing at a destroyed object.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, settings));
    PostInitializePlayerSettingsClass();
    ASSERT_EQ(g_PlayerSettingsCursorCalls.size(), 1u);
    EXPECT_EQ(g_PlayerSettingsCursorCalls[0].hotSpot.y, 2.0f);

    // The registry's post-initialisation pass reaches it through the class's registration.
    ASSERT_NE(GetTypeRegistry(), nullptr);
    GetTypeRegistry()->CallPostInitializeClass();
    ASSERT_EQ(g_PlayerSettingsCursorCalls.size(), 2u);
    EXPECT_EQ(g_PlayerSettingsCursorCalls[1].hotSpot.x, 1.0f);
}

// Command line -----------------------------------------------------------------------------------

TEST_F(PlayerSettingsTest, TheForcedGraphicsJobsOptionOverwritesTheStoredSwitches)
{
    struct Row
    {
        const char* what;
        std::vector<const char*> arguments;
        bool storedJobs;
        int32_t storedMode;
        bool jobs;
        int32_t mode;
    };
    // The presence of the option turns graphics jobs on unless its value is "off". Only "native"
    // (0) and "legacy" (1) change the mode; "off", an unknown value or a missing one keeps the
    // stored mode. So "fast" turns false and 1 into true and 1. The option's name ignores case,
    // but its value does not: "Native" counts as unknown.
    const Row rows[] = {
        {"no option", {"player"}, false, 1, false, 1},
        {"native", {"player", "-force-gfx-jobs", "native"}, false, 1, true, 0},
        {"legacy", {"player", "-force-gfx-jobs", "legacy"}, false, 0, true, 1},
        {"off", {"player", "-force-gfx-jobs", "off"}, true, 1, false, 1},
        {"another value keeps the mode", {"player", "-force-gfx-jobs", "fast"}, false, 1, true, 1},
        {"values compare exactly", {"player", "-force-gfx-jobs", "Native"}, false, 1, true, 1},
        {"no value keeps the mode", {"player", "-force-gfx-jobs"}, false, 1, true, 1},
        {"the option's case does not matter", {"player", "-FORCE-GFX-JOBS", "off"}, true, 0, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        UseCommandLine(row.arguments);
        PlayerSettings* settings = Make();
        // The stored values mostly differ from the expected ones, for example mode 1 before
        // "native" and 0 before "legacy", so a row shows that the option overwrote them.
        settings->m_GraphicsJobs = row.storedJobs;
        settings->m_GraphicsJobMode = row.storedMode;
        ApplyForceGfxJobsOption(*settings);
        EXPECT_EQ(settings->m_GraphicsJobs, row.jobs);
        EXPECT_EQ(settings->m_GraphicsJobMode, row.mode);
    }
}

// Access and the lower layers' seams -------------------------------------------------------------

TEST_F(PlayerSettingsTest, TheSettingsOfSlotZeroAnswerTheColourSpaceAndTheApplicationTexts)
{
    InstallPlayerSettingsHooks();
    ApplicationServices services;
    // Filled in before the settings are in the slot. The functions look up the slot when they are
    // called, so the same table gives empty texts now and the real ones further down.
    FillPlayerSettingsApplicationServices(services);

    SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
    EXPECT_EQ(GetPlayerSettingsPtr(), nullptr);
    // -1 means that no colour space is known, which keeps it apart from the valid values 0 and 1.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_FALSE(DoPlayerSettingsExist());
    EXPECT_TRUE(services.m_GetCompanyName().empty());
    EXPECT_TRUE(services.m_GetBundleVersion().empty());

    PlayerSettings* settings = Make();
    settings->SetColorSpace(1);
    settings->m_CompanyName = "Maker";
    settings->m_ProductName = "Game";
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, settings));
    EXPECT_EQ(GetPlayerSettingsPtr(), settings);
    EXPECT_EQ(&GetPlayerSettings(), settings);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    EXPECT_TRUE(DoPlayerSettingsExist());
    EXPECT_EQ(std::string(services.m_GetCompanyName().c_str()), "Maker");
    EXPECT_EQ(std::string(services.m_GetProductName().c_str()), "Game");
    // Not set in this test: "1.0" is the default that Reset stored.
    EXPECT_EQ(std::string(services.m_GetBundleVersion().c_str()), "1.0");

    // The settings are still in the slot with colour space 1, so the -1 that follows comes from
    // the removed hook and not from missing settings.
    UninstallPlayerSettingsHooks();
    EXPECT_EQ(GetActiveColorSpace(), -1);
}
