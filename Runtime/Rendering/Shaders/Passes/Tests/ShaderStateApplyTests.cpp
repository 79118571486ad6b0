// Applying a pass state: the order of the device calls, the cache entry chosen for a key, states
// resolved at every application, the override record and the stencil switch of the pass context.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TestSupport/Tests/StateRecordingGfxDevice.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Passes/RenderStateOverride.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/Tests/PassStateTestFixture.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Slots of the device interface the application goes through.
enum PassApplyTestSlot : int32_t
{
    // These numbers are compared with the slots in the device's call trace, so they must match the
    // interface's order. StateCallSlots also relies on the four set calls, 17 to 20, being
    // adjacent.
    kApplyTestCreateBlend = 13,
    kApplyTestCreateDepth = 14,
    kApplyTestCreateStencil = 15,
    kApplyTestCreateRaster = 16,
    kApplyTestSetBlend = 17,
    kApplyTestSetRaster = 18,
    kApplyTestSetDepth = 19,
    kApplyTestSetStencil = 20,
    kApplyTestSetPassCalls = 83,
    kApplyTestSetShadersThreadable = 252,
    kApplyTestSetStencilRef = 253,
};

using PassApplyTestDevice = StateRecordingGfxDevice;

// Runs a normal pass against a device that remembers the state objects last set on it, so tests
// can check both the order of the calls and what the device ends up with.
class ShaderStateApply : public PassStateTest
{
protected:
    void SetUp() override
    {
        PassStateTest::SetUp();
        // Replaces the device the base SetUp has just installed, so this must come second. The
        // base TearDown puts back the device from before both, which leaves no pointer to
        // m_ApplyDevice on the thread.
        SetThreadGfxDevice(&m_ApplyDevice);
        m_Pass = new ShaderPass(kShaderPassNormal);
    }
    void TearDown() override
    {
        // The pass goes first, while its device is still the thread's and the tag registry still
        // exists; the base TearDown takes both away.
        m_Pass->Release();
        PassStateTest::TearDown();
    }
    // Applies with no program output and no stage values of interest, so a test varies just the
    // key, the material's sheet and the override.
    uint32_t Apply(int32_t key, const ShaderParameterSheet* material, const RenderStateOverride* override = nullptr)
    {
        return m_Pass->ApplyPass(key, material, m_Context, nullptr, nullptr, nullptr, override);
    }
    std::vector<int32_t> StateCallSlots()
    {
        std::vector<int32_t> slots;
        for (const TracedGfxCall& call : m_ApplyDevice.GetTrace().GetCalls())
        {
            // Keeps the calls in the order they were made and drops the rest of the trace,
            // creations (slots 13 to 16) included, so an expected list holds nothing but what
            // reached the device as state.
            if ((call.slot >= kApplyTestSetBlend && call.slot <= kApplyTestSetStencil) || call.slot == kApplyTestSetShadersThreadable ||
                call.slot == kApplyTestSetPassCalls || call.slot == kApplyTestSetStencilRef)
                slots.push_back(call.slot);
        }
        return slots;
    }
    // Sums the creations of all four object kinds; comparing two readings shows whether an
    // application made a new object of whichever kind.
    int CreateCalls()
    {
        const GfxCallTrace& trace = m_ApplyDevice.GetTrace();
        return trace.CountCalls(kApplyTestCreateBlend) + trace.CountCalls(kApplyTestCreateDepth) +
            trace.CountCalls(kApplyTestCreateStencil) + trace.CountCalls(kApplyTestCreateRaster);
    }

    PassApplyTestDevice m_ApplyDevice;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
    ShaderPass* m_Pass = nullptr;
};

TEST_F(ShaderStateApply, SetsProgramsThenBlendDepthRasterStencil)
{
    // The cache entry for key 0 is prepared before the trace is cleared, since applying picks from
    // entries that already exist.
    m_Pass->GetState().GetOrCreateDeviceStates(0, nullptr, nullptr);
    m_ApplyDevice.GetTrace().Clear();
    EXPECT_EQ(Apply(0, nullptr), 0xFFFFFFFFu);
    // Depth comes before raster although its slot number is higher (19 against 18), so the list
    // checks the order of calls, not of slots. A pass without programs still gets its set-pass
    // count and its shader call, ahead of the states.
    const std::vector<int32_t> expected = {kApplyTestSetPassCalls, kApplyTestSetShadersThreadable, kApplyTestSetBlend,
        kApplyTestSetDepth, kApplyTestSetRaster, kApplyTestSetStencil};
    EXPECT_EQ(StateCallSlots(), expected);
}

// The device keeps the stencil object someone else set and gets only the resolved reference, the
// override's when its stencil bit is set.
TEST_F(ShaderStateApply, WithoutTheStencilSwitchOnlyTheReferenceReachesTheDevice)
{
    const int32_t ref = PropertyNameToId("_ApplyTestSwitchStencilRef");
    ShaderState& state = m_Pass->GetState();
    // A state value is a number paired with a property name. With a name the number is ignored and
    // the value comes from a sheet; a name of -1 means the number itself is used.
    state.GetValues().m_StencilRef = {0.0f, ref};
    state.GetOrCreateDeviceStates(0, nullptr, nullptr);
    ShaderParameterSheet material;
    material.SetFloat(ref, 6.7f);
    GfxStencilState masked;
    masked.stencilEnable = true;
    // Stands for an object set outside the pass. It must still be the device's stencil object
    // after each row, so neither the cached entry's object nor the override's may replace it.
    const DeviceStencilState* kept = m_ApplyDevice.CreateStencilState(masked);
    m_ApplyDevice.SetStencilState(kept, 1);
    RenderStateOverride override;
    override.m_StencilState = m_ApplyDevice.CreateStencilState(GfxStencilState());
    override.m_StencilRef = 12;
    // With the switch off, the application sends the reference through its own slot, 253, in the
    // place where the stencil object would have been set.
    m_Context.SetApplyPassStencil(false);

    struct Row
    {
        const char* what;
        uint32_t overrideMask;
        const char* reference;
    };
    // The override carries the reference 12 in both rows. With mask 0 it is ignored and the
    // material's 6.7 becomes 6; the stencil bit makes 12 win, though the override's stencil object
    // is still held back.
    const Row rows[] = {
        {"the material's reference, truncated", 0, "6"},
        {"the override's reference", RenderStateOverride::kStencil, "12"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        override.m_Mask = row.overrideMask;
        m_ApplyDevice.GetTrace().Clear();
        Apply(0, &material, &override);
        const std::vector<int32_t> expected = {kApplyTestSetPassCalls, kApplyTestSetShadersThreadable, kApplyTestSetBlend,
            kApplyTestSetDepth, kApplyTestSetRaster, kApplyTestSetStencilRef};
        EXPECT_EQ(StateCallSlots(), expected);
        ASSERT_EQ(m_ApplyDevice.GetTrace().CountCalls(kApplyTestSetStencilRef), 1);
        EXPECT_EQ(m_ApplyDevice.GetTrace().FindLastCall(kApplyTestSetStencilRef)->arguments, row.reference);
        EXPECT_EQ(m_ApplyDevice.m_Stencil, kept);
    }
}

TEST_F(ShaderStateApply, KeyNeverPreparedAppliesTheFirstEntry)
{
    const int32_t src = PropertyNameToId("_ApplyTestSrcBlend");
    ShaderState& state = m_Pass->GetState();
    state.GetValues().m_Blend[0].m_SrcBlend = {0.0f, src};
    ShaderParameterSheet defaults;
    // Because the defaults hold the property, the state counts as bound to the material and can be
    // cached per key. Were it undeclared, the state would be resolved at each application and this
    // test would not reach the cache.
    defaults.SetFloat(src, 1.0f);
    dynamic_array<int32_t> names;
    state.CollectPropertyNames(&defaults, names);
    ASSERT_FALSE(state.ResolvesPerDraw());
    state.GetOrCreateDeviceStates(0, &defaults, &defaults);
    ShaderParameterSheet material;
    material.SetFloat(src, 4.0f);
    // Entry 41 is made from the material's 4 and entry 0 from the default 1, so the source blend
    // on the device tells which entry was applied.
    state.GetOrCreateDeviceStates(41, &material, nullptr);

    Apply(41, &material);
    EXPECT_EQ(m_ApplyDevice.m_Blend->sourceState.renderTarget[0].sourceBlend, 4);
    // The sheet is not read for a cached key: a key that was never prepared gets entry 0.
    Apply(42, &material);
    // Compared by pointer: the first entry's own object is set, not an equal one made for the
    // occasion. The material still says 4, so getting 1 shows that its sheet had no part in it.
    EXPECT_EQ(m_ApplyDevice.m_Blend, state.GetDeviceStates().GetFirst()->m_Blend);
    EXPECT_EQ(m_ApplyDevice.m_Blend->sourceState.renderTarget[0].sourceBlend, 1);
}

TEST_F(ShaderStateApply, MaterialsWithEqualBoundValuesShareOneEntry)
{
    const int32_t src = PropertyNameToId("_SrcBlend");
    const int32_t dst = PropertyNameToId("_DstBlend");
    ShaderState& state = m_Pass->GetState();
    state.GetValues().m_Blend[0].m_SrcBlend = {0.0f, src};
    state.GetValues().m_Blend[0].m_DestBlend = {0.0f, dst};
    ShaderParameterSheet defaults;
    defaults.SetFloat(src, 1.0f);
    defaults.SetFloat(dst, 0.0f);
    dynamic_array<int32_t> names;
    // Fills `names` with the properties the state is bound to; the keys below are computed from
    // the values of exactly these names.
    state.CollectPropertyNames(&defaults, names);
    state.GetOrCreateDeviceStates(0, &defaults, &defaults);

    struct Material
    {
        int32_t key = 0;
        ShaderParameterSheet sheet;
    };
    // The first two materials agree in both values, the third in neither. The defaults are 1 and
    // 0, so all three also differ from entry 0.
    const float values[3][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {5.0f, 10.0f}};
    Material materials[3];
    for (int i = 0; i < 3; ++i)
    {
        Material& material = materials[i];
        material.sheet.SetFloat(src, values[i][0]);
        material.sheet.SetFloat(dst, values[i][1]);
        material.key = ComputeRenderStateKey(names, &material.sheet, &m_Context.GetGlobalSheet());
        // For the second material the key is already known, so this adds nothing. Three entries
        // remain: key 0, the shared key of the pair (1, 1), and the key of (5, 10).
        state.GetOrCreateDeviceStates(material.key, &material.sheet, &m_Context.GetGlobalSheet());
    }
    EXPECT_EQ(materials[0].key, materials[1].key);
    EXPECT_NE(materials[0].key, materials[2].key);
    EXPECT_EQ(state.GetDeviceStates().GetCount(), 3u);
    // Applies the material that did not create the shared entry. Destination blend 1 shows it
    // found that entry, since falling back to entry 0 would have given 0.
    Apply(materials[1].key, &materials[1].sheet);
    EXPECT_EQ(m_ApplyDevice.m_Blend->sourceState.renderTarget[0].destinationBlend, 1);
    Apply(materials[2].key, &materials[2].sheet);
    EXPECT_EQ(m_ApplyDevice.m_Blend->sourceState.renderTarget[0].sourceBlend, 5);
    EXPECT_EQ(m_ApplyDevice.m_Blend->sourceState.renderTarget[0].destinationBlend, 10);
}

TEST_F(ShaderStateApply, SecondIdenticalApplyCreatesNothingAndSetsTheSameObjects)
{
    ShaderState& state = m_Pass->GetState();
    state.GetValues().m_Culling = {0.0f, -1};
    state.GetOrCreateDeviceStates(0, nullptr, nullptr);
    Apply(0, nullptr);
    const DeviceBlendState* blend = m_ApplyDevice.m_Blend;
    const DeviceRasterState* raster = m_ApplyDevice.m_Raster;
    // Read after the first application, so whatever that one may have created is left out and a
    // rise can come just from the second.
    const int created = CreateCalls();
    Apply(0, nullptr);
    EXPECT_EQ(CreateCalls(), created);
    // Equal pointers mean the cached objects were used again, not rebuilt with the same contents.
    EXPECT_EQ(m_ApplyDevice.m_Blend, blend);
    EXPECT_EQ(m_ApplyDevice.m_Raster, raster);
    // Sharing objects doesn't skip the application itself: each one is still counted on the
    // device.
    EXPECT_EQ(m_ApplyDevice.GetTrace().CountCalls(kApplyTestSetPassCalls), 2);
}

// The property is missing from the defaults, so CollectPropertyNames marks the state for
// resolution per draw. Its value is then read from the context's global sheet at each application.
TEST_F(ShaderStateApply, StateBoundToAGlobalPropertyIsResolvedAtEveryApplication)
{
    const int32_t global = PropertyNameToId("_ApplyTestGlobalZTest");
    ShaderState& state = m_Pass->GetState();
    state.GetValues().m_ZTest = {0.0f, global};
    ShaderParameterSheet defaults;
    dynamic_array<int32_t> names;
    state.CollectPropertyNames(&defaults, names);
    ASSERT_TRUE(state.ResolvesPerDraw());
    state.GetOrCreateDeviceStates(0, &defaults, &defaults);

    m_Context.GetGlobalSheet().SetFloat(global, 3.0f);
    Apply(0, nullptr);
    EXPECT_EQ(m_ApplyDevice.m_Depth->sourceState.depthFunction, 3);
    // Key and material stay the same and nothing is prepared again; the change in the global sheet
    // alone has to turn the depth function from 3 into 6.
    m_Context.GetGlobalSheet().SetFloat(global, 6.0f);
    Apply(0, nullptr);
    EXPECT_EQ(m_ApplyDevice.m_Depth->sourceState.depthFunction, 6);
    // States resolved for one application aren't appended to the cache, so changing globals don't
    // make it grow.
    EXPECT_EQ(state.GetDeviceStates().GetCount(), 1u);
}

// The override holds a blend object, a stencil object and a reference throughout, and the mask
// decides which of them count. What the mask leaves out comes from the cached entry, and the
// reference from the material.
TEST_F(ShaderStateApply, OverrideReplacesTheObjectsItsMaskNames)
{
    const int32_t ref = PropertyNameToId("_ApplyTestStencilRef");
    ShaderState& state = m_Pass->GetState();
    state.GetValues().m_StencilRef = {0.0f, ref};
    state.GetOrCreateDeviceStates(0, nullptr, nullptr);
    ShaderParameterSheet material;
    material.SetFloat(ref, 5.9f);
    GfxBlendState additive;
    additive.renderTarget[0].destinationBlend = 1;
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    RenderStateOverride override;
    override.m_BlendState = m_ApplyDevice.CreateBlendState(additive);
    override.m_StencilState = m_ApplyDevice.CreateStencilState(stencil);
    override.m_StencilRef = 9;

    override.m_Mask = RenderStateOverride::kBlend;
    Apply(0, &material, &override);
    EXPECT_EQ(m_ApplyDevice.m_Blend, override.m_BlendState);
    EXPECT_EQ(m_ApplyDevice.m_Stencil, state.GetDeviceStates().GetFirst()->m_Stencil);
    // Without the stencil bit the override's 9 is ignored and the material's 5.9 is truncated to
    // 5.
    EXPECT_EQ(m_ApplyDevice.m_StencilRef, 5);

    override.m_Mask = RenderStateOverride::kStencil;
    Apply(0, &material, &override);
    EXPECT_EQ(m_ApplyDevice.m_Blend, state.GetDeviceStates().GetFirst()->m_Blend);
    EXPECT_EQ(m_ApplyDevice.m_Stencil, override.m_StencilState);
    // The stencil bit covers the object and its reference together, so 9 replaces the material's
    // 5.
    EXPECT_EQ(m_ApplyDevice.m_StencilRef, 9);
}

// A null-renderer device that refuses every program type, so a chosen variant keeps no device
// program, and remembers the values it was given.
class PassApplyNullProgramDevice : public TracingGfxDevice
{
public:
    PassApplyNullProgramDevice() : TracingGfxDevice(kGfxRendererNull) { SetAcceptedProgramTypes({-7}); }
    void SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& values) override
    {
        // Recorded before the base class runs, so the test reads what ApplyPass handed over.
        m_Programs = programs;
        m_Values = values;
        TracingGfxDevice::SetShadersThreadable(programs, values);
    }

    ShaderStagePrograms m_Programs;
    PreparedShaderValues m_Values;
};

// The device layer reads values only for a stage with a program, as the recording device prepares
// them: a stage whose variant has parameters but no device program gets none.
TEST_F(PassStateTest, ApplyPreparesNoValuesForAStageWithoutADeviceProgram)
{
    PassApplyNullProgramDevice device;
    SetThreadGfxDevice(&device);
    ShaderPass* pass = new ShaderPass(kShaderPassNormal);
    ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, kShaderStateVertexSlot);
    ShaderProgram* variant = MakeProgramTestVariant(ShaderKeywordBits());
    // Gives the variant a parameter that would need values prepared; without one, empty values
    // would prove nothing about the missing device program.
    variant->GetParams().AddVectorParam("_ApplyNullProgramColor", 0, 0, 0, 4, -1, nullptr);
    set->AddVariant(variant);
    pass->GetState().SetStageProgram(kShaderStateVertexSlot, set, nullptr);
    // Gives up the reference from Create. The set and its variant are still used through the pass
    // below, so SetStageProgram must have taken one of its own.
    set->Release();
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};

    ShaderProgram* chosen[kShaderStateStageCount] = {};
    pass->ApplyPass(0, nullptr, context, nullptr, nullptr, chosen, nullptr);
    // The two assertions establish the case under test: a variant was chosen for the vertex stage,
    // yet it has no device program. If either failed, the null checks below would pass for the
    // wrong reason.
    ASSERT_EQ(chosen[kShaderStateVertexSlot], variant);
    ASSERT_EQ(variant->GetGpuProgramAtomic(), nullptr);
    EXPECT_EQ(device.m_Programs.programs[kShaderStateVertexSlot], nullptr);
    // Covers the stages that have no variant too, so the vertex stage must look the same to the
    // device as an empty one.
    for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
    {
        EXPECT_EQ(device.m_Values.values[slot], nullptr) << "stage " << slot;
        EXPECT_EQ(device.m_Values.sizes[slot], 0u) << "stage " << slot;
    }
    // Released while the local device is still the thread's. The fixture's device is put back
    // afterwards, before the local one is destroyed at the end of the scope.
    pass->Release();
    SetThreadGfxDevice(m_Device);
}
} // namespace
