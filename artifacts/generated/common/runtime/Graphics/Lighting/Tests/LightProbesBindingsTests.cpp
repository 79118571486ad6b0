// The light probes bindings on the fake runtime over real LightProbes assets: the names in order,
// a missing asset raising the table style's empty NullReferenceException, counts, positions and
// coefficients as new arrays, coefficient arrays refused unless they hold one set per probe (and
// the asset left as it was), and the interpolated probe: the scene's probes blended at a point
// from any renderer hint, or the ambient probe in use where the scene has no probe cell.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Lighting/Tests/MadeTestObjects.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
// The names test expects the registrar to emit these in exactly this sequence, so a new binding
// has to be entered at the position where it is registered.
const std::vector<std::string> kLightProbesCallOrder = {"get_count", "get_cellCount", "get_positions", "get_bakedProbes",
    "set_bakedProbes", "INTERNAL_CALL_GetInterpolatedProbe"};
// Compared word for word with the exception text, so any change of wording in the binding has to
// be made here too.
constexpr const char* kCoefficientsMessage = "Coefficients array must have the same amount of elements as the probe count.";

using InterpolatedProbeCall = void(const Vector3f*, ScriptingObjectPtr, SphericalHarmonicsL2*);

// The template argument must be the registered function's own signature, since the result is
// called through it directly. A name that is not found fails the test with `member` in the
// message.
template<class Function>
Function* LightProbesCall(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterLightProbesBindings, std::string("QueltEngine.LightProbes::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

TEST(LightProbesBindingNames, RegistersItsSixNamesOnceInOrder)
{
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterLightProbesBindings, "QueltEngine.LightProbes", kLightProbesCallOrder));
}

// `grid` is the reference data: SetUp loads it into `probes`, and tests compare what the bindings
// return with the grid's own arrays. Tests may replace the render and lightmap settings managers
// freely, because TearDown puts the saved ones back. Objects from Make belong to m_Made, so tests
// do not destroy them.
class LightProbesBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        RenderSettings::InitializeClass();
        m_SavedRender = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
        m_SavedLightmaps = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        // Two probes along each axis make 2 x 2 x 2 = 8, the count the tests below rely on.
        grid = MakeLightProbeTestGrid(2, 2, 2, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
        probes = Make<LightProbes>();
        ASSERT_TRUE(LoadLightProbeTestGrid(*probes, grid));
        self = runtime.WrapperOf(*probes);
    }
    void TearDown() override
    {
        // The order matters: the managers go back first so that the table stops pointing at
        // objects made by the test, then those objects are destroyed, and the RenderSettings class
        // is cleaned up only once its instances are gone.
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_SavedRender);
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_SavedLightmaps);
        m_Made.DestroyAll();
        RenderSettings::CleanupClass();
    }

    template<class Class>
    Class* Make()
    {
        return m_Made.Make<Class>();
    }
    // Fills all coefficients of element i with value + i, so elements can be told apart:
    // Coefficients(8, 5.0f) holds 5 throughout element 0 and 12 throughout element 7.
    ScriptingArrayPtr Coefficients(int32_t length, float value)
    {
        ScriptingArrayPtr array = runtime.NewArray(runtime.Class("QueltEngine.Rendering", "SphericalHarmonicsL2"),
            int32_t(sizeof(SphericalHarmonicsL2)), length);
        for (int32_t i = 0; i < length; ++i)
        {
            auto* sh = static_cast<SphericalHarmonicsL2*>(GetScriptingArrayElementPtr(array, i, sizeof(SphericalHarmonicsL2)));
            for (float& coefficient : sh->m_Coefficients)
                coefficient = value + float(i);
        }
        return array;
    }
    static SphericalHarmonicsL2 Interpolated(const Vector3f& position, ScriptingObjectPtr renderer)
    {
        SphericalHarmonicsL2 out;
        // A value that real results here do not take; a coefficient the binding fails to write
        // stays at -99 and cannot pass for a zero.
        for (float& coefficient : out.m_Coefficients)
            coefficient = -99.0f;
        LightProbesCall<InterpolatedProbeCall>("INTERNAL_CALL_GetInterpolatedProbe")(&position, renderer, &out);
        return out;
    }

    // Members are destroyed in reverse order, so the device and the runtime declared here outlast
    // m_Made and the pointers below.
    InstalledTracingGfxDevice device;
    FakeScriptingRuntime runtime;
    LightProbeTestGrid grid;
    LightProbes* probes = nullptr;
    ScriptingObjectPtr self = nullptr;

private:
    Object* m_SavedRender = nullptr;
    Object* m_SavedLightmaps = nullptr;
    MadeTestObjects m_Made;
};

TEST_F(LightProbesBindings, AMissingAssetRaisesAnEmptyNullReferenceException)
{
    // Covers both ways an asset can be missing: no wrapper at all, and a wrapper whose native
    // object is gone.
    for (ScriptingObjectPtr missing : {ScriptingObjectPtr(nullptr), runtime.DestroyedWrapper(runtime.EngineClass("LightProbes"))})
    {
        // Eight is the length the loaded asset would accept, so the setter's exception is about
        // the receiver and not the array.
        ScriptingArrayPtr coefficients = Coefficients(8, 1.0f);
        // The index printed on failure is the position in this list, so 4 means set_bakedProbes.
        const std::vector<std::optional<FakeManagedException>> raised = {
            CatchManaged([&] { LightProbesCall<int32_t(ScriptingObjectPtr)>("get_count")(missing); }),
            CatchManaged([&] { LightProbesCall<int32_t(ScriptingObjectPtr)>("get_cellCount")(missing); }),
            CatchManaged([&] { LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_positions")(missing); }),
            CatchManaged([&] { LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_bakedProbes")(missing); }),
            CatchManaged([&] { LightProbesCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_bakedProbes")(missing, coefficients); }),
        };
        for (size_t i = 0; i < raised.size(); ++i)
        {
            // Stops before the empty optional would be dereferenced below.
            ASSERT_TRUE(raised[i].has_value()) << i;
            EXPECT_EQ(raised[i]->nameSpace, "System") << i;
            EXPECT_EQ(raised[i]->className, "NullReferenceException") << i;
            EXPECT_EQ(raised[i]->message, "") << i;
        }
    }
}

TEST_F(LightProbesBindings, CountsPositionsAndCoefficientsAreTheAssets)
{
    EXPECT_EQ(LightProbesCall<int32_t(ScriptingObjectPtr)>("get_count")(self), 8);
    // One cell is counted for each tetrahedron of the grid.
    EXPECT_EQ(LightProbesCall<int32_t(ScriptingObjectPtr)>("get_cellCount")(self), int32_t(grid.tetrahedra.size()));
    ScriptingArrayPtr positions = LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_positions")(self);
    ASSERT_EQ(GetScriptingArrayLength(positions), 8);
    // Compares all eight positions byte for byte, which also fixes their order: element i of the
    // script array is probe i of the grid.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(positions, 0, sizeof(Vector3f)), grid.positions.data(), 8 * sizeof(Vector3f)), 0);
    ScriptingArrayPtr baked = LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_bakedProbes")(self);
    ASSERT_EQ(GetScriptingArrayLength(baked), 8);
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(baked, 0, sizeof(SphericalHarmonicsL2)), grid.coefficients.data(),
                  8 * sizeof(SphericalHarmonicsL2)),
        0);
    // Each call answers a new array.
    EXPECT_NE(LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_positions")(self), positions);

    // An asset with nothing loaded is not a missing one: the counts are 0 and the arrays have
    // length 0, with no exception.
    LightProbes* empty = Make<LightProbes>();
    ScriptingObjectPtr emptySelf = runtime.WrapperOf(*empty);
    EXPECT_EQ(LightProbesCall<int32_t(ScriptingObjectPtr)>("get_count")(emptySelf), 0);
    EXPECT_EQ(LightProbesCall<int32_t(ScriptingObjectPtr)>("get_cellCount")(emptySelf), 0);
    EXPECT_EQ(GetScriptingArrayLength(LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_positions")(emptySelf)), 0);
    EXPECT_EQ(GetScriptingArrayLength(LightProbesCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_bakedProbes")(emptySelf)), 0);
}

TEST_F(LightProbesBindings, BakedProbesMustHoldOneSetPerProbe)
{
    const struct
    {
        int32_t length;
        bool isNull;
        // One too many, one too few, empty, null, then the exact count. The accepted row comes
        // last because it overwrites the coefficients that the refused rows need unchanged.
        bool refused;
    } rows[] = {{9, false, true}, {7, false, true}, {0, false, true}, {0, true, true}, {8, false, false}};
    for (const auto& row : rows)
    {
        // Taken afresh for each row, just before the call that must not alter it.
        const float before = probes->GetBakedCoefficients()[0].m_Coefficients[0];
        ScriptingArrayPtr coefficients = row.isNull ? nullptr : Coefficients(row.length, 5.0f);
        const std::optional<FakeManagedException> raised =
            CatchManaged([&] { LightProbesCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_bakedProbes")(self, coefficients); });
        // Being fatal, this also guards the reads through `raised` in the refused branch.
        ASSERT_EQ(raised.has_value(), row.refused) << row.length;
        if (row.refused)
        {
            EXPECT_EQ(raised->className, "ArgumentException");
            EXPECT_EQ(raised->message, kCoefficientsMessage);
            // The arrays offered start with 5.0, so a setter that began copying before it checked
            // the length would leave that value here.
            EXPECT_EQ(probes->GetBakedCoefficients()[0].m_Coefficients[0], before) << row.length;
        }
        else
        {
            ASSERT_EQ(probes->GetBakedCoefficients().size(), 8u);
            // The last coefficient of the last probe: 5.0 for the base plus 7 for the element
            // gives 12. Reaching it shows that the copy ran to the end.
            EXPECT_EQ(probes->GetBakedCoefficients()[7].m_Coefficients[26], 12.0f);
        }
    }
    // An empty asset takes an empty or null array.
    LightProbes* empty = Make<LightProbes>();
    // Null counts as length 0, which matches this asset's zero probes; the same null was refused
    // above, where eight sets were needed.
    LightProbesCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_bakedProbes")(runtime.WrapperOf(*empty), nullptr);
    EXPECT_TRUE(empty->GetBakedCoefficients().empty());
}

TEST_F(LightProbesBindings, WithoutSceneProbesTheAmbientProbeInUseAnswers)
{
    RenderSettings* render = Make<RenderSettings>();
    render->Reset();
    SphericalHarmonicsL2 ambient;
    // The values run from 0.01 to 0.27, all different, so coefficients written in the wrong order
    // would show.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        ambient.m_Coefficients[i] = 0.01f * float(i + 1);
    render->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    render->SetAmbientProbe(ambient);
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, render);
    // With no lightmap settings there are no scene probes to blend, which leads the call to the
    // ambient probe.
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);
    const SphericalHarmonicsL2 out = Interpolated(Vector3f(0.5f, 0.5f, 0.5f), nullptr);
    // The expected values come from GetAmbientProbeInUse and not from `ambient`, so the test does
    // not assume that the two are equal.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(out.m_Coefficients[i], render->GetAmbientProbeInUse().m_Coefficients[i]) << i;

    // Nor render settings: a zero probe.
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, nullptr);
    // Interpolated starts its output at -99, so these zeros have to be written by the binding
    // itself.
    const SphericalHarmonicsL2 none = Interpolated(Vector3f(0.5f, 0.5f, 0.5f), nullptr);
    for (float coefficient : none.m_Coefficients)
        EXPECT_EQ(coefficient, 0.0f);
}

// The hint may not change the answer. Each query is made exactly at a probe's position, where the
// blend comes down to that one probe, so its own coefficients are the expected result.
TEST_F(LightProbesBindings, TheSceneProbesAreBlendedWhateverTheRendererHint)
{
    LightmapSettings* lightmaps = Make<LightmapSettings>();
    // The scene's probes are reached through the lightmap settings manager, so the asset is
    // attached there and the manager then installed.
    lightmaps->SetLightProbes(probes);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps);
    MeshRenderer* renderer = Make<MeshRenderer>();
    ScriptingObjectPtr rendererWrapper = runtime.WrapperOf(*renderer);
    // Mixes indices from the first cell to the last with negative ones and one far past the end;
    // the latter must not be used to index the cells.
    const int32_t hints[] = {-1, 0, 3, int32_t(grid.tetrahedra.size()) - 1, 100000, INT_MIN};
    for (size_t corner : {size_t(0), size_t(5), size_t(7)})
    {
        for (int32_t hint : hints)
        {
            // Written to the native renderer, which the binding reaches through the wrapper. It is
            // set again before each query, so an earlier query cannot influence the next.
            renderer->GetRendererData().m_LightProbeHint = hint;
            const SphericalHarmonicsL2 out = Interpolated(grid.positions[corner], rendererWrapper);
            // The tolerance allows for rounding in the blend weights, which need not come out as
            // exactly 1 and 0.
            for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
                EXPECT_NEAR(out.m_Coefficients[i], grid.coefficients[corner].m_Coefficients[i], 1e-4f)
                    << "corner " << corner << " hint " << hint << " coefficient " << i;
        }
        // A renderer wrapper without its renderer counts as none.
        const SphericalHarmonicsL2 out = Interpolated(grid.positions[corner], runtime.DestroyedWrapper(runtime.EngineClass("MeshRenderer")));
        EXPECT_NEAR(out.m_Coefficients[4], grid.coefficients[corner].m_Coefficients[4], 1e-4f) << corner;
    }
}
} // namespace
