/*
 * Checks how PlayerSettings is stored: the bytes it writes, the type tree it describes itself
 * with, and what it holds after reading current, older, swapped or cut-short records. Hand-written
 * expectations (a default byte record and tables of field names) stand against what the transfer
 * kinds produce from one settings object, so a change of field order, default or alignment shows
 * up as a mismatch. The two layout structs write records that PlayerSettings itself would not
 * write, which are then read type-checked through their own trees. Helpers feed several tests at
 * once: the default bytes and the filled-in values are shared, and the last test searches for a
 * byte pattern that follows from those values. The file tests take the same settings through a
 * SerializedFile instead of a bare byte buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/Tests/PlayerSettingsTestSupport.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Masked out of a node's meta flags before comparing, so the alignment tables say nothing about
// any other bit a node carries.
constexpr uint32_t kPlayerSettingsAlignedFlag = 0x4000;

// A stored reference with no path: the instance ID, then a zero path ID.
StoredBytes& PlayerSettingsReference(StoredBytes& bytes, int32_t instanceID)
{
    // The cast matters: a bare 0 would be an int, while the path ID is written as a 64-bit value.
    // Returning the stream lets a caller go on chaining.
    return bytes.I32(instanceID).Value(int64_t(0));
}

// The bytes of a record holding every default of the table, spelled field by field.
std::vector<uint8_t> PlayerSettingsDefaultBytes()
{
    // Written without calling any of the settings' own transfer code, so an error there cannot
    // repeat itself here. The order has to match the rows of the type tree table below, and each
    // Pad stands where that table marks a field as aligned. A new field or a changed default needs
    // an edit here as well.
    StoredBytes b(false);
    b.Value(uint32_t(0)).Value(uint32_t(0)).Value(uint32_t(0)).Value(uint32_t(0));  // productGUID
    b.U8(0).U8(0).Pad();
    b.I32(4).I32(2).U8(0).Pad();
    b.I32(60).Pad();
    b.Text("").Text("");
    PlayerSettingsReference(b, 0);
    b.Value(0.0f).Value(0.0f);
    // The splash screen.
    b.Value(35.0f / 255.0f).Value(31.0f / 255.0f).Value(32.0f / 255.0f).Value(1.0f);
    b.U8(1).U8(1).Pad();
    // Opacity, animation, logo style and draw mode. Only the draw mode, the last of the four, is
    // followed by alignment.
    b.Value(1.0f).I32(1).I32(1).I32(0).Pad();
    b.Value(1.0f).Value(1.0f).Value(1.0f).Value(1.0f);
    b.Value(0.0f).Value(0.0f).Value(1.0f).Value(1.0f);
    b.Value(0.0f).Value(0.0f).Value(1.0f).Value(1.0f);
    // An empty logo list is still stored, as a count of zero.
    b.I32(0).Pad();
    PlayerSettingsReference(b, 0);
    PlayerSettingsReference(b, 0);
    PlayerSettingsReference(b, 0);
    // Back in the player settings.
    PlayerSettingsReference(b, 0);
    b.I32(1024).I32(768).I32(960).I32(600).I32(0).I32(0);
    b.U8(1).Pad();
    // A list is its count followed by its elements: six log types, each with mode 1.
    b.I32(6).I32(1).I32(1).I32(1).I32(1).I32(1).I32(1).Pad();
    b.I32(-1).I32(-1).I32(-1).I32(0).I32(1);
    b.U8(1).U8(1).U8(1).U8(1).U8(1).U8(1).U8(1).U8(0);
    b.I32(0).Pad();
    // Fourteen one-byte flags in a row with a single alignment at the end, so two bytes of padding
    // follow them. Padding after each flag would shift everything behind it.
    b.U8(1).U8(1).U8(1).U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).U8(1).U8(0).U8(0).U8(0).U8(0).Pad();
    b.Text("public.app-category.games");
    b.U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).U8(1).Pad();
    // The second value is macFullscreenMode. Its default of 2 is what the full-screen mode test
    // relies on when it compares this record with one holding mode 1.
    b.I32(0).I32(2).I32(1).I32(1).Pad();
    b.Value(uint32_t(0)).U8(0).Pad();
    b.U8(0).Pad();
    b.U8(0).Pad();
    b.U8(0).U8(0).U8(1).U8(0).U8(0).Pad();
    b.I32(0).I32(0).I32(1).U8(0).Pad();
    b.Value(uint32_t(0)).I32(0).I32(0).U8(1).Pad();
    b.I32(0).I32(1).U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).Pad();
    b.I32(0);
    b.U8(1).U8(1).U8(1).U8(1).U8(1).Pad();
    b.Text("1.0");
    b.I32(0).Pad();
    b.I32(0).U8(1).U8(0).U8(0).Pad();
    // vrSettings: none, cardboard, daydream, hololens.
    b.Pad();
    b.I32(0).U8(0).Pad();
    b.I32(0).U8(0).U8(0).U8(0).Pad();
    b.I32(1).Pad();
    // This is the alignment of vrSettings as a whole. The hololens record just before it ended
    // with its own, so there is nothing left to fill here.
    b.Pad();
    b.U8(0).Pad();
    b.U8(0).Pad();
    // One colour gamut, 0, is present by default, so the list is not empty as the logos and
    // preloaded assets are.
    b.I32(1).I32(0).Pad();
    b.I32(0).I32(0).I32(1).Value(2.1f).Pad();
    b.Text("").Text("").Text("");
    // No alignment follows the last three flags, so the record ends on a byte that belongs to a
    // field. The truncation test needs this: dropping even one byte must lose data.
    b.U8(0).U8(0).U8(0);
    return b.Bytes();
}

// Gives many fields values other than their defaults, so that no field can hide behind its default.
void PlayerSettingsFillStored(PlayerSettings& settings)
{
    // Only the first and last of the four words are set, with different values, so a reversed word
    // order would change the bytes.
    settings.m_ProductGUID.data[0] = 0x11223344u;
    settings.m_ProductGUID.data[3] = 7u;
    settings.m_CompanyName = "Company of five";
    settings.m_ProductName = "P";
    // Each reference set in this function must also be cleared in the file test for the current
    // layout, which cannot carry references.
    settings.m_DefaultCursor.m_InstanceID = 42;
    settings.m_CursorHotspot = Vector2f(2.0f, 3.0f);
    SplashScreenSettings& splash = settings.GetSplashScreenSettings();
    splash.m_SplashScreenBackgroundColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    splash.m_ShowQueltSplashLogo = false;
    splash.m_SplashScreenDrawMode = 1;
    splash.m_SplashScreenBackgroundPortraitUvs = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpriteReference{64}, 2.5f});
    // A logo with a zero reference still counts as an element and keeps its duration, so the list
    // must come back with two entries.
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpriteReference{0}, 1.0f});
    splash.m_VirtualRealitySplashScreen.m_InstanceID = 80;
    settings.m_DefaultScreenWidth = 1920;
    settings.m_ActiveColorSpace = 1;
    // The modes become 1, 1, 2, 1, 1, 1. The last test searches the written bytes for exactly this
    // run after a count of 6, so changing it here means changing the pattern there.
    settings.m_StackTraceTypes[2] = 2;
    settings.m_AllowedAutorotate[kOrientationLandscapeLeft] = false;
    settings.m_RunInBackground = true;
    settings.m_MacAppStoreCategory = "public.app-category.puzzle-games";
    settings.m_GraphicsJobs = true;
    settings.m_GraphicsJobMode = 1;
    // The top bit is set, so the value does not fit a signed 32-bit int, and its four bytes all
    // differ, so a missed byte swap is visible.
    settings.m_XboxSpeechDB = 0xDEADBEEFu;
    settings.m_XboxOnePresentImmediateThreshold = 60;
    settings.m_SupportedAspectRatios.m_5x4 = false;
    settings.m_BundleVersion = "2.0.1";
    settings.m_PreloadedAssets.push_back(ObjectReference{90});
    settings.m_VRSettings.m_Daydream.m_EnableVideoLayer = true;
    settings.m_VRSettings.m_HoloLens.m_DepthFormat = 2;
    // Appends to the default list, giving the gamuts 0 and 3.
    settings.m_ColorGamuts.push_back(3);
    settings.m_AndroidMaxAspectRatio = 2.4f;
    settings.m_CloudProjectId = "cloud-id";
    settings.m_DisableOldInputManagerSupport = true;
}

// Runs the settings' own transfer through the tree builder, so the tree always describes the
// layout the current code writes. Tests use the result both as the thing to check and as the
// stored tree a type-checked read is guided by.
TypeTree PlayerSettingsTreeOf(PlayerSettings& settings)
{
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &settings, static_cast<int32_t>(sizeof(PlayerSettings)));
    build.TransferRoot(settings, "PlayerSettings");
    return tree;
}

// An older record: fields under the names they were stored as before their renames.
struct PlayerSettingsRenamedLayout
{
    // Each value that a test later looks up differs from the current default (960, 600, "1.0",
    // true, false and 0 in turn), so a field that was not picked up cannot pass by accident.
    int32_t m_WebWidth = 1111;
    int32_t m_WebHeight = 2222;
    core::string m_Version = core::string("3.1");
    bool m_HardwareStatistics = false;
    bool m_OverrideMusic = true;
    bool m_PreloadShaders = true;
    int32_t m_SinglePass = 1;

    // Gives the record the type name of the real settings, so that its tree's root looks like an
    // older PlayerSettings and not like a test type.
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Lower than the 13 that the current settings write, which marks the record as an older
        // one.
        transfer.SetVersion(9);
        transfer.Transfer(m_WebWidth, "defaultWebScreenWidth");
        transfer.Transfer(m_WebHeight, "defaultWebScreenHeight");
        transfer.Transfer(m_Version, "iPhoneBundleVersion");
        transfer.Transfer(m_HardwareStatistics, "enableHWStatistics");
        transfer.Transfer(m_OverrideMusic, "Override IPod Music");
        transfer.Transfer(m_PreloadShaders, "preloadShaders");
        // The three one-byte flags above would otherwise leave the int that follows at an uneven
        // offset.
        transfer.Align();
        transfer.Transfer(m_SinglePass, "singlePassStereoRendering");
    }
};

// A stored record of only the fields a test names.
struct PlayerSettingsPartialLayout
{
    // The initial values here and of the full-screen mode equal the current defaults. A test that
    // sets nothing but the modes to six ones therefore describes a default record.
    int32_t m_ColorSpace = 0;
    std::vector<int32_t> m_Modes;
    int32_t m_MacFullscreenMode = 2;
    bool m_MobileBaked = false;
    // Decides whether the flag is part of the record at all, not what value it has.
    bool m_StoreMobileBaked = false;

    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version of the current settings, so differences seen after loading come from the
        // fields and not from an older version number.
        transfer.SetVersion(13);
        transfer.Transfer(m_ColorSpace, "m_ActiveColorSpace");
        // The test sits inside the transfer, so a tree and the bytes made from the same layout
        // object agree on whether the field exists.
        if (m_StoreMobileBaked)
            transfer.Transfer(m_MobileBaked, "mobileMTRenderingBaked");
        // Needed for the case with the flag: the colour space takes bytes 0 to 3, the flag byte 4,
        // and the list then starts at 8. Without the flag the position is already 4 and nothing is
        // added.
        transfer.Align();
        // The list may have any length, which lets a test store fewer modes than there are log
        // types. The copy is local, so this layout serves for writing only; modes read through it
        // would be lost.
        dynamic_array<int32_t> modes;
        for (int32_t mode : m_Modes)
            modes.push_back(mode);
        transfer.Transfer(modes, "m_StackTraceTypes");
        transfer.Transfer(m_MacFullscreenMode, "macFullscreenMode");
    }
};

// Records every reference the remap kind visits.
class PlayerSettingsRecordingRemap : public RemapFunctor
{
public:
    // Returns a changed ID on purpose, so a test can tell whether the transfer stored the result
    // back: 3 turns into 1003.
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        m_Visited.push_back(instanceID);
        (void)metaFlags;
        return instanceID + 1000;
    }
    // Kept in order of visiting and with repeats, so comparing it shows a reference that was
    // skipped, visited twice or visited out of turn.
    std::vector<int32_t> m_Visited;
};

// A scratch folder for written files, beside the settings test helpers.
class PlayerSettingsFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        // The file fixture is set up first and taken down last, so it is there for as long as the
        // settings helpers are in use.
        OpenedFileTest::SetUp();
        m_Settings.SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order.
        m_Settings.TearDown();
        OpenedFileTest::TearDown();
    }

    // The settings fixture's helpers, used as a member.
    class Helpers : public PlayerSettingsTest
    {
    public:
        using PlayerSettingsTest::Make;
        using PlayerSettingsTest::SetUp;
        using PlayerSettingsTest::TearDown;
        // testing::Test leaves TestBody pure virtual, so a fixture held as a plain member has to
        // define it. The framework does not know this object, which is why its SetUp and TearDown
        // are made public and called by hand.
        void TestBody() override {}
    };
    Helpers m_Settings;
};
}

// The stored layout -------------------------------------------------------------------------------

TEST_F(PlayerSettingsTest, ADefaultRecordIsStoredAsTheTableSpellsIt)
{
    // Ties three things together: the defaults Make gives, the order of the transfer and the bytes
    // spelled above.
    PlayerSettings* settings = Make();
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), PlayerSettingsDefaultBytes());
}

// Walks the children of the root in step with the table, so a field that is missing, added,
// renamed or moved fails at the first row it affects.
TEST_F(PlayerSettingsTest, TheTypeTreeNamesEveryFieldInItsOrderWithItsAlignment)
{
    struct Row
    {
        const char* name;
        const char* type;
        bool aligned;
    };
    // Rows stand in stored order. The splash screen's fields appear directly among the root's
    // children, without a node of their own around them, even though they live in a separate
    // settings object. Names are compared exactly, so the ones containing spaces must stay as they
    // are to match stored records.
    const Row rows[] = {
        {"productGUID", "GUID", false}, {"AndroidProfiler", "bool", false},
        {"AndroidFilterTouchesWhenObscured", "bool", true}, {"defaultScreenOrientation", "int", false},
        {"targetDevice", "int", false}, {"useOnDemandResources", "bool", true},
        {"accelerometerFrequency", "int", true}, {"companyName", "string", false},
        {"productName", "string", false}, {"defaultCursor", "PPtr<Texture2D>", false},
        {"cursorHotspot", "Vector2f", false}, {"m_SplashScreenBackgroundColor", "ColorRGBA", false},
        {"m_ShowQueltSplashScreen", "bool", false}, {"m_ShowQueltSplashLogo", "bool", true},
        {"m_SplashScreenOverlayOpacity", "float", false}, {"m_SplashScreenAnimation", "int", false},
        {"m_SplashScreenLogoStyle", "int", false}, {"m_SplashScreenDrawMode", "int", true},
        {"m_SplashScreenBackgroundAnimationZoom", "float", false}, {"m_SplashScreenLogoAnimationZoom", "float", false},
        {"m_SplashScreenBackgroundLandscapeAspect", "float", false},
        {"m_SplashScreenBackgroundPortraitAspect", "float", false},
        {"m_SplashScreenBackgroundLandscapeUvs", "Rectf", false}, {"m_SplashScreenBackgroundPortraitUvs", "Rectf", false},
        {"m_SplashScreenLogos", "vector", true}, {"m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>", false},
        {"m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>", false},
        {"m_VirtualRealitySplashScreen", "PPtr<Texture2D>", false},
        {"m_HolographicTrackingLossScreen", "PPtr<Texture2D>", false}, {"defaultScreenWidth", "int", false},
        {"defaultScreenHeight", "int", false}, {"defaultScreenWidthWeb", "int", false},
        {"defaultScreenHeightWeb", "int", false}, {"m_StereoRenderingPath", "int", false},
        {"m_ActiveColorSpace", "int", false}, {"m_MTRendering", "bool", true}, {"m_StackTraceTypes", "vector", true},
        {"iosShowActivityIndicatorOnLoading", "int", false}, {"androidShowActivityIndicatorOnLoading", "int", false},
        {"tizenShowActivityIndicatorOnLoading", "int", false}, {"iosAppInBackgroundBehavior", "int", false},
        {"displayResolutionDialog", "int", false}, {"iosAllowHTTPDownload", "bool", false},
        {"allowedAutorotateToPortrait", "bool", false}, {"allowedAutorotateToPortraitUpsideDown", "bool", false},
        {"allowedAutorotateToLandscapeRight", "bool", false}, {"allowedAutorotateToLandscapeLeft", "bool", false},
        {"useOSAutorotation", "bool", false}, {"use32BitDisplayBuffer", "bool", false},
        {"disableDepthAndStencilBuffers", "bool", false}, {"androidBlitType", "int", true},
        {"defaultIsFullScreen", "bool", false}, {"defaultIsNativeResolution", "bool", false},
        {"macRetinaSupport", "bool", false}, {"runInBackground", "bool", false}, {"captureSingleScreen", "bool", false},
        {"muteOtherAudioSources", "bool", false}, {"Prepare IOS For Recording", "bool", false},
        {"Force IOS Speakers When Recording", "bool", false}, {"submitAnalytics", "bool", false},
        {"usePlayerLog", "bool", false}, {"bakeCollisionMeshes", "bool", false}, {"forceSingleInstance", "bool", false},
        {"resizableWindow", "bool", false}, {"useMacAppStoreValidation", "bool", true},
        {"macAppStoreCategory", "string", false}, {"gpuSkinning", "bool", false}, {"graphicsJobs", "bool", false},
        {"xboxPIXTextureCapture", "bool", false}, {"xboxEnableAvatar", "bool", false},
        {"xboxEnableKinect", "bool", false}, {"xboxEnableKinectAutoTracking", "bool", false},
        {"xboxEnableFitness", "bool", false}, {"visibleInBackground", "bool", false},
        {"allowFullscreenSwitch", "bool", true}, {"graphicsJobMode", "int", false}, {"macFullscreenMode", "int", false},
        {"d3d9FullscreenMode", "int", false}, {"d3d11FullscreenMode", "int", true},
        {"xboxSpeechDB", "unsigned int", false}, {"xboxEnableHeadOrientation", "bool", true},
        {"xboxEnableGuest", "bool", true}, {"xboxEnablePIXSampling", "bool", true},
        {"metalFramebufferOnly", "bool", false}, {"n3dsDisableStereoscopicView", "bool", false},
        {"n3dsEnableSharedListOpt", "bool", false}, {"n3dsEnableVSync", "bool", false},
        {"ignoreAlphaClear", "bool", true}, {"xboxOneResolution", "int", false},
        {"xboxOneMonoLoggingLevel", "int", false}, {"xboxOneLoggingLevel", "int", false},
        {"xboxOneDisableEsram", "bool", true}, {"xboxOnePresentImmediateThreshold", "unsigned int", false},
        {"videoMemoryForVertexBuffers", "int", false}, {"psp2PowerMode", "int", false},
        {"psp2AcquireBGM", "bool", true}, {"wiiUTVResolution", "int", false}, {"wiiUGamePadMSAA", "int", false},
        {"wiiUSupportsNunchuk", "bool", false}, {"wiiUSupportsClassicController", "bool", false},
        {"wiiUSupportsBalanceBoard", "bool", false}, {"wiiUSupportsMotionPlus", "bool", false},
        {"wiiUSupportsProController", "bool", false}, {"wiiUAllowScreenCapture", "bool", true},
        {"wiiUControllerCount", "int", false}, {"m_SupportedAspectRatios", "AspectRatios", true},
        {"bundleVersion", "string", false}, {"preloadedAssets", "vector", true}, {"metroInputSource", "int", false},
        {"m_HolographicPauseOnTrackingLoss", "bool", false}, {"xboxOneDisableKinectGpuReservation", "bool", false},
        {"xboxOneEnable7thCore", "bool", true}, {"vrSettings", "VRSettings", true},
        {"protectGraphicsMemory", "bool", true}, {"useHDRDisplay", "bool", true}, {"m_ColorGamuts", "vector", true},
        {"targetPixelDensity", "int", false}, {"resolutionScalingMode", "int", false},
        {"androidSupportedAspectRatio", "int", false}, {"androidMaxAspectRatio", "float", true},
        {"cloudProjectId", "string", false}, {"projectName", "string", false}, {"organizationId", "string", false},
        {"cloudEnabled", "bool", false}, {"enableNativePlatformBackendsForNewInputSystem", "bool", false},
        {"disableOldInputManagerSupport", "bool", false},
    };
    PlayerSettings* settings = Make();
    const TypeTree tree = PlayerSettingsTreeOf(*settings);
    EXPECT_STREQ(tree.Root().Type(), "PlayerSettings");
    // The layout version sits on the root node; raising it in the settings means raising it here
    // and in the partial layout.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 13);
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // An ASSERT, because the lines below would otherwise go on with a null iterator when the
        // tree has fewer fields than the table.
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type);
        EXPECT_EQ((field.GetNode().m_MetaFlag & kPlayerSettingsAlignedFlag) != 0, row.aligned);
        field = field.Next();
    }
    // Catches fields added after the last row, which the loop alone would not notice.
    EXPECT_TRUE(field.IsNull());
}

TEST_F(PlayerSettingsTest, TheTypeTreeCarriesTheFlagsOfTheHotSpotTheColourAndTheReferences)
{
    PlayerSettings* settings = Make();
    const TypeTree tree = PlayerSettingsTreeOf(*settings);
    const TypeTreeIterator hotSpot = FindStoredChild(tree.Root(), "cursorHotspot");
    ASSERT_FALSE(hotSpot.IsNull());
    EXPECT_EQ(hotSpot.GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    // The bit belongs to the vector's own node and must not spread to its components.
    EXPECT_EQ(hotSpot.FirstChild().GetNode().m_MetaFlag & 0x200000u, 0u);

    const TypeTreeIterator color = FindStoredChild(tree.Root(), "m_SplashScreenBackgroundColor");
    ASSERT_FALSE(color.IsNull());
    // Compared whole and not through a mask, unlike the hot spot: no other flag may be set on the
    // colour, alignment included. The same goes for its four components below.
    EXPECT_EQ(color.GetNode().m_MetaFlag, 0x200000u);
    const char* components[] = {"r", "g", "b", "a"};
    TypeTreeIterator component = color.FirstChild();
    for (const char* name : components)
    {
        SCOPED_TRACE(name);
        ASSERT_FALSE(component.IsNull());
        EXPECT_STREQ(component.Name(), name);
        EXPECT_EQ(component.GetNode().m_MetaFlag, 1u);
        component = component.Next();
    }

    // The reference must consist of exactly two children, which also makes the two steps through
    // them below valid.
    const TypeTreeIterator cursor = FindStoredChild(tree.Root(), "defaultCursor");
    ASSERT_EQ(cursor.ChildCount(), 2u);
    EXPECT_STREQ(cursor.FirstChild().Name(), "m_FileID");
    EXPECT_EQ(cursor.FirstChild().GetNode().m_MetaFlag & 1u, 1u);
    EXPECT_STREQ(cursor.FirstChild().Next().Name(), "m_PathID");
    EXPECT_EQ(cursor.FirstChild().Next().GetNode().m_MetaFlag & 1u, 1u);

    const TypeTreeIterator uvs = FindStoredChild(tree.Root(), "m_SplashScreenBackgroundLandscapeUvs");
    EXPECT_EQ(uvs.GetNode().m_Version, 2);
    // The flag can be loaded from old records but is not part of the current layout, so the tree
    // must not mention it.
    EXPECT_TRUE(FindStoredChild(tree.Root(), "mobileMTRenderingBaked").IsNull());
}

TEST_F(PlayerSettingsTest, TheTypeTreeNamesTheVRSubRecordsAndTheLogoElementsByTheirStoredTypes)
{
    struct Row
    {
        // Child names from the root downwards; the type and alignment are checked on the last one.
        std::vector<const char*> path;
        const char* type;
        bool aligned;
    };
    // Elements of a list are reached through its Array and data nodes, and these exist even though
    // the default logo list is empty. A record such as daydream is not aligned itself because its
    // last field is, while none has no fields and so carries the alignment on its own node.
    const Row rows[] = {
        {{"vrSettings", "none"}, "DeviceNone", true},
        {{"vrSettings", "cardboard"}, "Google", false},
        {{"vrSettings", "cardboard", "depthFormat"}, "int", false},
        {{"vrSettings", "cardboard", "enableTransitionView"}, "bool", true},
        {{"vrSettings", "daydream"}, "Google", false},
        {{"vrSettings", "daydream", "depthFormat"}, "int", false},
        {{"vrSettings", "daydream", "useSustainedPerformanceMode"}, "bool", false},
        {{"vrSettings", "daydream", "enableVideoLayer"}, "bool", false},
        {{"vrSettings", "daydream", "useProtectedVideoMemory"}, "bool", true},
        {{"vrSettings", "hololens"}, "HoloLens", false},
        {{"vrSettings", "hololens", "depthFormat"}, "int", true},
        {{"m_SplashScreenLogos", "Array", "data"}, "SplashScreenLogo", false},
        {{"m_SplashScreenLogos", "Array", "data", "logo"}, "PPtr<Sprite>", false},
        {{"m_SplashScreenLogos", "Array", "data", "duration"}, "float", false},
        {{"m_SupportedAspectRatios", "16:10"}, "bool", false},
        {{"productGUID", "data[3]"}, "unsigned int", false},
    };
    PlayerSettings* settings = Make();
    const TypeTree tree = PlayerSettingsTreeOf(*settings);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path.back());
        TypeTreeIterator node = tree.Root();
        for (const char* name : row.path)
        {
            // Each step starts from the node found before it, so a missing one has to end the test
            // at once.
            node = FindStoredChild(node, name);
            ASSERT_FALSE(node.IsNull()) << name;
        }
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ((node.GetNode().m_MetaFlag & kPlayerSettingsAlignedFlag) != 0, row.aligned);
    }
    // The sub-records of one stored type differ in their fields.
    const TypeTreeIterator vr = FindStoredChild(tree.Root(), "vrSettings");
    // The counts complete the table, which would not notice an extra field. Cardboard and daydream
    // share the stored type Google and yet hold two and four fields.
    EXPECT_EQ(FindStoredChild(vr, "none").ChildCount(), 0u);
    EXPECT_EQ(FindStoredChild(vr, "cardboard").ChildCount(), 2u);
    EXPECT_EQ(FindStoredChild(vr, "daydream").ChildCount(), 4u);
    EXPECT_EQ(FindStoredChild(vr, "hololens").ChildCount(), 1u);
}

TEST_F(PlayerSettingsTest, WritingReadingAndWritingAgainGivesTheSameBytes)
{
    PlayerSettings* settings = Make();
    PlayerSettingsFillStored(*settings);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);

    PlayerSettings* binary = MakeUnset();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *binary);
    EXPECT_FALSE(result.outOfRange);
    // The reader must stop exactly at the end, since leftover bytes would mean that writer and
    // reader disagree about some field.
    EXPECT_EQ(result.endPosition, bytes.size());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*binary), bytes);
    EXPECT_EQ(std::string(binary->m_CompanyName.c_str()), "Company of five");
    EXPECT_EQ(binary->GetSplashScreenSettings().m_SplashScreenLogos.size(), 2u);
    EXPECT_EQ(binary->m_XboxSpeechDB, 0xDEADBEEFu);

    // The other byte order reads back type-checked into the same record.
    const StoredObject swapped = [&] {
        StoredObject stored;
        // The tree is built from the same object as the bytes; the swap is announced separately,
        // through the flag passed to the read.
        stored.tree = PlayerSettingsTreeOf(*settings);
        stored.bytes = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*settings);
        return stored;
    }();
    PlayerSettings* checked = Make();
    EXPECT_FALSE(ReadTypeChecked(swapped.tree, swapped.bytes, *checked, kTransferSwapByteOrder, nullptr,
        "PlayerSettings").outOfRange);
    // Written back in the first byte order, so one comparison covers every stored field. A missed
    // swap would, for example, turn 0xDEADBEEF into 0xEFBEADDE.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*checked), bytes);
}

// The mending happens inside the transfer, after the value has been handed over, so it works the
// same for each kind of transfer tried here. It also means that writing can change the object
// being written.
TEST_F(PlayerSettingsTest, AStoredFullScreenModeOfZeroLoadsAndIsWrittenBackAsOne)
{
    PlayerSettings* expected = Make();
    expected->m_MacFullscreenMode = 1;
    const std::vector<uint8_t> modeOne = WriteStoredBytes<BinaryStreamWriteTransfer>(*expected);

    // Any visit mends the value: a write carries what it found, and the next write the mended one.
    PlayerSettings* settings = Make();
    settings->m_MacFullscreenMode = 0;
    // This first write still carries the 0 and leaves 1 behind in the object, so the order of the
    // three checks matters: the second write is the one that matches.
    EXPECT_NE(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), modeOne);
    EXPECT_EQ(settings->m_MacFullscreenMode, 1);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), modeOne);

    // Read by the binary stream.
    std::vector<uint8_t> modeZero = PlayerSettingsDefaultBytes();
    PlayerSettings* binary = MakeUnset();
    const std::vector<uint8_t> modeTwo = WriteStoredBytes<BinaryStreamWriteTransfer>(*Make());
    // Makes sure the record about to be patched really is the default one, so that its offsets
    // agree with those of modeOne.
    ASSERT_EQ(modeZero, modeTwo);
    // The modes 2 and 1 differ in one byte of the int, the others being zero in both, so clearing
    // the first differing byte turns the stored 2 into 0. Were no difference found, the record
    // would keep its 2 and the check for 1 below would fail.
    for (size_t i = 0; i < modeZero.size(); ++i)
    {
        // The one place where the default record and the mode-1 record differ is the mode.
        if (modeOne[i] != modeTwo[i])
        {
            modeZero[i] = 0;
            break;
        }
    }
    ReadStoredBytes<BinaryStreamReadTransfer>(modeZero, *binary);
    EXPECT_EQ(binary->m_MacFullscreenMode, 1);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*binary), modeOne);

    // Read type-checked.
    PlayerSettingsPartialLayout layout;
    // Six ones are the default list. The fields this layout lacks keep their defaults too, so the
    // loaded settings can be compared with modeOne as a whole.
    layout.m_Modes = {1, 1, 1, 1, 1, 1};
    layout.m_MacFullscreenMode = 0;
    PlayerSettings* checked = MakeFromLayout(layout);
    EXPECT_EQ(checked->m_MacFullscreenMode, 1);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*checked), modeOne);
}

// Splits loading into two steps: the read keeps what was stored, and CheckConsistency then brings
// it into range.
TEST_F(PlayerSettingsTest, StoredValuesOutOfRangeAreMendedAfterTheTypeCheckedRead)
{
    struct Row
    {
        const char* what;
        int32_t colorSpace;
        std::vector<int32_t> modes;
        int32_t mendedColorSpace;
        std::vector<int32_t> mendedModes;
    };
    // A colour space is clamped to 0 or 1, so 7 becomes 1 and -3 becomes 0. A list that is too
    // short keeps its stored modes and is filled up with 1: {0, 2, 0} becomes {0, 2, 0, 1, 1, 1}.
    const Row rows[] = {
        {"colour space seven", 7, {0, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},
        {"colour space minus three", -3, {2, 2, 2, 2, 2, 2}, 0, {2, 2, 2, 2, 2, 2}},
        {"three stack-trace modes", 1, {0, 2, 0}, 1, {0, 2, 0, 1, 1, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerSettingsPartialLayout layout;
        layout.m_ColorSpace = row.colorSpace;
        layout.m_Modes = row.modes;
        PlayerSettings* settings = MakeFromLayout(layout);
        // The raw value is still visible at this point, so code that uses the settings has to run
        // the consistency check first.
        EXPECT_EQ(settings->GetColorSpace(), row.colorSpace);
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetColorSpace(), row.mendedColorSpace);
        // Copied into a std::vector so that length and contents are compared in one go.
        std::vector<int32_t> modes(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end());
        EXPECT_EQ(modes, row.mendedModes);
    }
}

TEST_F(PlayerSettingsTest, TheMobileRenderingFlagIsReadOnlyTypeChecked)
{
    PlayerSettingsPartialLayout layout;
    // Together with the layout's other initial values this is a default record plus the flag,
    // which lets the written bytes be compared with the default ones.
    layout.m_Modes = {1, 1, 1, 1, 1, 1};
    layout.m_StoreMobileBaked = true;
    layout.m_MobileBaked = true;
    PlayerSettings* settings = MakeFromLayout(layout);
    EXPECT_TRUE(settings->m_MobileMTRenderingBaked);
    // Neither the stream nor the tree carries it.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), PlayerSettingsDefaultBytes());
    // Reset has to clear the flag itself, because no written record would show that it was left
    // on.
    settings->Reset();
    EXPECT_FALSE(settings->m_MobileMTRenderingBaked);
}

TEST_F(PlayerSettingsTest, FieldsStoredUnderTheirOldNamesLoadIntoTheirCurrentOnes)
{
    PlayerSettingsRenamedLayout layout;
    // Created before the load so that it sees whatever the read logs. It must end up empty:
    // neither an old name nor a stored field without a current member may cause a message.
    LogCapture capture;
    PlayerSettings* settings = MakeFromLayout(layout);

    struct Row
    {
        const char* oldName;
        int64_t read;
        int64_t expected;
    };
    // Flags, numbers and the string share one table by being turned into int64_t; the version row
    // holds the result of its comparison, so 1 there means equal. No row exists for
    // preloadShaders, which has no current member to look at.
    const Row rows[] = {
        {"defaultWebScreenWidth", settings->m_DefaultScreenWidthWeb, 1111},
        {"defaultWebScreenHeight", settings->m_DefaultScreenHeightWeb, 2222},
        {"iPhoneBundleVersion", std::string(settings->m_BundleVersion.c_str()) == "3.1", 1},
        {"enableHWStatistics", settings->m_SubmitAnalytics, 0},
        {"Override IPod Music", settings->m_MuteOtherAudioSources, 1},
        {"singlePassStereoRendering", settings->m_StereoRenderingPath, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.oldName);
        EXPECT_EQ(row.read, row.expected);
    }
    // Everything the old record lacks keeps its default, and the rename of a field that is gone
    // reads nothing.
    EXPECT_EQ(settings->m_DefaultScreenWidth, 1024);
    EXPECT_EQ(std::string(settings->m_MacAppStoreCategory.c_str()), "public.app-category.games");
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(PlayerSettingsTest, TheReferenceRemapVisitsTheCursorTheSplashTheTrackingScreenAndThePreloadedAssets)
{
    PlayerSettings* settings = Make();
    // The IDs 1 to 9 are handed out in the order the fields are stored, so the visited list proves
    // order and completeness together.
    settings->m_DefaultCursor.m_InstanceID = 1;
    SplashScreenSettings& splash = settings->GetSplashScreenSettings();
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpriteReference{2}, 1.0f});
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpriteReference{3}, 1.0f});
    splash.m_SplashScreenBackgroundLandscape.m_InstanceID = 4;
    splash.m_SplashScreenBackgroundPortrait.m_InstanceID = 5;
    splash.m_VirtualRealitySplashScreen.m_InstanceID = 6;
    settings->m_HolographicTrackingLossScreen.m_InstanceID = 7;
    settings->m_PreloadedAssets.push_back(ObjectReference{8});
    settings->m_PreloadedAssets.push_back(ObjectReference{9});

    PlayerSettingsRecordingRemap remap;
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    // Has to be set before the transfer runs, as it is what receives each reference.
    transfer.SetRemapFunctor(&remap);
    settings->TransferReferenceRemap(transfer);
    EXPECT_EQ(remap.m_Visited, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Visiting is not enough, the returned IDs must be stored back. One plain member, one logo
    // inside the splash list and one preloaded asset are sampled.
    EXPECT_EQ(settings->m_DefaultCursor.m_InstanceID, 1001);
    EXPECT_EQ(splash.m_SplashScreenLogos[1].m_Logo.m_InstanceID, 1003);
    EXPECT_EQ(settings->m_PreloadedAssets[1].m_InstanceID, 1009);
}

// Files --------------------------------------------------------------------------------------------

TEST_F(PlayerSettingsFileTest, ASettingsFileOfTheCurrentLayoutLoadsInEitherByteOrder)
{
    struct Row
    {
        const char* what;
        bool bigEndian;
        // Objects of the other byte order are only ever read type-checked.
        bool typeChecked;
    };
    const Row rows[] = {{"little-endian", false, false}, {"big-endian", true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PlayerSettings* stored = m_Settings.Make();
        PlayerSettingsFillStored(*stored);
        // References stay out of this file: its reader resolves stored references to no object.
        stored->m_DefaultCursor.m_InstanceID = 0;
        // Together with the cursor above, these are the places where the fill function put
        // references: 42, the logo 64, 80 and the asset 90. Any left in would load differently
        // from what was stored and break the byte comparison.
        stored->GetSplashScreenSettings().m_SplashScreenLogos.clear();
        stored->GetSplashScreenSettings().m_VirtualRealitySplashScreen.m_InstanceID = 0;
        stored->m_PreloadedAssets.clear();
        SerializedFileFixture fixture;
        fixture.bigEndian = row.bigEndian;
        fixture.AddObject(*stored, 1);
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), 0);

        PlayerSettings* loaded = m_Settings.Make();
        const TypeTree* storedTree = nullptr;
        // Starts as the opposite of the expected answer, so the check below can pass only if
        // ReadObject really sets it.
        bool typeChecked = !row.typeChecked;
        LogCapture capture;
        file.ReadObject(1, 1, true, &storedTree, &typeChecked, *loaded);
        EXPECT_TRUE(capture.Entries().empty());
        EXPECT_EQ(typeChecked, row.typeChecked);
        // Both sides are written in the same byte order, whichever order the file had.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*loaded),
            WriteStoredBytes<BinaryStreamWriteTransfer>(*stored));
        // Read straight from the members, because equal bytes alone would not reveal a field that
        // is left out when writing.
        EXPECT_EQ(loaded->m_DefaultScreenWidth, 1920);
        EXPECT_EQ(loaded->m_XboxSpeechDB, 0xDEADBEEFu);
        EXPECT_EQ(std::string(loaded->m_BundleVersion.c_str()), "2.0.1");
    }
}

TEST_F(PlayerSettingsFileTest, ASettingsFileOfAnOlderLayoutLoadsTypeCheckedWithItsUpgrades)
{
    PlayerSettingsRenamedLayout layout;
    PlayerSettings* probe = m_Settings.Make();
    SerializedFileFixture fixture;
    FixtureType type;
    // Taken from the class itself, so the type entry in the file matches PlayerSettings although
    // its tree and data come from the old layout.
    type.typeID = PlayerSettings::GetClassTypeRecord()->persistentTypeID;
    type.hasTree = true;
    StoredObject stored = StoreObject(layout);
    type.tree = stored.tree;
    // The entry is complete before it is added; the object below refers to it by its index in this
    // list, 0.
    fixture.types.push_back(type);
    FixtureObject object;
    object.pathID = 1;
    object.type = 0;
    object.data = stored.bytes;
    fixture.objects.push_back(object);
    SerializedFile& file = NewFile();
    ASSERT_EQ(OpenFixture(file, fixture), 0);

    // Something to reset: the read must not keep what the object held before.
    probe->m_DefaultScreenWidth = 5;
    // The stored tree differs from the current one, so the read must turn this to true on its own.
    bool typeChecked = false;
    file.ReadObject(1, 1, true, nullptr, &typeChecked, *probe);
    EXPECT_TRUE(typeChecked);
    // The old record has no such field, so the 5 has to give way to the default and not survive
    // the load.
    EXPECT_EQ(probe->m_DefaultScreenWidth, 1024);
    EXPECT_EQ(probe->m_DefaultScreenWidthWeb, 1111);
    EXPECT_EQ(std::string(probe->m_BundleVersion.c_str()), "3.1");
    EXPECT_EQ(probe->m_StereoRenderingPath, 1);
    EXPECT_EQ(probe->GetSplashScreenSettings().m_SplashScreenBackgroundColor, SplashScreenSettings::kDefaultBackgroundColor);
}

TEST_F(PlayerSettingsTest, ATruncatedOrHostileRecordIsReadNoFurtherThanItsBytes)
{
    // The filled record is used because it has strings and lists with contents, which gives many
    // more places to cut than the default one.
    PlayerSettings* source = Make();
    PlayerSettingsFillStored(*source);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    // Every cut, including the ones inside a string, an array count or the VR record.
    LogCapture capture;
    PlayerSettings* read = MakeUnset();
    // Starts with an empty record and stops one byte short of the full one, which would read
    // without trouble. The same object is read into again and again, so a failed read must also
    // leave it fit for the next.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        // A copy of exactly the cut length, so the bytes beyond the cut are not merely hidden but
        // absent.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, *read).outOfRange);
    }

    // A stack-trace count far past the data: the read fails, and the state applied afterwards
    // still gives every log type a mode.
    std::vector<uint8_t> hostile = bytes;
    // The count of 6 followed by the modes from the fill function. The 28 bytes are long enough to
    // find the list without knowing its offset.
    const int32_t modes[] = {6, 1, 1, 2, 1, 1, 1};
    const uint8_t* pattern = reinterpret_cast<const uint8_t*>(modes);
    const auto found = std::search(hostile.begin(), hostile.end(), pattern, pattern + sizeof(modes));
    // Without a match there would be nothing to overwrite, and the memcpy below would write past
    // the end.
    ASSERT_NE(found, hostile.end());
    // Still positive as a signed count, 2147483632, but at four bytes each the elements would need
    // 8589934528 bytes, more than a 32-bit size can express.
    const int32_t huge = 0x7FFFFFF0;
    // Replaces the count and leaves the six modes behind it. memcpy is used because the position
    // in a byte vector need not suit an int32_t.
    std::memcpy(&*found, &huge, sizeof(huge));
    PlayerSettings* attacked = MakeUnset();
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(hostile, *attacked).outOfRange);
    // Called although the read failed, since the list must have its full length afterwards
    // whatever the read left in it.
    attacked->ApplyLoadedState(0);
    EXPECT_EQ(attacked->m_StackTraceTypes.size(), static_cast<size_t>(PlayerSettings::kStackTraceTypeCount));
}
