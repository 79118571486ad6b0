// The SystemInfo bindings over a stand-in platform seam: a build without shadows has none whatever
// the device can do, the feature answers come from their capability bits, the memory size is
// truncated, and the valid format values reach the device's tables at both ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/BuildSettings.h"

namespace
{
// A device that can do everything asked of it, with the capability record the test sets.
class SystemInfoTestServices : public ScriptPlatformServices
{
public:
    // Hands the test's record to the binding by assignment, so a change the test makes to caps
    // between two calls shows up in the next answer.
    void GetGraphicsCaps(ScriptGraphicsCaps& out) const override { out = caps; }
    // Says yes to format 63 alone, so a true answer in a test can only come from this method
    // having been asked about that value.
    bool SupportsTextureFormat(int32_t format) const override
    {
        lastFormat = format;
        return format == 63;
    }
    bool SupportsRenderTextureFormat(int32_t format) const override
    {
        lastFormat = format;
        return format == 27;
    }
    // The device says yes without condition, so a false shadow answer in a test has to come from
    // the build settings.
    bool SupportsShadows() const override { return true; }

    ScriptGraphicsCaps caps;
    // Mutable because the const queries record into it. It starts at -100, which no test passes as
    // a format, so a query that never arrived can't look like one that did.
    mutable int32_t lastFormat = -100;
};

class SystemInfoBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_SavedBuildSettings = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
        SetScriptPlatformServices(&m_Services);
    }
    void TearDown() override
    {
        // The services object is a member of the fixture, so the global pointer must be cleared
        // before the fixture goes away.
        SetScriptPlatformServices(nullptr);
        // The saved manager goes back into the table before the test's own object is destroyed, so
        // the table is not left pointing at a dead object.
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_SavedBuildSettings);
        if (m_BuildSettings != nullptr)
            DestroyObjectInstance(m_BuildSettings);
    }

    // Creates a new BuildSettings on each call and overwrites m_BuildSettings without destroying
    // the old one; a caller that calls it twice must destroy the first object itself.
    void UseBuildSettings(bool hasShadows)
    {
        m_BuildSettings = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        m_BuildSettings->Reset();
        BuildSettings::Contents contents;
        contents.hasShadows = hasShadows;
        m_BuildSettings->SetContents(contents);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_BuildSettings);
    }

    // Looks the getter up through the registrar by its full managed name. It uses EXPECT because a
    // gtest ASSERT can't return a value; a missing binding therefore fails the test and yields a
    // default result instead of calling null.
    template<class Result>
    Result Get(const std::string& property)
    {
        auto* binding = FindRegisteredBindingAs<Result()>(&RegisterSystemInfoBindings, "QueltEngine.SystemInfo::" + property);
        EXPECT_NE(binding, nullptr) << property;
        return binding != nullptr ? binding() : Result();
    }

    bool Supports(const char* method, int32_t format)
    {
        auto* binding = FindRegisteredBindingAs<bool(int32_t)>(&RegisterSystemInfoBindings, std::string("QueltEngine.SystemInfo::") + method);
        EXPECT_NE(binding, nullptr) << method;
        return binding != nullptr && binding(format);
    }

    SystemInfoTestServices m_Services;
    BuildSettings* m_BuildSettings = nullptr;
    GameManager* m_SavedBuildSettings = nullptr;
};

TEST_F(SystemInfoBindingsTest, ABuildWithoutShadowsHasNoneWhateverTheDeviceSupports)
{
    struct ShadowRow
    {
        bool buildHasShadows;
        bool rawDepthCaps;
        bool shadows;
        bool rawDepth;
    };
    // The first row shows the build switch masking both answers, even with the raw depth
    // capability on. The last shows the capability deciding only the raw depth answer: shadows
    // stay on.
    const ShadowRow rows[] = {
        {false, true, false, false},
        {true, true, true, true},
        {true, false, true, false},
    };
    for (const ShadowRow& row : rows)
    {
        SCOPED_TRACE(std::string("build shadows ") + (row.buildHasShadows ? "on" : "off") + ", raw depth caps " +
            (row.rawDepthCaps ? "on" : "off"));
        // Frees the object of the previous row, since UseBuildSettings is about to overwrite the
        // pointer; TearDown frees the last one.
        if (m_BuildSettings != nullptr)
            DestroyObjectInstance(m_BuildSettings);
        UseBuildSettings(row.buildHasShadows);
        m_Services.caps.supportsRawShadowDepthSampling = row.rawDepthCaps;
        EXPECT_EQ(Get<bool>("get_supportsShadows"), row.shadows);
        EXPECT_EQ(Get<bool>("get_supportsRawShadowDepthSampling"), row.rawDepth);
    }
}

TEST_F(SystemInfoBindingsTest, FeatureAnswersComeFromTheirCapabilityBitsAndFields)
{
    struct BitRow
    {
        const char* property;
        uint32_t bit;
    };
    const BitRow rows[] = {
        {"get_supports2DArrayTextures", 0x400},
        {"get_supportsInstancing", 0x800},
        {"get_supportsCubemapArrayTextures", 0x2000},
        {"get_supportsComputeShaders", 0x4000},
    };
    for (const BitRow& row : rows)
    {
        SCOPED_TRACE(row.property);
        // Every bit but the tested one is set first, then that bit alone. For 0x800 the masks are
        // 0xFFFFF7FF and 0x800, so a binding that read a neighbouring bit would fail one of the
        // two checks.
        m_Services.caps.shaderCaps = ~row.bit;
        EXPECT_FALSE(Get<bool>(row.property));
        m_Services.caps.shaderCaps = row.bit;
        EXPECT_TRUE(Get<bool>(row.property));
    }

    m_Services.caps.videoMemoryMB = 127.9f;
    EXPECT_EQ(Get<int32_t>("get_graphicsMemorySize"), 127) << "truncated, not rounded";
    // The capability is stated the other way round from the property, so true here must come out
    // as false.
    m_Services.caps.uvStartsAtBottom = true;
    EXPECT_FALSE(Get<bool>("get_graphicsUVStartsAtTop"));
    m_Services.caps.renderTextureSupport = 0;
    EXPECT_FALSE(Get<bool>("get_supportsImageEffects"));
    // The support level is a number, and the property reduces it to a bool; 2 has to count as
    // supported.
    m_Services.caps.sparseTextureSupport = 2;
    EXPECT_TRUE(Get<bool>("get_supportsSparseTextures"));
    EXPECT_FLOAT_EQ(Get<float>("get_batteryLevel"), -1.0f);
    EXPECT_FALSE(Get<bool>("get_supportsAudio")) << "no audio module is published";
    EXPECT_EQ(Get<int32_t>("get_graphicsDeviceType"), 4) << "the seam's renderer";
}

TEST_F(SystemInfoBindingsTest, TheValidFormatValuesAtBothEndsReachTheDevicesTables)
{
    EXPECT_FALSE(Supports("SupportsTextureFormat", 1));
    // The false answer alone could also mean the binding refused the value itself; the recorded
    // format proves that the device was asked.
    EXPECT_EQ(m_Services.lastFormat, 1);
    EXPECT_TRUE(Supports("SupportsTextureFormat", 63));
    EXPECT_FALSE(Supports("SupportsRenderTextureFormat", 0));
    // Both queries record into the same field, which held 63 after the call before, so 0 can only
    // come from this render texture query.
    EXPECT_EQ(m_Services.lastFormat, 0);
    EXPECT_TRUE(Supports("SupportsRenderTextureFormat", 27));
}
} // namespace
