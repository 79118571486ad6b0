// The proxy volume family's native side on the fake runtime over a real LightProbeProxyVolume on a
// GameObject: the names in order, every setter's dirty rule (an equal value leaves the volume
// clean, a different one or a NaN marks it), Update, the world bounds, feature support by device
// and tier, and a destroyed volume.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"

namespace
{
// The names test puts the class prefix on each entry and compares the result, element by element,
// with what the registrar emits. Moving an entry therefore fails the test even when the set of
// names is unchanged.
const std::vector<std::string> kProxyVolumeCallOrder = {"INTERNAL_get_boundsGlobal", "INTERNAL_get_sizeCustom",
    "INTERNAL_set_sizeCustom", "INTERNAL_get_originCustom", "INTERNAL_set_originCustom", "get_boundingBoxMode",
    "set_boundingBoxMode", "get_resolutionMode", "set_resolutionMode", "get_probePositionMode", "set_probePositionMode",
    "get_refreshMode", "set_refreshMode", "get_probeDensity", "set_probeDensity", "get_gridResolutionX",
    "set_gridResolutionX", "get_gridResolutionY", "set_gridResolutionY", "get_gridResolutionZ", "set_gridResolutionZ",
    "Update", "get_isFeatureSupported"};

// The caller spells out the native signature, so the template argument has to match the registered
// function's own. The null check is an EXPECT because gtest's ASSERT macros need a void function;
// a missing name is reported with its member before the pointer is returned.
template<class Function>
Function* VolumeCall(const std::string& member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterLightProbeProxyVolumeBindings, "QueltEngine.LightProbeProxyVolume::" + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using ObjectPtr = ScriptingObjectPtr;
// NaN compares unequal even to itself, so a setter that detects change by equality sees a new
// value each time it is given one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Gives each test its own GameObject carrying a real volume, plus the script wrapper that the
// bindings take as receiver. Tests act through the wrapper and check through m_Volume, so both
// sides of a binding are seen. m_Volume is borrowed from the GameObject, and the runtime, being a
// member, is still alive when TearDown destroys that object.
class LightProbeProxyVolumeBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the object below is put together from class names.
        EnsureAllClassesRegistered();
        m_GameObject = &CreateGameObject("Proxy Volume Binding", {"Transform", "LightProbeProxyVolume"});
        m_Volume = static_cast<LightProbeProxyVolume*>(
            FindComponentOfType(*m_GameObject, *LightProbeProxyVolume::GetClassTypeRecord()));
        // A fatal failure here makes gtest skip the test body, and it stops SetUp before the null
        // pointer is dereferenced for the wrapper.
        ASSERT_NE(m_Volume, nullptr);
        m_Self = m_Runtime.WrapperOf(*m_Volume);
    }
    void TearDown() override { DestroyObject(m_GameObject); }

    /// Runs `set` on a clean volume; whether it left the volume dirty.
    bool Dirties(const std::function<void()>& set)
    {
        // Creation and earlier setter calls may have left the volume dirty, so the flag is cleared
        // first and the answer reflects `set` alone.
        m_Volume->ClearDirty();
        set();
        return m_Volume->IsDirty();
    }

    FakeScriptingRuntime m_Runtime;
    GameObject* m_GameObject = nullptr;
    LightProbeProxyVolume* m_Volume = nullptr;
    ObjectPtr m_Self = nullptr;
};
} // namespace

TEST(LightProbeProxyVolumeBindingNames, RegistersItsTwentyThreeNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kProxyVolumeCallOrder)
        fullNames.push_back("QueltEngine.LightProbeProxyVolume::" + name);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterLightProbeProxyVolumeBindings, fullNames));
    std::vector<std::string> registered;
    // Runs the registrar again and keeps its order; comparing whole vectors catches a moved,
    // missing or additional name.
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterLightProbeProxyVolumeBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

// Works from whatever value each property holds, so no defaults are assumed beyond one thing:
// current + 1 must be a value the setter accepts. From a mode of 2 or a resolution of 32 the step
// would be corrected, and the read-back would differ.
TEST_F(LightProbeProxyVolumeBindings, IntegerSettersMarkTheVolumeOnlyWhenTheValueChanges)
{
    for (const char* property : {"boundingBoxMode", "resolutionMode", "probePositionMode", "refreshMode",
             "gridResolutionX", "gridResolutionY", "gridResolutionZ"})
    {
        SCOPED_TRACE(property);
        auto set = VolumeCall<void(ObjectPtr, int32_t)>(std::string("set_") + property);
        auto get = VolumeCall<int32_t(ObjectPtr)>(std::string("get_") + property);
        const int32_t current = get(m_Self);
        EXPECT_FALSE(Dirties([&] { set(m_Self, current); })) << "the same value";
        EXPECT_TRUE(Dirties([&] { set(m_Self, current + 1); })) << "a new value";
        EXPECT_EQ(get(m_Self), current + 1);
        EXPECT_FALSE(Dirties([&] { set(m_Self, current + 1); })) << "the new value again";
    }
    // Each axis keeps the other two.
    VolumeCall<void(ObjectPtr, int32_t)>("set_gridResolutionX")(m_Self, 7);
    VolumeCall<void(ObjectPtr, int32_t)>("set_gridResolutionY")(m_Self, 9);
    VolumeCall<void(ObjectPtr, int32_t)>("set_gridResolutionZ")(m_Self, 11);
    // Read only after all three writes, and from the volume itself: X has to survive two later
    // setters and Y one. Three different numbers also reveal a setter that writes the wrong axis.
    EXPECT_EQ(m_Volume->GetResolutionX(), 7u);
    EXPECT_EQ(m_Volume->GetResolutionY(), 9u);
    EXPECT_EQ(m_Volume->GetResolutionZ(), 11u);
}

// The two kinds of property treat a bad value differently: a bounding box mode outside 0 to 2
// falls back to 0, while a resolution moves to the nearer end of 1 to 32.
TEST_F(LightProbeProxyVolumeBindings, ScriptValuesOutsideTheirRangesAreKeptInThem)
{
    auto setMode = VolumeCall<void(ObjectPtr, int32_t)>("set_boundingBoxMode");
    auto getMode = VolumeCall<int32_t(ObjectPtr)>("get_boundingBoxMode");
    for (int32_t mode : {7, -1, 3})
    {
        // Puts a nonzero mode in place first, so the 0 read below must come from the second call.
        // Without it, a setter that ignored bad values could still pass.
        setMode(m_Self, 2);
        setMode(m_Self, mode);
        EXPECT_EQ(getMode(m_Self), 0) << "mode " << mode << " is automatic local";
    }
    struct Row
    {
        int32_t value;
        int32_t kept;
    };
    auto setX = VolumeCall<void(ObjectPtr, int32_t)>("set_gridResolutionX");
    auto getX = VolumeCall<int32_t(ObjectPtr)>("get_gridResolutionX");
    // The negative rows need the limit applied while the value is still signed: -1 read as
    // unsigned is 4294967295 and would end at 32 instead of 1. 33 is the first value too high, and
    // 32 shows that the upper end itself is allowed.
    for (const Row& row : {Row{-1, 1}, Row{0, 1}, Row{33, 32}, Row{INT32_MIN, 1}, Row{INT32_MAX, 32}, Row{32, 32}})
    {
        setX(m_Self, row.value);
        EXPECT_EQ(getX(m_Self), row.kept) << "resolution " << row.value;
    }
}

TEST_F(LightProbeProxyVolumeBindings, FloatAndVectorSettersCountANaNAsAChangeEveryTime)
{
    auto setDensity = VolumeCall<void(ObjectPtr, float)>("set_probeDensity");
    EXPECT_FALSE(Dirties([&] { setDensity(m_Self, m_Volume->GetProbeDensity()); }));
    EXPECT_TRUE(Dirties([&] { setDensity(m_Self, 0.5f); }));
    // 0.5 is exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(VolumeCall<float(ObjectPtr)>("get_probeDensity")(m_Self), 0.5f);
    EXPECT_TRUE(Dirties([&] { setDensity(m_Self, kNaN); }));
    EXPECT_TRUE(Dirties([&] { setDensity(m_Self, kNaN); })) << "a stored NaN equals nothing";

    for (const char* property : {"sizeCustom", "originCustom"})
    {
        SCOPED_TRACE(property);
        auto set = VolumeCall<void(ObjectPtr, const Vector3f*)>(std::string("INTERNAL_set_") + property);
        auto get = VolumeCall<void(ObjectPtr, Vector3f*)>(std::string("INTERNAL_get_") + property);
        const Vector3f value(3.0f, 4.0f, 5.0f);
        EXPECT_TRUE(Dirties([&] { set(m_Self, &value); }));
        Vector3f read;
        get(m_Self, &read);
        EXPECT_EQ(read, value);
        EXPECT_FALSE(Dirties([&] { set(m_Self, &value); })) << "the same vector";
        // Only the last component changes, which a comparison that stopped after x or y would
        // miss.
        const Vector3f changedZ(3.0f, 4.0f, 6.0f);
        EXPECT_TRUE(Dirties([&] { set(m_Self, &changedZ); })) << "one component differs";
        const Vector3f withNaN(3.0f, kNaN, 6.0f);
        EXPECT_TRUE(Dirties([&] { set(m_Self, &withNaN); }));
        // x and z match the stored vector, so the NaN in y alone has to count as the change.
        EXPECT_TRUE(Dirties([&] { set(m_Self, &withNaN); })) << "the same NaN vector again";
    }
}

// Update takes no value to compare, so it has to mark the volume on a second call just as on the
// first; Dirties clears the flag between them.
TEST_F(LightProbeProxyVolumeBindings, UpdateAlwaysMarksAndTheBoundsAreTheLastComputed)
{
    EXPECT_TRUE(Dirties([&] { VolumeCall<void(ObjectPtr)>("Update")(m_Self); }));
    EXPECT_TRUE(Dirties([&] { VolumeCall<void(ObjectPtr)>("Update")(m_Self); }));
    // The box is stored natively and read back through the out pointer. Its centre and extent
    // differ in every component, so swapping the two would show.
    m_Volume->SetBoundsGlobal(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 4.0f)));
    AABB bounds;
    VolumeCall<void(ObjectPtr, AABB*)>("INTERNAL_get_boundsGlobal")(m_Self, &bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.25f, 4.0f));
}

TEST_F(LightProbeProxyVolumeBindings, ADestroyedVolumeRaisesAnEmptyNullReferenceAndTheVectorIsReadFirst)
{
    ObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("LightProbeProxyVolume"));
    // The explicit ObjectPtr around nullptr gives both list entries one type, which the braced
    // list needs for deduction.
    for (ObjectPtr receiver : {ObjectPtr(nullptr), gone})
    {
        // 3 is a valid resolution, so the exception can only be about the receiver.
        std::optional<FakeManagedException> raised =
            CatchManaged([&] { VolumeCall<void(ObjectPtr, int32_t)>("set_gridResolutionX")(receiver, 3); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
        EXPECT_TRUE(CatchManaged([&] { VolumeCall<void(ObjectPtr)>("Update")(receiver); }).has_value());
    }
    // A null vector is the caller's fault, reported before the receiver.
    std::optional<FakeManagedException> raised =
        CatchManaged([&] { VolumeCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_sizeCustom")(gone, nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "ArgumentNullException");
}

// The answer is true only when the installed device can run volumes and the active tier's switch
// is on; each step below turns off one half while the other stays on. The binding takes no
// receiver, so no volume is created.
TEST(LightProbeProxyVolumeFeatureSupport, FollowsTheActiveTiersSwitchOnADeviceThatRunsVolumes)
{
    EnsureAllClassesRegistered();
    FillGlobalManagerTableTypes();
    // The device and the settings manager are global state shared with other tests, so both are
    // kept here and put back at the end.
    GfxDevice* previous = GetGfxDevice();
    Object* savedSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    auto supported = VolumeCall<bool()>("get_isFeatureSupported");
    {
        TracingGfxDevice device(kGfxRendererOpenGLCore);
        SetGfxDevice(&device);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        device.SetCaps(caps);
        // Establishes the device half first, so the false answers in the steps that follow come
        // from the settings.
        ASSERT_TRUE(IsLightProbeProxyVolumeSupported());

        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, nullptr);
        EXPECT_FALSE(supported()) << "no graphics settings: no tier allows volumes";

        GraphicsSettings* settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        ASSERT_NE(settings, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings);
        for (int32_t tier = 0; tier < 3; ++tier)
            settings->GetTierSettings(tier).enableLPPV = false;
        struct Row
        {
            int32_t activeTier;
            int32_t enabledTier;
            bool expected;
        };
        // Rows 2/1 and 1/0 have a switch on, but not the active tier's; a lookup fixed on tier 0
        // would wrongly give true for 1/0 and false for 2/2.
        for (const Row& row : {Row{2, 2, true}, Row{2, 1, false}, Row{0, 0, true}, Row{1, 0, false}})
        {
            SCOPED_TRACE("active tier " + std::to_string(row.activeTier) + ", enabled " + std::to_string(row.enabledTier));
            // Rewrites all three switches for each row, so nothing carries over from the row
            // before.
            for (int32_t tier = 0; tier < 3; ++tier)
                settings->GetTierSettings(tier).enableLPPV = tier == row.enabledTier;
            GetGpuCapabilities().activeTier = row.activeTier;
            EXPECT_EQ(supported(), row.expected);
        }

        // Every tier allows volumes, but the device cannot run them.
        for (int32_t tier = 0; tier < 3; ++tier)
            settings->GetTierSettings(tier).enableLPPV = true;
        // With every switch on, it no longer matters which tier is active after SetCaps, and a
        // false answer has to come from the device.
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kNoVolumeTextures, caps);
        device.SetCaps(caps);
        EXPECT_FALSE(supported()) << "no volume textures";
        TracingGfxDevice es2(kGfxRendererOpenGLES20);
        SetGfxDevice(&es2);
        // The same preset passed on the OpenGL core device above, so only the renderer kind
        // differs.
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        es2.SetCaps(caps);
        EXPECT_FALSE(supported()) << "a device kind without volumes";
        // Makes `device` current again before the block ends and es2 is destroyed.
        SetGfxDevice(&device);

        // The table gets its old entry back before `settings` is destroyed, so it does not keep a
        // pointer to a dead object.
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, savedSettings);
        DestroyObjectInstance(settings);
    }
    SetGfxDevice(previous);
}
