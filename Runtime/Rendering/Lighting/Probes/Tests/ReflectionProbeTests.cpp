// The reflection probe component: its defaults, its stored form (byte-identical round trips, the
// version-1 intensity and mask conversions), the consistency clamps, the texture each mode
// chooses, the bounds, the importance setter's message, the manager's list of enabled probes and
// their entries, and the HDR switch a device without the format turns off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/Probes/Tests/ReflectionProbeSceneTest.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// Gives the exact bit pattern of a float, so a test can demand one precise value. A plain float
// comparison would also accept -0.0 for 0.0.
uint32_t ReflectionProbeTestBits(float value)
{
    // Copying the bytes is the defined way to view a float as an integer; reading it through a
    // cast pointer would break the aliasing rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// A mask stored as "BitField" of the given version.
struct StoredProbeMask
{
    // The version is data rather than a constant, so a case can store the same bits as version 1
    // or version 2 and compare what the reader makes of them.
    int32_t version = 2;
    uint32_t bits = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(bits, "m_Bits");
    }
};

/// The fields older data converts: the intensity and the mask, under the probe's version.
struct StoredOldProbe
{
    // Kept apart from the version inside the mask: the two conversions are chosen by different
    // version numbers, and a case can set one old and the other current.
    int32_t version = 1;
    StoredProbeMask mask;
    float intensity = 0.5f;
    static const char* GetTypeString() { return "ReflectionProbe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The type string, the field names and this version have to match what the probe itself
        // stores, because the type-checked read pairs the data with the probe's fields through
        // them.
        transfer.SetVersion(version);
        transfer.Transfer(mask, "m_CullingMask");
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};

// Takes the tree and the bytes from the same probe in one go, so the layout describes exactly the
// bytes beside it. The type-checked read needs both.
StoredObject StoreProbe(ReflectionProbe& probe)
{
    StoredObject stored;
    BuildStoredTree(stored.tree, probe, "ReflectionProbe");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(probe);
    return stored;
}

class ReflectionProbeTest : public ReflectionProbeSceneTest
{
protected:
    // This probe is attached to no GameObject, which is enough for tests of settings and stored
    // data. Tests that need a transform or the manager's list use MakeProbeInScene instead.
    ReflectionProbe& MakeProbe() { return *Make<ReflectionProbe>(); }
    FileReferenceScope m_References;
};
} // namespace

TEST_F(ReflectionProbeTest, ANewProbeHasTheDefaultsOfItsReset)
{
    const ReflectionProbeSettings& s = MakeProbe().GetSettings();
    EXPECT_EQ(s.m_Resolution, 128);
    EXPECT_EQ(s.m_BoxSize, Vector3f(10.0f, 10.0f, 10.0f));
    EXPECT_EQ(s.m_NearClip, 0.3f);
    EXPECT_EQ(s.m_FarClip, 1000.0f);
    EXPECT_EQ(s.m_ShadowDistance, 100.0f);
    EXPECT_EQ(s.m_ClearFlags, 1);
    // The colour is compared by bits because its channels, roughly 0.192, 0.302 and 0.475, have no
    // short exact decimal form.
    EXPECT_EQ(ReflectionProbeTestBits(s.m_BackGroundColor.r), 0x3E44C4C5u);
    EXPECT_EQ(ReflectionProbeTestBits(s.m_BackGroundColor.g), 0x3E9A9A9Bu);
    EXPECT_EQ(ReflectionProbeTestBits(s.m_BackGroundColor.b), 0x3EF2F2F3u);
    EXPECT_EQ(s.m_BackGroundColor.a, 0.0f);
    EXPECT_EQ(s.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_TRUE(s.m_HDR);
    EXPECT_TRUE(s.m_UseOcclusionCulling);
    EXPECT_FALSE(s.m_BoxProjection);
    EXPECT_EQ(s.m_Importance, 1);
}

TEST_F(ReflectionProbeTest, TheStoredFormListsTheSettingsInOrderAndRoundTripsByteForByte)
{
    ReflectionProbe& probe = MakeProbe();
    ReflectionProbeSettings& s = probe.GetSettings();
    // The values set here differ from a new probe's, for example 256 against 128 and importance 7
    // against 1. A field the transfer dropped would then come back as its default and be noticed.
    s.m_Mode = kReflectionProbeCustom;
    s.m_Resolution = 256;
    s.m_BoxOffset = Vector3f(1.0f, 2.0f, 3.0f);
    s.m_CullingMask = 0x00F0F00Fu;
    s.m_Importance = 7;
    s.m_BoxProjection = true;
    s.m_CustomBakedTexture = Make<Texture2D>()->GetInstanceID();
    TypeTree tree(kMemTempAlloc);
    BuildStoredTree(tree, probe, "ReflectionProbe");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> fields;
    // Walks the direct children only, so a Vector3f counts as one entry and its components are not
    // listed. The order matters as much as the names: the plain binary read below is given bytes
    // without a tree and can only rely on position.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Type()) + " " + child.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{"PPtr<GameObject> m_GameObject", "UInt8 m_Enabled", "int m_Type",
                          "int m_Mode", "int m_RefreshMode", "int m_TimeSlicingMode", "int m_Resolution",
                          "int m_UpdateFrequency", "Vector3f m_BoxSize", "Vector3f m_BoxOffset", "float m_NearClip",
                          "float m_FarClip", "float m_ShadowDistance", "unsigned int m_ClearFlags",
                          "ColorRGBA m_BackGroundColor", "BitField m_CullingMask", "float m_IntensityMultiplier",
                          "float m_BlendDistance", "bool m_HDR", "bool m_BoxProjection", "bool m_RenderDynamicObjects",
                          "bool m_UseOcclusionCulling", "SInt16 m_Importance", "PPtr<Texture> m_CustomBakedTexture",
                          "PPtr<Texture> m_BakedTexture"}));
    // Masking looks at this single bit and leaves the node's other flags free to change.
    EXPECT_NE(FindStoredChild(tree.Root(), "m_BoxSize").GetNode().m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(FindStoredChild(tree.Root(), "m_BackGroundColor").GetNode().m_MetaFlag & 0x200000u, 0u);
    // The mask carries a version of its own, separate from the probe's. Storing it as 2 is what
    // keeps a current mask from being widened when it is read back.
    EXPECT_EQ(FindStoredChild(tree.Root(), "m_CullingMask").GetNode().m_Version, 2);

    // Writing the read probe again and comparing bytes covers all stored fields at once. A field
    // missing from both directions would still give equal bytes, so a few values are also checked
    // directly.
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(probe);
    ReflectionProbe& read = MakeProbe();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), written);
    EXPECT_EQ(read.GetSettings().m_CullingMask, 0x00F0F00Fu);
    EXPECT_EQ(read.GetSettings().m_Importance, 7);
    EXPECT_EQ(read.GetSettings().m_CustomBakedTexture, s.m_CustomBakedTexture);

    // The second route reads by tree and names instead of by position. The probe has not changed
    // since `written` was made, so the result must match those same bytes.
    const StoredObject stored = StoreProbe(probe);
    ReflectionProbe& checked = MakeProbe();
    ReadTypeChecked(stored.tree, stored.bytes, checked, 0, GetFieldRenameRegistry(), "ReflectionProbe");
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), written) << "version 2 converts nothing";
}

TEST_F(ReflectionProbeTest, VersionOneDataHasItsIntensityTakenToGammaAndItsMaskWidened)
{
    struct Case
    {
        const char* what;
        int32_t version;
        int32_t maskVersion;
        uint32_t mask;
        float intensity;
        float expectedIntensity;
        uint32_t expectedMask;
    };
    // A version-1 mask with bit 5 set gains the upper sixteen bits: 0x20 | 0xFFFF0000 =
    // 0xFFFF0020. Without that bit, as in 0x10, it stays, and so does a version-2 mask of 0x20.
    // The intensity depends on the probe's version alone, so the last row keeps 1.0 although its
    // mask is old.
    const Case cases[] = {
        {"version 1: 0.5 in gamma space", 1, 1, 0x20u, 0.5f, LinearToGammaSpace(0.5f), 0xFFFF0020u},
        {"version 1: 0 stays 0", 1, 2, 0x3u, 0.0f, 0.0f, 0x3u},
        {"version 1: above 1", 1, 2, 0x3u, 4.0f, LinearToGammaSpace(4.0f), 0x3u},
        {"version 2 keeps the intensity", 2, 2, 0x20u, 0.5f, 0.5f, 0x20u},
        {"a version-1 mask without bit 5 stays", 2, 1, 0x10u, 1.0f, 1.0f, 0x10u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredOldProbe old;
        old.version = c.version;
        old.mask.version = c.maskVersion;
        old.mask.bits = c.mask;
        old.intensity = c.intensity;
        const StoredObject stored = StoreObject(old);
        // A fresh probe for each case, so no converted value carries over from the case before.
        ReflectionProbe& probe = MakeProbe();
        ReadTypeChecked(stored.tree, stored.bytes, probe, 0, GetFieldRenameRegistry(), "ReflectionProbe");
        EXPECT_FLOAT_EQ(probe.GetSettings().m_IntensityMultiplier, c.expectedIntensity);
        EXPECT_EQ(probe.GetSettings().m_CullingMask, c.expectedMask);
    }
    // The table takes its expected values from the same function the conversion should match, so a
    // change to the curve itself would go unnoticed there. This pins one point: 1.055 *
    // 0.5^(1/2.4) - 0.055 is about 0.7354.
    EXPECT_NEAR(LinearToGammaSpace(0.5f), 0.7354f, 1e-4f);
}

TEST_F(ReflectionProbeTest, TheConsistencyCheckClampsEverySettingIntoItsRange)
{
    ReflectionProbe& probe = MakeProbe();
    ReflectionProbeSettings& s = probe.GetSettings();
    // Written straight into the settings, past the setters, so the bad values are still there when
    // the check runs.
    s.m_NearClip = 0.0f;
    s.m_FarClip = 0.0f;
    s.m_Resolution = 1;
    s.m_UpdateFrequency = -2;
    s.m_ShadowDistance = -1.0f;
    s.m_Importance = -3;
    s.m_IntensityMultiplier = -0.5f;
    s.m_BlendDistance = -2.0f;
    LogCapture log;
    probe.CheckConsistency();
    EXPECT_TRUE(log.Empty()) << "the check repairs silently";
    EXPECT_EQ(s.m_NearClip, 0.01f);
    // The near plane is raised first and the far plane is then held 0.00001 beyond it: 0.01 +
    // 0.00001 = 0.01001. Measured against the old near plane of 0, the far plane would end up in
    // front of the new one.
    EXPECT_FLOAT_EQ(s.m_FarClip, 0.01001f);
    EXPECT_EQ(s.m_Resolution, 2);
    EXPECT_EQ(s.m_UpdateFrequency, 0);
    EXPECT_EQ(s.m_ShadowDistance, 0.0f);
    EXPECT_EQ(s.m_Importance, 0);
    EXPECT_EQ(s.m_IntensityMultiplier, 0.0f);
    EXPECT_EQ(s.m_BlendDistance, 0.0f);
    // Here the near plane is valid and only the far plane lies before it, so 3 becomes 5 +
    // 0.00001. The float comparison tolerates about 0.000002 at this size, so a far plane merely
    // equal to the near one would fail.
    s.m_NearClip = 5.0f;
    s.m_FarClip = 3.0f;
    probe.CheckConsistency();
    EXPECT_FLOAT_EQ(s.m_FarClip, 5.00001f) << "the far plane follows the clamped near plane";
}

TEST_F(ReflectionProbeTest, ANegativeImportanceFromAScriptIsReportedAgainstTheProbeAndStoredAsZero)
{
    ReflectionProbe& probe = MakeProbe();
    LogCapture log;
    // The setter reports a negative value, whereas the consistency check corrects the same mistake
    // without a message.
    GetReflectionProbeComponentOperations().SetImportance(probe, -3);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Stops the test here if nothing was logged, since the next lines index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Reflection Probe importance should be positive. The new value will be 0.");
    EXPECT_EQ(entries[0].instanceID, probe.GetInstanceID());
    EXPECT_EQ(probe.GetSettings().m_Importance, 0);
    probe.SetImportance(5);
    EXPECT_EQ(probe.GetSettings().m_Importance, 5);
    // The log is fetched again because `entries` is a copy from before the second call. The count
    // still being one shows that a valid importance logs nothing.
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(ReflectionProbeTest, EachModeChoosesItsTextureAndAnUnknownModeIsReported)
{
    ReflectionProbe& probe = MakeProbe();
    Texture2D* baked = Make<Texture2D>();
    Texture2D* custom = Make<Texture2D>();
    probe.SetBakedTexture(baked->GetInstanceID());
    probe.SetCustomBakedTexture(custom->GetInstanceID());
    // No mode has been set yet, so this also shows that a new probe starts out using its baked
    // texture.
    EXPECT_EQ(probe.GetTexture(), baked->GetInstanceID());
    probe.SetMode(kReflectionProbeCustom);
    EXPECT_EQ(probe.GetTexture(), custom->GetInstanceID());
    probe.SetMode(kReflectionProbeRealtime);
    EXPECT_EQ(probe.GetTexture(), baked->GetInstanceID()) << "before its first refresh finished";
    // Real-time mode alone is not enough; the refresh mode must ask for every frame as well.
    EXPECT_FALSE(probe.IsRealtimeEveryFrame());
    probe.SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    EXPECT_TRUE(probe.IsRealtimeEveryFrame());
    // The setters above may have left the probe dirty, so the flag is cleared first. Otherwise the
    // repeated value could not be shown to leave it alone.
    probe.ClearDirty();
    probe.SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    EXPECT_FALSE(probe.IsDirty()) << "an unchanged value is ignored";
    // An ID of 0 stands for no texture. It differs from the baked ID set above, so it counts as a
    // change.
    probe.SetBakedTexture(0);
    EXPECT_TRUE(probe.IsDirty());

    // The setter accepts a mode outside the known ones; the complaint comes later, from
    // GetTexture. The capture starts after this call, so the message found can only come from the
    // lookups below.
    probe.SetMode(7);
    LogCapture log;
    EXPECT_EQ(probe.GetTexture(), 0);
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
    const Vector4f decode = probe.GetTextureHDRDecodeValues();
    EXPECT_EQ(decode, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)) << "no texture: the plain decode";
}

TEST_F(ReflectionProbeTest, TheBoxFollowsTheTransformAndNegativeSizesGivePositiveExtents)
{
    ReflectionProbe& probe = MakeProbeInScene(Vector3f(1.0f, 2.0f, 3.0f));
    // The centre is position plus offset: (1 + 0.5, 2 + 0, 3 - 1) = (1.5, 2, 2). The extents are
    // half the size by magnitude, so -4 gives 2 and not -2.
    probe.GetSettings().m_BoxSize = Vector3f(-4.0f, 2.0f, 2.0f);
    probe.GetSettings().m_BoxOffset = Vector3f(0.5f, 0.0f, -1.0f);
    const AABB bounds = GetReflectionProbeComponentOperations().GetWorldBounds(probe);
    EXPECT_EQ(bounds.m_Center, Vector3f(1.5f, 2.0f, 2.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(2.0f, 1.0f, 1.0f));
}

TEST_F(ReflectionProbeTest, EnabledProbesOfActiveGameObjectsAreListedByTheManager)
{
    ReflectionProbes& manager = *GetReflectionProbes();
    // Counts and indices are measured from here, so probes the manager may already list do not
    // disturb the test.
    const size_t before = manager.GetProbes().size();
    ReflectionProbe& first = MakeProbeInScene(Vector3f(0.0f, 0.0f, 0.0f));
    ReflectionProbe& second = MakeProbeInScene(Vector3f(5.0f, 0.0f, 0.0f));
    ASSERT_EQ(manager.GetProbes().size(), before + 2);
    EXPECT_EQ(first.GetEntryIndex(), int64_t(before));
    EXPECT_EQ(second.GetEntryIndex(), int64_t(before + 1));
    // Removal fills the gap with the last probe instead of shifting the rest. With nothing listed
    // before, [first, second] becomes [second], and second's index drops from 1 to 0. An index
    // kept across a removal can therefore be out of date; ask the probe again.
    first.SetEnabled(false);
    EXPECT_EQ(first.GetEntryIndex(), -1);
    EXPECT_EQ(second.GetEntryIndex(), int64_t(before)) << "the last probe took the removed one's place";
    EXPECT_EQ(manager.GetProbes().size(), before + 1);
    first.RemoveFromManager();
    EXPECT_EQ(manager.GetProbes().size(), before + 1) << "a probe not listed is not removed twice";
    // Deactivating the GameObject is enough to unlist the probe, though the probe itself was never
    // disabled.
    second.GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(manager.GetProbes().size(), before);
}

TEST_F(ReflectionProbeTest, ATextureChangeRewritesAListedProbesEntry)
{
    ReflectionProbe& probe = MakeProbeInScene(Vector3f(0.0f, 0.0f, 0.0f));
    // Held by reference, so the checks after the texture change see the entry rewritten in place.
    // The index stays good because no probe is added or removed in between.
    const ReflectionProbeSnapshot& snapshot = GetReflectionProbes()->GetSnapshot();
    const size_t index = size_t(probe.GetEntryIndex());
    ASSERT_LT(index, snapshot.entries.size());
    EXPECT_EQ(snapshot.entries[index].textureInstanceID, 0);
    Texture2D* baked = Make<Texture2D>();
    probe.SetBakedTexture(baked->GetInstanceID());
    EXPECT_EQ(snapshot.entries[index].textureInstanceID, baked->GetInstanceID());
    EXPECT_EQ(snapshot.entries[index].textureID, baked->GetTextureID());
    EXPECT_EQ(snapshot.entries[index].probeInstanceID, probe.GetInstanceID());
}

TEST_F(ReflectionProbeTest, ARealtimeHDRProbeOnADeviceThatCannotRenderHDRLosesHDRWithAWarning)
{
    GfxDevice* previous = GetGfxDevice();
    // A null device is installed for the test so that its answer about the format can be set at
    // will. The old support flag is remembered along with the old device, and both are put back at
    // the end.
    NullGfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t format = device->GetDefaultHDRRTFormat();
    const bool supported = caps.supportsRenderTextureFormat[format];
    struct Case
    {
        const char* what;
        int32_t mode;
        bool renderable;
        bool expectedHDR;
        bool warned;
    };
    // New probes start with HDR on, so a false result must come from the check. Only the
    // combination of real-time mode and a missing format turns it off and warns.
    const Case cases[] = {
        {"a real-time probe on a device without the format", kReflectionProbeRealtime, false, false, true},
        {"a real-time probe on a device with it", kReflectionProbeRealtime, true, true, false},
        {"a baked probe keeps its flag", kReflectionProbeBaked, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        caps.supportsRenderTextureFormat[format] = c.renderable;
        ReflectionProbe& probe = MakeProbe();
        probe.GetSettings().m_Mode = c.mode;
        LogCapture log;
        // Called by hand, since these probes are not loaded from stored data. The mode and the
        // capability must be set before it because it decides from both.
        probe.ApplyLoadedState(0);
        EXPECT_EQ(probe.GetSettings().m_HDR, c.expectedHDR);
        EXPECT_EQ(log.Contains("HDR Render Texture not supported, disabling HDR on reflection probe."), c.warned);
    }
    caps.supportsRenderTextureFormat[format] = supported;
    // The previous device goes back before the null device is deleted, so the registry does not
    // keep a pointer to a destroyed one.
    SetGfxDevice(previous);
    delete device;
}

TEST_F(ReflectionProbeTest, ALargerBoxIsTheOneWithTheLongerHalfSizeAndNoProbeHasNoBox)
{
    ReflectionProbe& small = MakeProbe();
    small.GetSettings().m_BoxSize = Vector3f(2.0f, 2.0f, 2.0f);
    ReflectionProbe& large = MakeProbe();
    // Negative sizes count by their magnitude.
    large.GetSettings().m_BoxSize = Vector3f(-3.0f, 2.0f, 2.0f);
    ReflectionProbe& flat = MakeProbe();
    flat.GetSettings().m_BoxSize = Vector3f(0.0f, 0.0f, 0.0f);

    // The half sizes are (1.5, 1, 1) and (1, 1, 1), with lengths of about 2.06 and 1.73.
    EXPECT_TRUE(IsReflectionProbeLarger(&large, &small));
    EXPECT_FALSE(IsReflectionProbeLarger(&small, &large));
    // The comparison is strict: a probe is not larger than itself, so equal boxes do not displace
    // one another.
    EXPECT_FALSE(IsReflectionProbeLarger(&small, &small));
    EXPECT_TRUE(IsReflectionProbeLarger(&small, nullptr));
    // A null probe measures as zero. A box without size does not beat it, any box with size does,
    // and null in first place never wins.
    EXPECT_FALSE(IsReflectionProbeLarger(&flat, nullptr));
    EXPECT_FALSE(IsReflectionProbeLarger(nullptr, nullptr));
    EXPECT_FALSE(IsReflectionProbeLarger(nullptr, &small));
}
