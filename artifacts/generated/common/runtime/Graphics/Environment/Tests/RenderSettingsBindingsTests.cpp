// The render settings bindings on the fake runtime over a real RenderSettings in the active
// scene's manager slot, with a tracing device that receives the fog built-ins: the names in
// order, values stored through the settings' setters and what each re-applies (fog keywords and
// built-ins, the ambient probe in use, the reflection-probe manager's default), the reflection
// intensity that leaves an equal value alone, the ambient probe's 0.00001 tolerance, the
// consistency clamps, object properties as wrappers, the reset, and no settings at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Lighting/Tests/MadeTestObjects.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"

namespace
{
// Getter and setter stand in pairs after the two plain calls. The list is compared in order with
// the registrations, so both have to change together.
const std::vector<std::string> kRenderSettingsCallOrder = {"GetRenderSettings", "Reset", "get_fog", "set_fog",
    "get_fogMode", "set_fogMode", "INTERNAL_get_fogColor", "INTERNAL_set_fogColor", "get_fogDensity", "set_fogDensity",
    "get_fogStartDistance", "set_fogStartDistance", "get_fogEndDistance", "set_fogEndDistance", "get_ambientMode",
    "set_ambientMode", "INTERNAL_get_ambientLight", "INTERNAL_set_ambientLight", "INTERNAL_get_ambientSkyColor",
    "INTERNAL_set_ambientSkyColor", "INTERNAL_get_ambientEquatorColor", "INTERNAL_set_ambientEquatorColor",
    "INTERNAL_get_ambientGroundColor", "INTERNAL_set_ambientGroundColor", "get_ambientIntensity", "set_ambientIntensity",
    "INTERNAL_get_ambientProbe", "INTERNAL_set_ambientProbe", "INTERNAL_get_subtractiveShadowColor",
    "INTERNAL_set_subtractiveShadowColor", "get_reflectionIntensity", "set_reflectionIntensity", "get_reflectionBounces",
    "set_reflectionBounces", "get_defaultReflectionMode", "set_defaultReflectionMode", "get_defaultReflectionResolution",
    "set_defaultReflectionResolution", "get_customReflection", "set_customReflection", "get_haloStrength",
    "set_haloStrength", "get_flareStrength", "set_flareStrength", "get_flareFadeSpeed", "set_flareFadeSpeed",
    "get_skybox", "set_skybox", "get_sun", "set_sun"};

// The fog keywords' indices in the global keyword set.
constexpr int32_t kFogLinearKeyword = 16;
constexpr int32_t kFogExpKeyword = 17;
constexpr int32_t kFogExp2Keyword = 18;

// Finds a render settings binding. These calls take no receiver, so signatures list just the value
// or nothing: float() for a getter, void(float) for a setter. An unknown name fails the test and
// yields null, which the caller must not call.
template<class Function>
Function* RenderSettingsCall(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterRenderSettingsBindings, std::string("QueltEngine.RenderSettings::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

TEST(RenderSettingsBindingNames, RegistersItsFiftyNamesOnceInOrder)
{
    // The helper puts the class name in front of each entry and checks both the number of
    // registrations and their order.
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterRenderSettingsBindings, "QueltEngine.RenderSettings", kRenderSettingsCallOrder));
}

// Swaps a new RenderSettings into the global manager slot for each test and puts the previous
// manager and the shader keywords back afterwards. The bindings find their settings through that
// slot, so replacing the slot is enough to direct them to the test's object.
class RenderSettingsBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Class registration, the manager table's types and the class's own initialisation come
        // first, because the object created below and the slot it goes into depend on them.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        RenderSettings::InitializeClass();
        // Copied before any setter runs: the fog setters change the process-wide keyword set,
        // which other tests share.
        m_PreviousKeywords = GetGlobalShaderState().GetKeywords();
        m_Saved = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
        settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
        ASSERT_NE(settings, nullptr);
        // Gives the object its defaults before the slot points to it; later tests rely on them,
        // such as a fog density of 0.01 and fog off.
        settings->Reset();
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings);
    }
    void TearDown() override
    {
        // The slot gets its former manager back before the test's settings are destroyed, so it
        // never points to a destroyed object.
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_Saved);
        // Destroys what Make() created, while the settings that may hold IDs of those objects
        // still exist.
        m_Made.DestroyAll();
        // TearDown also runs when the assertion in SetUp failed, and then there is nothing to
        // destroy.
        if (settings != nullptr)
            DestroyObjectInstance(settings);
        // Restored after the settings are gone, so nothing done during their destruction can leave
        // a fog keyword on.
        GetGlobalShaderState().GetKeywords() = m_PreviousKeywords;
        RenderSettings::CleanupClass();
    }

    // Creates an object that the fixture owns and destroys in TearDown. Tests must not destroy it
    // themselves; an object that has to die in mid-test is created directly instead.
    template<class Class>
    Class* Make()
    {
        return m_Made.Make<Class>();
    }

    static bool Keyword(int32_t index) { return GetGlobalShaderState().GetKeywords().IsEnabled(index); }
    // Reads a built-in vector from the tracing device, where the fog setters' results arrive.
    Vector4f Builtin(const char* name)
    {
        // The index stays -1 for an unknown name. The function then returns -1 in each component,
        // which no test expects, instead of reading with a bad index.
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index >= 0 ? device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f(-1, -1, -1, -1);
    }

    static ColorRGBAf GetColor(const char* getter)
    {
        // Starts from -1 in every channel, so a getter that wrote nothing would be noticed. The
        // test without settings depends on this when it expects zeros.
        ColorRGBAf value(-1.0f, -1.0f, -1.0f, -1.0f);
        RenderSettingsCall<void(ColorRGBAf*)>(getter)(&value);
        return value;
    }
    static void SetColor(const char* setter, const ColorRGBAf& value) { RenderSettingsCall<void(const ColorRGBAf*)>(setter)(&value); }
    // Fetches the probe through the binding by value, so a test can keep one copy while it sets
    // another.
    static SphericalHarmonicsL2 GetProbe()
    {
        SphericalHarmonicsL2 probe;
        RenderSettingsCall<void(SphericalHarmonicsL2*)>("INTERNAL_get_ambientProbe")(&probe);
        return probe;
    }
    static void SetProbe(const SphericalHarmonicsL2& probe)
    {
        RenderSettingsCall<void(const SphericalHarmonicsL2*)>("INTERNAL_set_ambientProbe")(&probe);
    }

    // Declared first, so the device exists before the settings are made and is destroyed after the
    // other members; fog values pushed during SetUp or TearDown still have a device.
    InstalledTracingGfxDevice device;
    FakeScriptingRuntime runtime;
    RenderSettings* settings = nullptr;

private:
    Object* m_Saved = nullptr;
    ShaderKeywordBits m_PreviousKeywords;
    // Owned here and emptied explicitly in TearDown, not left to the destructor, because the
    // objects have to go at a fixed point between the other steps.
    MadeTestObjects m_Made;
};

// Exact comparison of all four channels, alpha included. It suits values that are stored and read
// back without arithmetic.
bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(RenderSettingsBindings, FloatSettersStoreThroughTheSettingsAndReadBack)
{
    // Each row pairs a property name with an accessor on the settings object. That tells a value
    // really stored in the settings from one the getter and setter merely agree on.
    const struct
    {
        const char* property;
        float value;
        std::function<float(const RenderSettings&)> stored;
    } rows[] = {
        {"fogDensity", 0.25f, [](const RenderSettings& s) { return s.GetFogDensity(); }},
        {"fogStartDistance", 12.0f, [](const RenderSettings& s) { return s.GetLinearFogStart(); }},
        {"fogEndDistance", 40.0f, [](const RenderSettings& s) { return s.GetLinearFogEnd(); }},
        {"ambientIntensity", 1.5f, [](const RenderSettings& s) { return s.GetAmbientIntensity(); }},
        {"reflectionIntensity", 0.75f, [](const RenderSettings& s) { return s.GetReflectionIntensity(); }},
        {"haloStrength", 0.3f, [](const RenderSettings& s) { return s.GetHaloStrength(); }},
        {"flareStrength", 2.0f, [](const RenderSettings& s) { return s.GetFlareStrength(); }},
        {"flareFadeSpeed", 7.0f, [](const RenderSettings& s) { return s.GetFlareFadeSpeed(); }},
    };
    for (const auto& row : rows)
    {
        // The joined string is a temporary that lives until the end of the full expression, so its
        // c_str() stays valid during the lookup and the call.
        RenderSettingsCall<void(float)>(("set_" + std::string(row.property)).c_str())(row.value);
        EXPECT_EQ(row.stored(*settings), row.value) << row.property;
        EXPECT_EQ(RenderSettingsCall<float()>(("get_" + std::string(row.property)).c_str())(), row.value) << row.property;
    }
}

TEST_F(RenderSettingsBindings, FogSettersReapplyTheKeywordsAndBuiltins)
{
    // Fog has to be on before the modes are tried, since the keywords are set just while it is on;
    // the last part of this test shows them all cleared.
    RenderSettingsCall<void(bool)>("set_fog")(true);
    EXPECT_TRUE(RenderSettingsCall<bool()>("get_fog")());
    // Modes 1, 2 and 3 stand for linear, exponential and squared exponential fog, each with one
    // keyword of its own.
    const struct
    {
        int32_t mode;
        int32_t keyword;
    } modes[] = {{1, kFogLinearKeyword}, {2, kFogExpKeyword}, {3, kFogExp2Keyword}};
    for (const auto& row : modes)
    {
        RenderSettingsCall<void(int32_t)>("set_fogMode")(row.mode);
        EXPECT_EQ(RenderSettingsCall<int32_t()>("get_fogMode")(), row.mode);
        // All three keywords are checked for each mode, so a setter that turned on the new one
        // without clearing the previous one would fail.
        for (int32_t keyword : {kFogLinearKeyword, kFogExpKeyword, kFogExp2Keyword})
            EXPECT_EQ(Keyword(keyword), keyword == row.keyword) << "mode " << row.mode << " keyword " << keyword;
    }
    // Fog is still on in mode 3 here, so the density reaches the device at once, in the x
    // component.
    RenderSettingsCall<void(float)>("set_fogDensity")(0.5f);
    EXPECT_EQ(Builtin("quelt_FogDensity").x, 0.5f);
    const ColorRGBAf fogColor(0.25f, 0.5f, 0.75f, 1.0f);
    SetColor("INTERNAL_set_fogColor", fogColor);
    EXPECT_TRUE(SameColor(GetColor("INTERNAL_get_fogColor"), fogColor));
    RenderSettingsCall<void(bool)>("set_fog")(false);
    for (int32_t keyword : {kFogLinearKeyword, kFogExpKeyword, kFogExp2Keyword})
        EXPECT_FALSE(Keyword(keyword)) << keyword;
    // With fog off the device gets density 0 instead of the 0.5 set above; what is pushed depends
    // on the switch and not just on the stored density.
    EXPECT_EQ(Builtin("quelt_FogDensity").x, 0.0f);
}

TEST_F(RenderSettingsBindings, AmbientLightIsTheSkyColourAndTheAmbientSettersReapplyTheProbeInUse)
{
    // Flat mode makes the probe in use follow the single ambient colour, which the coefficient
    // comparison below needs.
    RenderSettingsCall<void(int32_t)>("set_ambientMode")(RenderSettings::kAmbientFlat);
    EXPECT_EQ(RenderSettingsCall<int32_t()>("get_ambientMode")(), RenderSettings::kAmbientFlat);
    // Taken before the colour changes. A different first coefficient afterwards shows that the
    // setter rebuilt the probe and did not merely store the colour.
    const float constantBefore = settings->GetAmbientProbeInUse().m_Coefficients[0];
    const ColorRGBAf light(0.9f, 0.1f, 0.2f, 1.0f);
    SetColor("INTERNAL_set_ambientLight", light);
    // One stored colour is read through both names. The sky setter further down is then read back
    // through the ambient light getter, which proves the link in the other direction.
    EXPECT_TRUE(SameColor(GetColor("INTERNAL_get_ambientSkyColor"), light));
    EXPECT_TRUE(SameColor(GetColor("INTERNAL_get_ambientLight"), light));
    EXPECT_TRUE(SameColor(settings->GetAmbientSkyColor(), light));
    EXPECT_NE(settings->GetAmbientProbeInUse().m_Coefficients[0], constantBefore);

    const ColorRGBAf sky(0.3f, 0.3f, 0.3f, 1.0f);
    SetColor("INTERNAL_set_ambientSkyColor", sky);
    EXPECT_TRUE(SameColor(GetColor("INTERNAL_get_ambientLight"), sky));
    // These three colours have storage of their own, so each row names its setter, its getter and
    // the accessor that shows the stored value.
    const struct
    {
        const char* setter;
        const char* getter;
        std::function<const ColorRGBAf&(const RenderSettings&)> stored;
    } colours[] = {
        {"INTERNAL_set_ambientEquatorColor", "INTERNAL_get_ambientEquatorColor",
            [](const RenderSettings& s) -> const ColorRGBAf& { return s.GetAmbientEquatorColor(); }},
        {"INTERNAL_set_ambientGroundColor", "INTERNAL_get_ambientGroundColor",
            [](const RenderSettings& s) -> const ColorRGBAf& { return s.GetAmbientGroundColor(); }},
        {"INTERNAL_set_subtractiveShadowColor", "INTERNAL_get_subtractiveShadowColor",
            [](const RenderSettings& s) -> const ColorRGBAf& { return s.GetSubtractiveShadowColor(); }},
    };
    // Four different channel values, with alpha not 1, so a swapped channel or a forced alpha
    // would show. The colours share one value; the stored accessor tells whether each setter
    // reached its own field.
    const ColorRGBAf value(0.125f, 0.25f, 0.375f, 0.5f);
    for (const auto& row : colours)
    {
        SetColor(row.setter, value);
        EXPECT_TRUE(SameColor(row.stored(*settings), value)) << row.setter;
        EXPECT_TRUE(SameColor(GetColor(row.getter), value)) << row.getter;
    }
}

TEST_F(RenderSettingsBindings, TheAmbientProbeChangesOnlyBeyondItsTolerance)
{
    // Coefficients run 0.1, 0.2 and so on up to 2.7 at index 26. All differ, so the loop after the
    // first set also proves their order.
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.m_Coefficients[i] = 0.1f * float(i + 1);
    SetProbe(probe);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        ASSERT_EQ(GetProbe().m_Coefficients[i], probe.m_Coefficients[i]) << i;

    // The deltas lie on either side of the 0.00001 tolerance, with both signs tried below it. Near
    // 2.7 neighbouring floats are about 0.00000024 apart, so even a nudge of 0.000001 gives a
    // really different value that the setter chooses to ignore.
    const struct
    {
        float delta;
        bool changes;
    } rows[] = {{0.000001f, false}, {-0.000001f, false}, {0.00002f, true}};
    for (const auto& row : rows)
    {
        SetProbe(probe);
        // Read back rather than assumed, so a row that must not change is compared with what the
        // settings held just before the nudge.
        const SphericalHarmonicsL2 stored = GetProbe();
        SphericalHarmonicsL2 nudged = probe;
        // The last coefficient is nudged, so a comparison that stopped early would miss the third
        // row's change.
        nudged.m_Coefficients[26] += row.delta;
        SetProbe(nudged);
        EXPECT_EQ(GetProbe().m_Coefficients[26], row.changes ? nudged.m_Coefficients[26] : stored.m_Coefficients[26])
            << row.delta;
    }
    // Every coefficient nudged within the tolerance: still nothing changes.
    SetProbe(probe);
    // The 27 nudges of 0.000001 add up to 0.000027, more than the tolerance. Since nothing may
    // change, the tolerance applies to each coefficient by itself and not to their sum.
    SphericalHarmonicsL2 all = probe;
    for (float& coefficient : all.m_Coefficients)
        coefficient += 0.000001f;
    SetProbe(all);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(GetProbe().m_Coefficients[i], probe.m_Coefficients[i]) << i;
}

TEST_F(RenderSettingsBindings, ReflectionSettersHandTheDefaultToTheProbeManagerUnlessTheIntensityIsUnchanged)
{
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(probes, nullptr);
    // The first change goes on to the reflection probe manager, as the next check shows.
    RenderSettingsCall<void(float)>("set_reflectionIntensity")(0.5f);
    EXPECT_EQ(probes->GetDefaultIntensity(), 0.5f);
    // An equal intensity touches nothing: the manager keeps what it was given since.
    probes->SetDefaultTexture(777, 0.25f);
    // Texture 777 and intensity 0.25 were put into the manager directly and differ from what the
    // settings hold. If the setter handed its default over again, both would be overwritten.
    RenderSettingsCall<void(float)>("set_reflectionIntensity")(0.5f);
    EXPECT_EQ(probes->GetDefaultTextureID(), 777);
    EXPECT_EQ(probes->GetDefaultIntensity(), 0.25f);

    Cubemap* cubemap = Make<Cubemap>();
    ScriptingObjectPtr wrapper = runtime.WrapperOf(*cubemap);
    // Stores the cubemap's instance ID in the settings; the manager is not looked at until custom
    // mode is chosen.
    RenderSettingsCall<void(ScriptingObjectPtr)>("set_customReflection")(wrapper);
    EXPECT_EQ(settings->GetCustomReflectionID(), cubemap->GetInstanceID());
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_customReflection")(), wrapper);
    // Choosing custom mode hands over the stored cubemap together with the stored intensity, so
    // the manager's 0.25 gives way to 0.5.
    RenderSettingsCall<void(int32_t)>("set_defaultReflectionMode")(RenderSettings::kReflectionCustom);
    EXPECT_EQ(RenderSettingsCall<int32_t()>("get_defaultReflectionMode")(), RenderSettings::kReflectionCustom);
    EXPECT_EQ(probes->GetDefaultTextureID(), cubemap->GetInstanceID());
    EXPECT_EQ(probes->GetDefaultIntensity(), 0.5f);
    // Custom mode is still on, so clearing the cubemap reaches the manager at once and its default
    // texture becomes 0.
    RenderSettingsCall<void(ScriptingObjectPtr)>("set_customReflection")(nullptr);
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_customReflection")(), nullptr);
    EXPECT_EQ(probes->GetDefaultTextureID(), 0);
}

TEST_F(RenderSettingsBindings, BouncesAndResolutionRunTheConsistencyCheck)
{
    // Bounces are held between 1 and 5: 9 becomes 5, 0 becomes 1 and 3 stays. The resolution has a
    // lower limit of 2, so 1 becomes 2, while 256 passes.
    const struct
    {
        const char* property;
        int32_t value;
        int32_t expected;
    } rows[] = {{"reflectionBounces", 9, 5}, {"reflectionBounces", 0, 1}, {"reflectionBounces", 3, 3},
        {"defaultReflectionResolution", 1, 2}, {"defaultReflectionResolution", 256, 256}};
    for (const auto& row : rows)
    {
        // Out-of-range input raises no error; the corrected value is what the getter returns.
        RenderSettingsCall<void(int32_t)>(("set_" + std::string(row.property)).c_str())(row.value);
        EXPECT_EQ(RenderSettingsCall<int32_t()>(("get_" + std::string(row.property)).c_str())(), row.expected)
            << row.property << " " << row.value;
    }
}

TEST_F(RenderSettingsBindings, SkyboxAndSunCrossAsWrappers)
{
    Material* material = Make<Material>();
    ScriptingObjectPtr wrapper = runtime.WrapperOf(*material);
    RenderSettingsCall<void(ScriptingObjectPtr)>("set_skybox")(wrapper);
    EXPECT_EQ(settings->GetSkyboxMaterialID(), material->GetInstanceID());
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_skybox")(), wrapper);
    // A wrapper whose material is gone counts as null. It replaces the valid ID stored above with
    // 0 instead of leaving the old skybox in place.
    RenderSettingsCall<void(ScriptingObjectPtr)>("set_skybox")(runtime.DestroyedWrapper(runtime.EngineClass("Material")));
    EXPECT_EQ(settings->GetSkyboxMaterialID(), 0);
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_skybox")(), nullptr);

    // Without lights in the scene there is no sun to answer, whatever is stored.
    Material* notALight = Make<Material>();
    // The setter accepts any object and stores its ID without asking whether it is a light; that
    // question is left to the getter.
    RenderSettingsCall<void(ScriptingObjectPtr)>("set_sun")(runtime.WrapperOf(*notALight));
    EXPECT_EQ(settings->GetSunID(), notALight->GetInstanceID());
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_sun")(), nullptr);
    RenderSettingsCall<void(ScriptingObjectPtr)>("set_sun")(nullptr);
    EXPECT_EQ(settings->GetSunID(), 0);
}

/// Light operations that know which objects are lights and their records, for the sun; the
/// settings setters are not reached from here.
class SunLightOperations : public LightScriptOperations
{
public:
    // Releases the reference that Create returned for each record. The records must be out of the
    // light manager by then.
    ~SunLightOperations() override
    {
        for (const auto& [light, data] : records)
            data->Release();
    }
    /// Makes `light` a light with the record's type, colour, intensity and lightmapping; a baked
    /// light also carries the baked bake output, as one from a built scene does.
    SharedLightData& Add(Object& light, int32_t type, float intensity, const ColorRGBAf& color, int32_t lightmapping)
    {
        // The new record's reference is kept in the map until the destructor releases it. The
        // returned C++ reference is for passing on, not for releasing.
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = type;
        data->m_Intensity = intensity;
        data->m_Color = color;
        data->m_Lightmapping = lightmapping;
        data->m_BakingOutput.lightmappingMask = lightmapping == kLightmappingBaked ? 0x20002 : 0;
        records[&light] = data;
        return *data;
    }

    // Answers null for an object without a record. This is how a stored sun that is no light is
    // recognised.
    SharedLightData* GetLightData(Object& light) override
    {
        const auto found = records.find(&light);
        return found != records.end() ? found->second : nullptr;
    }
    // Returns the existing record without making a copy and dereferences the lookup, so it may be
    // called just for an object that was added.
    SharedLightData& MakeLightDataUnique(Object& light) override { return *GetLightData(light); }
    // Goes from a record back to its light by comparing addresses, since the light manager holds
    // records and the sun has to be returned as an object. An unknown record gives null.
    Object* GetLightOfData(const SharedLightData& data) override
    {
        for (const auto& [light, record] : records)
            if (record == &data)
                return light;
        return nullptr;
    }
    // The members from here on do nothing or return a fixed neutral value; they are here because
    // the interface requires them.
    void SetType(Object&, int32_t) override {}
    void SetColor(Object&, const ColorRGBAf&) override {}
    void SetIntensity(Object&, float) override {}
    void SetShadows(Object&, int32_t) override {}
    void SetCookie(Object&, Texture*) override {}
    void SetFlare(Object&, Object*) override {}
    int32_t GetFlare(const Object&) override { return 0; }
    void SetAlreadyLightmapped(Object&, bool) override {}
    void OnSettingChanged(Object&) override {}
    bool SetFalloffTable(Object&, const float*, int32_t) override { return false; }
    float GetAreaRange(const Object&) override { return 0.0f; }

    // Keyed by the object's address, with one record per light, so each light is added once. The
    // map gives no listing order for the sun; that comes from the order of the AddLight calls.
    std::map<Object*, SharedLightData*> records;
};

TEST_F(RenderSettingsBindings, TheSunIsTheStoredLightElseTheBrightestDirectionalLight)
{
    // A local object behind a global pointer: it has to be uninstalled before this scope ends,
    // which the last step of the test does.
    SunLightOperations lights;
    SetLightScriptOperations(&lights);
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // Listed in this order: "green" weighs 0.59 x 2 = 1.18, above "dim" (1.0) and "red" (0.9) and
    // level with the later "tie"; the point and baked-only lights do not count.
    const struct
    {
        const char* name;
        int32_t type;
        float intensity;
        ColorRGBAf color;
        int32_t lightmapping;
    } rows[] = {
        {"dim", kLightDirectional, 1.0f, white, kLightmappingRealtime},
        {"point", kLightPoint, 50.0f, white, kLightmappingRealtime},
        {"baked", kLightDirectional, 50.0f, white, kLightmappingBaked},
        {"green", kLightDirectional, 2.0f, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), kLightmappingMixed},
        {"tie", kLightDirectional, 2.0f, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), kLightmappingRealtime},
        {"red", kLightDirectional, 3.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), kLightmappingRealtime},
    };
    std::map<std::string, Object*> byName;
    for (const auto& row : rows)
    {
        // Plain materials serve as lights here, because being a light is decided by the installed
        // operations and not by the object's class.
        Object* light = Make<Material>();
        // The manager receives the record and not the object. The order of these calls is the
        // listing order that decides between equal weights.
        GetLightManager()->AddLight(&lights.Add(*light, row.type, row.intensity, row.color, row.lightmapping));
        byName[row.name] = light;
    }
    auto sun = [] { return RenderSettingsCall<ScriptingObjectPtr()>("get_sun")(); };
    auto setSun = [](ScriptingObjectPtr light) { RenderSettingsCall<void(ScriptingObjectPtr)>("set_sun")(light); };

    // With no stored sun the brightest light is chosen. "green" and "tie" both weigh 1.18, so this
    // also shows that the first of two equals is kept.
    EXPECT_EQ(sun(), runtime.WrapperOf(*byName["green"]));
    // A stored light wins without any weighing: "dim" has 1.0 against 1.18 and is still returned.
    setSun(runtime.WrapperOf(*byName["dim"]));
    EXPECT_EQ(sun(), runtime.WrapperOf(*byName["dim"]));
    // A stored object that is no light, and a light gone, give way to the brightest one.
    Material* notALight = Make<Material>();
    setSun(runtime.WrapperOf(*notALight));
    EXPECT_EQ(sun(), runtime.WrapperOf(*byName["green"]));
    // Made directly and not through Make(), since the test destroys it itself and the fixture must
    // not destroy it a second time.
    Material* gone = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    setSun(runtime.WrapperOf(*gone));
    // The settings still hold the ID of the destroyed object, so the getter has to cope with an ID
    // that no longer leads to anything.
    DestroyObjectInstance(gone);
    EXPECT_EQ(sun(), runtime.WrapperOf(*byName["green"]));
    setSun(nullptr);
    EXPECT_EQ(sun(), runtime.WrapperOf(*byName["green"]));

    // Every record leaves the light manager before the local operations object releases it, so the
    // manager keeps no pointer to a released record.
    for (const auto& [name, light] : byName)
        GetLightManager()->RemoveLight(lights.records[light]);
    // Nothing is stored and no light is listed, so neither source has an answer and the result is
    // null.
    EXPECT_EQ(sun(), nullptr);
    // Without the light operations nothing is known as a light, whatever is stored.
    setSun(runtime.WrapperOf(*byName["dim"]));
    // Also ends the global pointer's use of the local object before it goes out of scope.
    SetLightScriptOperations(nullptr);
    EXPECT_EQ(sun(), nullptr);
}

TEST_F(RenderSettingsBindings, ResetRestoresTheDefaultsAndReappliesThem)
{
    // Three values away from their defaults, so the checks after the reset cannot pass by
    // accident.
    RenderSettingsCall<void(bool)>("set_fog")(true);
    RenderSettingsCall<void(float)>("set_fogDensity")(0.5f);
    RenderSettingsCall<void(float)>("set_haloStrength")(0.9f);
    RenderSettingsCall<void()>("Reset")();
    EXPECT_FALSE(RenderSettingsCall<bool()>("get_fog")());
    // The defaults are a density of 0.01 and a halo strength of 0.5, not zero; zero is what the
    // getters give when there are no settings.
    EXPECT_EQ(RenderSettingsCall<float()>("get_fogDensity")(), 0.01f);
    EXPECT_EQ(RenderSettingsCall<float()>("get_haloStrength")(), 0.5f);
    // The loaded-state step re-applied the fog: off, so no keyword and no density.
    EXPECT_FALSE(Keyword(kFogExp2Keyword));
    // The stored density is 0.01 again, yet the device holds 0, because the reset also turned fog
    // off.
    EXPECT_EQ(Builtin("quelt_FogDensity").x, 0.0f);
}

TEST_F(RenderSettingsBindings, WithoutSettingsTheGettersReadNothingAndTheSettersChangeNothing)
{
    // Checked first with the settings in place, so the null after the slot is emptied is known to
    // come from the empty slot.
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("GetRenderSettings")(), runtime.WrapperOf(*settings));
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, nullptr);
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("GetRenderSettings")(), nullptr);
    // The setters and the reset must return quietly with no object to act on. They raise nothing,
    // unlike component bindings called on a missing receiver.
    RenderSettingsCall<void(bool)>("set_fog")(true);
    RenderSettingsCall<void(float)>("set_fogDensity")(0.5f);
    SetColor("INTERNAL_set_ambientLight", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    RenderSettingsCall<void()>("Reset")();
    EXPECT_FALSE(RenderSettingsCall<bool()>("get_fog")());
    // 0 and not the default of 0.01: the getter makes up an empty value and does not consult the
    // object that was taken out of the slot.
    EXPECT_EQ(RenderSettingsCall<float()>("get_fogDensity")(), 0.0f);
    // GetColor starts from -1 in each channel, so four zeros prove that the getter wrote its
    // result even without settings.
    EXPECT_TRUE(SameColor(GetColor("INTERNAL_get_ambientLight"), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(GetProbe().m_Coefficients[0], 0.0f);
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_skybox")(), nullptr);
    EXPECT_EQ(RenderSettingsCall<ScriptingObjectPtr()>("get_sun")(), nullptr);
    // Back in the slot, the object must still have the values from SetUp's reset; fog on or a
    // density of 0.5 would mean that a setter had reached it by another way.
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings);
    EXPECT_FALSE(settings->GetFog());
    EXPECT_EQ(settings->GetFogDensity(), 0.01f);
}
} // namespace
