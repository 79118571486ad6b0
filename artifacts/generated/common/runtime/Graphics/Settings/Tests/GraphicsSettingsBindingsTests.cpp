// The graphics settings, spherical harmonics, light probe group, DynamicGI and GI debug bindings
// as the runtime calls them: values stored only when they change (a NaN axis always), shader
// defines answered only inside the stored words, the indirect scale's clamp and its one warning,
// and the GI calls that act only while the GI module runs and its debug view exists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Settings/Tests/SettingsBindingNames.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/GraphicsSettingsServices.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// Binds the registrar and the managed class name, so the tests name just the member and its
// signature. The signature is the caller's word and must match the bound function.
template<class Function>
Function* GraphicsSettingsBinding(const std::string& member)
{
    return SettingsBinding<Function>(&RegisterGraphicsSettingsBindings, "QueltEngine.Rendering.GraphicsSettings", member);
}

template<class Function>
Function* DynamicGIBinding(const std::string& member)
{
    return SettingsBinding<Function>(&RegisterDynamicGIBindings, "QueltEngine.DynamicGI", member);
}

// This class sits in the QueltEngineInternal namespace, unlike the other families, and the prefix
// has to match the registered name exactly.
template<class Function>
Function* GIDebugBinding(const std::string& member)
{
    return SettingsBinding<Function>(&RegisterGIDebugVisualisationBindings, "QueltEngineInternal.GIDebugVisualisation", member);
}

// These lists are the expected registrations of the five families. A binding that is added,
// removed or renamed has to be changed here too, or the name test fails.
const std::vector<std::string> kGraphicsSettingsBindingNames = {"GetGraphicsSettings", "get_transparencySortMode",
    "set_transparencySortMode", "INTERNAL_get_transparencySortAxis", "INTERNAL_set_transparencySortAxis",
    "get_lightsUseLinearIntensity", "set_lightsUseLinearIntensity", "get_lightsUseColorTemperature",
    "set_lightsUseColorTemperature", "HasShaderDefineImpl", "GetShaderMode", "SetShaderMode", "SetCustomShader",
    "GetCustomShader", "set_INTERNAL_renderPipelineAsset", "get_INTERNAL_renderPipelineAsset"};
const std::vector<std::string> kSphericalHarmonicsBindingNames = {"INTERNAL_CALL_ClearInternal",
    "INTERNAL_CALL_AddAmbientLightInternal", "INTERNAL_CALL_AddDirectionalLightInternal", "Evaluate"};
const std::vector<std::string> kLightProbeGroupBindingNames = {"set_probePositions", "get_probePositions"};
const std::vector<std::string> kDynamicGIBindingNames = {"get_indirectScale", "set_indirectScale", "get_updateThreshold",
    "set_updateThreshold", "get_isConverged", "get_synchronousMode", "set_synchronousMode", "UpdateEnvironment",
    "INTERNAL_CALL_SetEmissive", "SetEnvironmentData"};
const std::vector<std::string> kGIDebugVisualisationBindingNames = {"get_texType", "set_texType", "CycleSkipSystems",
    "CycleSkipInstances", "ResetRuntimeInputTextures", "get_cycleMode", "PlayCycleMode", "StopCycleMode",
    "PauseCycleMode", "get_pauseCycleMode"};

// Full names are built from the class and each member, then checked against what the registrar
// registers. The streamed class name tells which family failed.
TEST(GraphicsSettingsBindingNames, EachFamilyRegistersExactlyItsNamesOnce)
{
    const struct
    {
        void (*registrar)();
        const char* managedClass;
        const std::vector<std::string>* members;
    } families[] = {
        {&RegisterGraphicsSettingsBindings, "QueltEngine.Rendering.GraphicsSettings", &kGraphicsSettingsBindingNames},
        {&RegisterSphericalHarmonicsBindings, "QueltEngine.Rendering.SphericalHarmonicsL2", &kSphericalHarmonicsBindingNames},
        {&RegisterLightProbeGroupBindings, "QueltEngine.LightProbeGroup", &kLightProbeGroupBindingNames},
        {&RegisterDynamicGIBindings, "QueltEngine.DynamicGI", &kDynamicGIBindingNames},
        {&RegisterGIDebugVisualisationBindings, "QueltEngineInternal.GIDebugVisualisation", &kGIDebugVisualisationBindingNames},
    };
    for (const auto& family : families)
        EXPECT_TRUE(RegistersExactlyOnce(family.registrar, SettingsBindingFullNames(family.managedClass, *family.members)))
            << family.managedClass;
}

// The executing device's shader platform, so that the manager can pick its defines.
class GraphicsSettingsBindingsServices : public GraphicsSettingsServices
{
public:
    // The 7 has to equal the shaderPlatform of the entry pushed in the shader define test, since
    // that is how the manager finds the entry for the executing device.
    bool GetExecutingShaderPlatform(int32_t& platform) override
    {
        platform = 7;
        return true;
    }
};

class GraphicsSettingsBindingsTest : public testing::Test
{
protected:
    // The class types and the manager table's types are set up before the object is created and
    // put in the table. The previous manager is remembered, so that the test's own can stand in
    // for it.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        SetGraphicsSettingsServices(&m_Services);
        m_Saved = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
        settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        ASSERT_NE(settings, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings);
    }
    // The old manager goes back into the table before the test's one is destroyed, so the table
    // does not point at a dead object. The null check matters because TearDown also runs after the
    // assertion in SetUp has failed.
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Saved);
        if (settings != nullptr)
            DestroyObjectInstance(settings);
        SetGraphicsSettingsServices(nullptr);
    }

    // The axis starts at -9 in each component, a value no test stores, so a getter that leaves its
    // output alone shows up in the comparison.
    Vector3f Axis()
    {
        Vector3f axis(-9.0f, -9.0f, -9.0f);
        GraphicsSettingsBinding<void(Vector3f*)>("INTERNAL_get_transparencySortAxis")(&axis);
        return axis;
    }
    void SetAxis(const Vector3f& axis) { GraphicsSettingsBinding<void(const Vector3f*)>("INTERNAL_set_transparencySortAxis")(&axis); }

    GraphicsSettings* settings = nullptr;

private:
    GraphicsSettingsBindingsServices m_Services;
    Object* m_Saved = nullptr;
};

TEST_F(GraphicsSettingsBindingsTest, SortSettingsLightSwitchesAndShaderModesReachTheManager)
{
    GraphicsSettingsBinding<void(int32_t)>("set_transparencySortMode")(3);
    EXPECT_EQ(settings->GetTransparencySortMode(), 3);
    EXPECT_EQ(GraphicsSettingsBinding<int32_t()>("get_transparencySortMode")(), 3);

    // A length of 2 shows that the axis is not normalised on the way in, which would have read
    // back as 1.
    SetAxis(Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(Axis().y, 2.0f) << "the settings' axis is stored as given";
    // NaN compares unequal even to itself, so the x component has to be checked with isnan, while
    // y shows whether the rest of the value arrived.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetAxis(Vector3f(nan, 1.0f, 0.0f));
    EXPECT_TRUE(std::isnan(Axis().x));
    EXPECT_EQ(Axis().y, 1.0f);
    // A NaN component differs from the stored NaN, so the whole value is stored again.
    SetAxis(Vector3f(nan, 5.0f, 0.0f));
    EXPECT_TRUE(std::isnan(Axis().x));
    EXPECT_EQ(Axis().y, 5.0f);

    GraphicsSettingsBinding<void(bool)>("set_lightsUseLinearIntensity")(true);
    EXPECT_TRUE(settings->GetLightsUseLinearIntensity());
    EXPECT_TRUE(GraphicsSettingsBinding<bool()>("get_lightsUseLinearIntensity")());
    GraphicsSettingsBinding<void(bool)>("set_lightsUseColorTemperature")(true);
    EXPECT_TRUE(GraphicsSettingsBinding<bool()>("get_lightsUseColorTemperature")());

    // Mode 0 differs from the 1 a fresh manager holds, so the write is visible. The lens flare
    // shader still reads 1, which shows that only the addressed entry changed.
    GraphicsSettingsBinding<void(int32_t, int32_t)>("SetShaderMode")(kBuiltinShaderDepthNormals, 0);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).mode, 0);
    EXPECT_EQ(GraphicsSettingsBinding<int32_t(int32_t)>("GetShaderMode")(kBuiltinShaderDepthNormals), 0);
    EXPECT_EQ(GraphicsSettingsBinding<int32_t(int32_t)>("GetShaderMode")(kBuiltinShaderLensFlare), 1);
}

TEST_F(GraphicsSettingsBindingsTest, ShaderDefinesAreAnsweredOnlyInsideTheStoredTiersAndWords)
{
    // Tier 1 gets bit 4 and tier 2 gets bit 31, the highest of a 32-bit word, while tier 0 stays
    // empty. The same define 4 therefore answers true for tier 1 and false for tier 0.
    PlatformShaderDefines defines;
    defines.shaderPlatform = 7;
    defines.definesPerTier[1].Set(4, true);
    defines.definesPerTier[2].Set(31, true);
    settings->GetShaderDefinesPerShaderCompiler().push_back(defines);
    // The selection has to run after the entry is pushed, because the binding answers from the
    // defines chosen here for platform 7.
    settings->SelectPlatformShaderDefines();

    auto* hasDefine = GraphicsSettingsBinding<bool(int32_t, int32_t)>("HasShaderDefineImpl");
    EXPECT_TRUE(hasDefine(1, 4));
    EXPECT_TRUE(hasDefine(2, 31));
    EXPECT_FALSE(hasDefine(0, 4));
    // Outside the tiers and the one word each holds: false, never a neighbouring tier's bit.
    const struct
    {
        int32_t tier;
        // Several rows would hit a set bit if the index were merely masked to five bits: 36 and
        // -28 both reduce to 4, which is set in tier 1. The two extreme values cover indexes on
        // which offset arithmetic in 32 bits could overflow.
        int32_t define;
    } outside[] = {{1, 36}, {-1, 4}, {3, 4}, {0, 63}, {1, -28}, {std::numeric_limits<int32_t>::max(), 4},
        {1, std::numeric_limits<int32_t>::min()}};
    for (const auto& row : outside)
        EXPECT_FALSE(hasDefine(row.tier, row.define)) << row.tier << " " << row.define;
}

TEST_F(GraphicsSettingsBindingsTest, TheManagerAndTheStoredShaderAndAssetComeBackAsTheirWrappers)
{
    // The fake runtime must exist before the first binding that returns a wrapper, as the wrappers
    // in this test come from it.
    FakeScriptingRuntime runtime;
    ScriptingObjectPtr manager = GraphicsSettingsBinding<ScriptingObjectPtr()>("GetGraphicsSettings")();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetWrapperNativePointer(manager), settings);
    // Asking twice gives the same pointer, so scripts can compare the returned object by
    // reference.
    EXPECT_EQ(GraphicsSettingsBinding<ScriptingObjectPtr()>("GetGraphicsSettings")(), manager) << "one wrapper";

    Object* shader = CreateObjectOfType(Shader::GetClassTypeRecord());
    ASSERT_NE(shader, nullptr);
    ScriptingObjectPtr shaderWrapper = runtime.WrapperOf(*shader);
    auto* setShader = GraphicsSettingsBinding<void(int32_t, ScriptingObjectPtr)>("SetCustomShader");
    auto* getShader = GraphicsSettingsBinding<ScriptingObjectPtr(int32_t)>("GetCustomShader");
    setShader(kBuiltinShaderLightHalo, shaderWrapper);
    // The settings keep an instance ID rather than a pointer. That is why clearing the shader
    // reads as ID 0, and why a stored shader can later turn out to be gone.
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID, shader->GetInstanceID());
    EXPECT_EQ(getShader(kBuiltinShaderLightHalo), shaderWrapper);
    EXPECT_EQ(getShader(kBuiltinShaderLensFlare), nullptr);
    setShader(kBuiltinShaderLightHalo, nullptr);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID, 0);
    EXPECT_EQ(getShader(kBuiltinShaderLightHalo), nullptr);
    // A destroyed shader's wrapper stores no reference; a stored one that is gone reads as null.
    setShader(kBuiltinShaderLightHalo, shaderWrapper);
    // The shader is destroyed while its ID is still stored, so the getter has to look the object
    // up again and answer null instead of a stale wrapper.
    DestroyObjectInstance(shader);
    EXPECT_EQ(getShader(kBuiltinShaderLightHalo), nullptr);
    // The entry still held the old shader's ID before this call, so reading 0 afterwards proves
    // that the destroyed wrapper overwrote it and was not simply ignored.
    setShader(kBuiltinShaderLightHalo, runtime.DestroyedWrapper(runtime.EngineClass("Shader")));
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID, 0);

    // The pipeline asset follows the same convention: a null wrapper is stored as ID 0, and ID 0
    // reads back as null.
    EXPECT_EQ(GraphicsSettingsBinding<ScriptingObjectPtr()>("get_INTERNAL_renderPipelineAsset")(), nullptr);
    GraphicsSettingsBinding<void(ScriptingObjectPtr)>("set_INTERNAL_renderPipelineAsset")(nullptr);
    EXPECT_EQ(settings->GetCustomRenderPipeline(), 0);
}

// This is a plain TEST because the fixture would install a manager. The table entry is emptied by
// hand and put back at the end; the checks between are EXPECTs, which let the test run on to that
// restore.
TEST(GraphicsSettingsBindingsUnloaded, WithoutAManagerTheGettersAnswerAFreshOnesValues)
{
    FillGlobalManagerTableTypes();
    Object* saved = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, nullptr);
    // The 2 has nowhere to go and is dropped, so the getter still answers the default 0. The other
    // getters likewise give default values: an axis whose z is 1, no defines, and shader mode 1.
    GraphicsSettingsBinding<void(int32_t)>("set_transparencySortMode")(2);
    EXPECT_EQ(GraphicsSettingsBinding<int32_t()>("get_transparencySortMode")(), 0);
    Vector3f axis;
    GraphicsSettingsBinding<void(Vector3f*)>("INTERNAL_get_transparencySortAxis")(&axis);
    EXPECT_EQ(axis.z, 1.0f);
    EXPECT_FALSE(GraphicsSettingsBinding<bool(int32_t, int32_t)>("HasShaderDefineImpl")(0, 0));
    EXPECT_EQ(GraphicsSettingsBinding<int32_t(int32_t)>("GetShaderMode")(0), 1);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, saved);
}

TEST(SphericalHarmonicsBindings, ClearAndAddLightChangeTheCallersValueInPlace)
{
    // Every coefficient starts at 3, so the zeros checked after the clear must have been written
    // by the binding.
    SphericalHarmonicsL2 sh;
    for (float& coefficient : sh.m_Coefficients)
        coefficient = 3.0f;
    FindRegisteredBindingAs<void(SphericalHarmonicsL2*)>(&RegisterSphericalHarmonicsBindings,
        "QueltEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal")(&sh);
    for (float coefficient : sh.m_Coefficients)
        EXPECT_EQ(coefficient, 0.0f);

    const ColorRGBAf ambient(0.5f, 0.25f, 1.0f, 1.0f);
    FindRegisteredBindingAs<void(const ColorRGBAf*, SphericalHarmonicsL2*)>(&RegisterSphericalHarmonicsBindings,
        "QueltEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal")(&ambient, &sh);
    // The expected value is built with the native methods in the same order as the bindings are
    // called: zero, ambient, then directional. Comparing every coefficient catches swapped
    // arguments as well as a light added to a copy.
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbientLight(ambient);
    const Vector3f direction(0.0f, 1.0f, 0.0f);
    const ColorRGBAf light(1.0f, 0.0f, 0.0f, 1.0f);
    FindRegisteredBindingAs<void(const Vector3f*, const ColorRGBAf*, SphericalHarmonicsL2*)>(&RegisterSphericalHarmonicsBindings,
        "QueltEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal")(&direction, &light, &sh);
    expected.AddDirectionalLight(direction, light);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_FLOAT_EQ(sh.m_Coefficients[i], expected.m_Coefficients[i]) << i;
}

// Arrays of 12-byte directions and 16-byte colours, as scripts pass them.
class SphericalHarmonicsEvaluateTest : public testing::Test
{
protected:
    // Element 0 is (1, 0, 0.5), element 1 is (0, 1, 0.5) and later ones are (0, 0, 0.5), so the
    // first directions differ and mixed-up elements give different colours. The element size
    // passed here must equal the one given to NewArray.
    ScriptingArrayPtr Directions(int32_t count)
    {
        ScriptingArrayPtr array = runtime.NewArray(runtime.EngineClass("Vector3"), sizeof(Vector3f), count);
        for (int32_t i = 0; i < count; ++i)
            *static_cast<Vector3f*>(GetScriptingArrayElementPtr(array, i, sizeof(Vector3f))) = Vector3f(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, 0.5f);
        return array;
    }
    // Every channel starts at -1 as a marker, so an element that Evaluate left alone can be told
    // from one it wrote.
    ScriptingArrayPtr Results(int32_t count)
    {
        ScriptingArrayPtr array = runtime.NewArray(runtime.EngineClass("Color"), sizeof(ColorRGBAf), count);
        for (int32_t i = 0; i < count; ++i)
            *static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(array, i, sizeof(ColorRGBAf))) = ColorRGBAf(-1.0f, -1.0f, -1.0f, -1.0f);
        return array;
    }
    static ColorRGBAf Element(ScriptingArrayPtr array, int32_t index)
    {
        return *static_cast<const ColorRGBAf*>(GetScriptingArrayElementPtr(array, index, sizeof(ColorRGBAf)));
    }

    FakeScriptingRuntime runtime;
};

TEST_F(SphericalHarmonicsEvaluateTest, EvaluateNeedsBothArraysAndEquallyManyResultsAsDirections)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbientLight(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // The light along x makes the red result depend on the direction; with ambient light alone
    // every element would be equal and a wrong order would go unnoticed.
    sh.AddDirectionalLight(Vector3f(1.0f, 0.0f, 0.0f), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    auto* evaluate = FindRegisteredBindingAs<void(const SphericalHarmonicsL2*, ScriptingArrayPtr, ScriptingArrayPtr)>(
        &RegisterSphericalHarmonicsBindings, "QueltEngine.Rendering.SphericalHarmonicsL2::Evaluate");
    ASSERT_NE(evaluate, nullptr);
    const char* const kLengthMessage = "Length of the directions array and the results array must match.";
    // A count of -1 stands for a null array and a null className for a call that must succeed. A
    // null message or parameter is not compared.
    const struct
    {
        int32_t directions;
        int32_t results;
        const char* className;
        const char* message;
        const char* parameter;
    } cases[] = {
        {-1, 2, "ArgumentNullException", nullptr, "directions"},
        {2, -1, "ArgumentNullException", nullptr, "results"},
        {-1, -1, "ArgumentNullException", nullptr, "directions"},
        {0, -1, "ArgumentNullException", nullptr, "results"},
        {0, 3, nullptr, nullptr, nullptr},
        {2, 3, "ArgumentException", kLengthMessage, nullptr},
        {3, 2, "ArgumentException", kLengthMessage, nullptr},
        {2, 0, "ArgumentException", kLengthMessage, nullptr},
        {2, 2, nullptr, nullptr, nullptr},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(std::to_string(row.directions) + " directions, " + std::to_string(row.results) + " results");
        ScriptingArrayPtr directions = row.directions < 0 ? nullptr : Directions(row.directions);
        ScriptingArrayPtr results = row.results < 0 ? nullptr : Results(row.results);
        // The managed exception is caught here and returned as an optional, so one loop can handle
        // both the refused and the accepted rows.
        const auto raised = CatchManaged([&] { evaluate(&sh, directions, results); });
        if (row.className == nullptr)
        {
            // The streamed text is evaluated only when the expectation fails, which is exactly
            // when raised holds a value, so the dereference is not reached on an empty optional.
            EXPECT_FALSE(raised.has_value()) << raised->className << " " << raised->message;
            for (int32_t i = 0; i < row.directions; ++i)
            {
                // Each expected colour is computed natively from a single direction, so the
                // binding's batch must give the same result as separate evaluations. Alpha is
                // expected to be 1.
                ColorRGBAf expected;
                sh.Evaluate(static_cast<const Vector3f*>(GetScriptingArrayElementPtr(directions, i, sizeof(Vector3f))), 1, &expected);
                EXPECT_FLOAT_EQ(Element(results, i).r, expected.r) << i;
                EXPECT_FLOAT_EQ(Element(results, i).b, expected.b) << i;
                EXPECT_FLOAT_EQ(Element(results, i).a, 1.0f) << i;
            }
            // Only the {0, 3} row gets here, so the results array has an element 0 to look at.
            if (row.directions == 0)
            {
                EXPECT_EQ(Element(results, 0).r, -1.0f) << "nothing is written for no directions";
            }
            continue;
        }
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, row.className);
        if (row.message != nullptr)
        {
            EXPECT_EQ(raised->message, row.message);
        }
        if (row.parameter != nullptr)
        {
            EXPECT_EQ(raised->parameter, row.parameter);
        }
        // When results is null its count is -1 and the loop body does not run, so the null array
        // is not touched.
        for (int32_t i = 0; i < row.results; ++i)
            EXPECT_EQ(Element(results, i).r, -1.0f) << "a refused call writes nothing";
    }
}

TEST_F(SphericalHarmonicsEvaluateTest, ProbeGroupPositionsAreDroppedAndReadAsANewEmptyArray)
{
    // Both accessors are called on a destroyed wrapper and still have to return normally. Four
    // positions go in and an array of length 0 comes out.
    ScriptingObjectPtr group = runtime.DestroyedWrapper(runtime.EngineClass("LightProbeGroup"));
    FindRegisteredBindingAs<void(ScriptingObjectPtr, ScriptingArrayPtr)>(&RegisterLightProbeGroupBindings,
        "QueltEngine.LightProbeGroup::set_probePositions")(group, Directions(4));
    auto* get = FindRegisteredBindingAs<ScriptingArrayPtr(ScriptingObjectPtr)>(&RegisterLightProbeGroupBindings,
        "QueltEngine.LightProbeGroup::get_probePositions");
    ScriptingArrayPtr first = get(group);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(first), 0);
    EXPECT_NE(get(group), first) << "a new array each time";
}

// A running GI module whose debug view may exist, recording what it was asked.
class RecordingGIRuntime : public GIRuntimeManager
{
public:
    bool IsModulePresent() const override { return true; }
    bool IsConverged() const override { return true; }
    bool GetSynchronousMode() const override { return synchronous; }
    void SetSynchronousMode(bool value) override { synchronous = value; }
    void UpdateEnvironment() override { calls.push_back("update environment"); }
    // A null renderer gets its own label in the log, so a test can see that the null was passed
    // through by the binding and not filtered out.
    void SetEmissive(Object* renderer, const ColorRGBAf& color) override
    {
        calls.push_back(renderer == nullptr ? "emissive without renderer" : "emissive");
        emissive = color;
    }
    int32_t GetEnvironmentFaceResolution() const override { return faceResolution; }
    // The samples are copied, so the test can inspect them after the call. The call is counted
    // before the result is returned, so one that reports failure counts too; a count of 0
    // therefore means that the binding refused the array itself.
    bool SetEnvironmentData(const float* samples, int32_t count) override
    {
        environment.assign(samples, samples + count);
        ++environmentCalls;
        return acceptEnvironment;
    }
    void ResetRuntimeInputTextures() override { calls.push_back("reset inputs"); }
    void RefreshSystemInputs() override { calls.push_back("refresh inputs"); }

    bool HasDebugVisualisation() const override { return debugView; }
    int32_t GetDebugTextureType() const override { return textureType; }
    void SetDebugTextureType(int32_t type) override { textureType = type; }
    void CycleSkipSystems(int32_t skip) override { calls.push_back("skip systems " + std::to_string(skip)); }
    void CycleSkipInstances(int32_t skip) override { calls.push_back("skip instances " + std::to_string(skip)); }
    void ResetDebugCycle() override { calls.push_back("reset cycle"); }
    bool GetDebugCycleMode() const override { return cycling; }
    // Each setter logs before it stores, even when the value does not change, so repeated calls
    // show up in the log as well.
    void SetDebugCycleMode(bool on) override
    {
        calls.push_back(on ? "cycle on" : "cycle off");
        cycling = on;
    }
    bool GetDebugCyclePaused() const override { return paused; }
    void SetDebugCyclePaused(bool value) override
    {
        calls.push_back(value ? "pause" : "unpause");
        paused = value;
    }

    // The tests set these fields directly to choose what the module reports, and read them back to
    // see what a binding stored.
    bool debugView = true;
    bool synchronous = false;
    bool cycling = false;
    bool paused = false;
    int32_t textureType = 0;
    // Two texels per side make 2 * 2 * 24 = 96 floats, the size the environment test expects.
    int32_t faceResolution = 2;
    bool acceptEnvironment = true;
    int environmentCalls = 0;
    std::vector<float> environment;
    ColorRGBAf emissive;
    // All the logged calls go into one list, so their order across different methods can be
    // compared.
    std::vector<std::string> calls;
};

class DynamicGIBindingsTest : public testing::Test
{
protected:
    // Only the lightmap settings are installed here. The GI runtime is left out, so a test that
    // wants the module running has to call SetGIRuntimeManager itself.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Saved = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        ASSERT_NE(lightmaps, nullptr);
        lightmaps->Reset();
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps);
    }
    // The runtime is a fixture member and dies with the fixture, so its global pointer is cleared
    // first. The saved settings return to the table before the test's own are destroyed.
    void TearDown() override
    {
        SetGIRuntimeManager(nullptr);
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Saved);
        if (lightmaps != nullptr)
            DestroyObjectInstance(lightmaps);
    }

    // Returns what the getter reads after the set, so the caller sees the stored value and not the
    // one it passed.
    float SetIndirectScale(float scale)
    {
        DynamicGIBinding<void(float)>("set_indirectScale")(scale);
        return DynamicGIBinding<float()>("get_indirectScale")();
    }

    LightmapSettings* lightmaps = nullptr;
    RecordingGIRuntime runtime;

private:
    Object* m_Saved = nullptr;
};

TEST_F(DynamicGIBindingsTest, TheIndirectScaleIsClampedToZeroToFiveWithOneWarning)
{
    // Both ends of the range are inclusive: 5 and 0 are stored without a warning, while 7 becomes
    // 5 and -1 becomes 0. The message quotes the requested value with six decimals, not the
    // clamped one.
    const struct
    {
        float set;
        float stored;
        const char* warning;
    } cases[] = {
        {7.0f, 5.0f, "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000."},
        {-1.0f, 0.0f, "Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000."},
        {2.5f, 2.5f, nullptr},
        {5.0f, 5.0f, nullptr},
        {0.0f, 0.0f, nullptr},
    };
    for (const auto& row : cases)
    {
        // A fresh capture for each row keeps an earlier row's warning from being counted again, so
        // the size check means one warning per call.
        LogCapture capture;
        EXPECT_FLOAT_EQ(SetIndirectScale(row.set), row.stored) << row.set;
        EXPECT_FLOAT_EQ(lightmaps->GetGISettings().indirectOutputScale, row.stored);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (row.warning == nullptr)
        {
            EXPECT_TRUE(entries.empty()) << row.set;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << row.set;
        EXPECT_EQ(entries[0].message, row.warning);
        EXPECT_EQ(entries[0].type, kLogTypeWarning);
    }

    // The threshold has no range of its own: a negative value, which the indirect scale would
    // clamp, comes back as it was set.
    DynamicGIBinding<void(float)>("set_updateThreshold")(-3.5f);
    EXPECT_FLOAT_EQ(DynamicGIBinding<float()>("get_updateThreshold")(), -3.5f) << "stored unchanged";
}

TEST_F(DynamicGIBindingsTest, WithoutTheGIModuleTheRuntimeCallsAnswerFalseAndChangeNothing)
{
    // Each setter below is followed by its getter, which must still answer false or 0, so a value
    // kept somewhere outside the module would be noticed. The null environment array must also
    // pass without an exception.
    SetGIRuntimeManager(nullptr);
    EXPECT_FALSE(DynamicGIBinding<bool()>("get_isConverged")());
    DynamicGIBinding<void(bool)>("set_synchronousMode")(true);
    EXPECT_FALSE(DynamicGIBinding<bool()>("get_synchronousMode")());
    DynamicGIBinding<void(ScriptingArrayPtr)>("SetEnvironmentData")(nullptr);
    EXPECT_EQ(GIDebugBinding<int32_t()>("get_texType")(), 0);
    GIDebugBinding<void(int32_t)>("set_texType")(3);
    EXPECT_EQ(GIDebugBinding<int32_t()>("get_texType")(), 0);
    GIDebugBinding<void()>("PlayCycleMode")();
    EXPECT_FALSE(GIDebugBinding<bool()>("get_cycleMode")());
    GIDebugBinding<void()>("PauseCycleMode")();
    EXPECT_FALSE(GIDebugBinding<bool()>("get_pauseCycleMode")());

    // The scales live in the lightmap settings, not in the runtime.
    EXPECT_FLOAT_EQ(SetIndirectScale(3.0f), 3.0f);
    // With the settings out of the table, the 4 is dropped and the getter falls back to 1 instead
    // of the 3 stored a moment ago. The fixture keeps its own pointer, so TearDown can still
    // destroy the object.
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);
    EXPECT_FLOAT_EQ(SetIndirectScale(4.0f), 1.0f) << "no lightmap settings: the defaults, nothing stored";
    EXPECT_FLOAT_EQ(DynamicGIBinding<float()>("get_updateThreshold")(), 1.0f);
}

TEST_F(DynamicGIBindingsTest, EnvironmentDataMustHoldTwentyFourFloatsPerTexelOfAFace)
{
    FakeScriptingRuntime fake;
    SetGIRuntimeManager(&runtime);
    auto* setData = DynamicGIBinding<void(ScriptingArrayPtr)>("SetEnvironmentData");
    // Element i holds i * 0.5, so the last of 96 floats is 95 * 0.5 = 47.5, and checking it shows
    // that the data arrived to its end.
    auto floats = [&](int32_t count) {
        ScriptingArrayPtr array = fake.NewArray(fake.Class("System", "Single"), sizeof(float), count);
        for (int32_t i = 0; i < count; ++i)
            *static_cast<float*>(GetScriptingArrayElementPtr(array, i, sizeof(float))) = static_cast<float>(i) * 0.5f;
        return array;
    };

    // 95 and 97 lie just on either side of the required 96, so the size has to match exactly: a
    // longer array is refused like a shorter one, and so is an empty one.
    for (const int32_t wrong : {0, 95, 97, 3})
    {
        const auto raised = CatchManaged([&] { setData(floats(wrong)); });
        ASSERT_TRUE(raised.has_value()) << wrong;
        EXPECT_EQ(raised->className, "ArgumentException");
        EXPECT_EQ(raised->message, "Array size is wrong. It must have 96 elements. The resolution of each face is 2x2 texels.");
    }
    EXPECT_EQ(runtime.environmentCalls, 0) << "a refused array reaches nothing";

    EXPECT_FALSE(CatchManaged([&] { setData(floats(96)); }).has_value());
    ASSERT_EQ(runtime.environment.size(), 96u);
    EXPECT_EQ(runtime.environment[95], 47.5f);
    // A null array clears the data, whatever the resolution.
    EXPECT_FALSE(CatchManaged([&] { setData(nullptr); }).has_value());
    EXPECT_TRUE(runtime.environment.empty());
    // The two calls are the full array and the null one. Null reaches the runtime as zero samples,
    // which is what empties the stored data.
    EXPECT_EQ(runtime.environmentCalls, 2);

    // The array has the right size but the runtime reports failure, and the binding turns that
    // false into an exception with a message of its own.
    runtime.acceptEnvironment = false;
    const auto failed = CatchManaged([&] { setData(floats(96)); });
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->message, "Failed setting GI environment data: Memory allocation failure.");

    // With a resolution of 0 the required size is 0 * 0 * 24 = 0, so the empty array that was
    // refused at resolution 2 is now accepted.
    runtime.faceResolution = 0;
    runtime.acceptEnvironment = true;
    EXPECT_FALSE(CatchManaged([&] { setData(floats(0)); }).has_value()) << "no texels: an empty array fits";
}

TEST_F(DynamicGIBindingsTest, WithTheGIModuleTheCallsReachItsRuntimeAndDebugView)
{
    SetGIRuntimeManager(&runtime);
    EXPECT_TRUE(DynamicGIBinding<bool()>("get_isConverged")());
    DynamicGIBinding<void(bool)>("set_synchronousMode")(true);
    EXPECT_TRUE(runtime.synchronous);
    EXPECT_TRUE(DynamicGIBinding<bool()>("get_synchronousMode")());
    DynamicGIBinding<void()>("UpdateEnvironment")();
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    // The null renderer is passed on rather than rejected, and the colour still arrives with it.
    DynamicGIBinding<void(ScriptingObjectPtr, const ColorRGBAf*)>("INTERNAL_CALL_SetEmissive")(nullptr, &color);
    EXPECT_EQ(runtime.emissive.g, 0.5f);

    GIDebugBinding<void(int32_t)>("set_texType")(4);
    EXPECT_EQ(GIDebugBinding<int32_t()>("get_texType")(), 4);
    GIDebugBinding<void(int32_t)>("CycleSkipSystems")(-2);
    GIDebugBinding<void(int32_t)>("CycleSkipInstances")(3);
    // The view is paused first so that the following play has a pause to clear; the log must show
    // "cycle on" and then "unpause".
    GIDebugBinding<void()>("PauseCycleMode")();
    GIDebugBinding<void()>("PlayCycleMode")();
    EXPECT_TRUE(GIDebugBinding<bool()>("get_cycleMode")());
    EXPECT_FALSE(GIDebugBinding<bool()>("get_pauseCycleMode")()) << "playing clears the pause";
    GIDebugBinding<void()>("PauseCycleMode")();
    EXPECT_TRUE(GIDebugBinding<bool()>("get_pauseCycleMode")());
    // Stopping also clears the pause, so the second pause is followed by "cycle off" and
    // "unpause".
    GIDebugBinding<void()>("StopCycleMode")();
    GIDebugBinding<void()>("ResetRuntimeInputTextures")();
    // One binding can make several runtime calls: the last three entries all come from
    // ResetRuntimeInputTextures, which resets the inputs, refreshes them and then resets the
    // cycle. The synchronous mode and texture type leave no entry, because the recorder only
    // stores them.
    const std::vector<std::string> expected = {"update environment", "emissive without renderer", "skip systems -2",
        "skip instances 3", "pause", "cycle on", "unpause", "pause", "cycle off", "unpause", "reset inputs",
        "refresh inputs", "reset cycle"};
    EXPECT_EQ(runtime.calls, expected);

    // A runtime without its debug view: the view's calls do nothing.
    runtime.debugView = false;
    // The log is emptied so that the final check covers only the calls made without the debug
    // view.
    runtime.calls.clear();
    GIDebugBinding<void()>("PlayCycleMode")();
    GIDebugBinding<void()>("ResetRuntimeInputTextures")();
    // The recorder still holds texture type 4 from above, so the 0 shows that the getter asks
    // whether the view exists before reading it.
    EXPECT_EQ(GIDebugBinding<int32_t()>("get_texType")(), 0);
    EXPECT_TRUE(runtime.calls.empty());
}
} // namespace
