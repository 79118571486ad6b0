// Render-state values of a pass resolved into device state objects: truncation then clamping,
// stencil faces under culling, the per-key cache, resolution per draw, the blend-capability test.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Passes/Tests/PassStateTestFixture.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Adds a direct way to resolve a state, so most tests here can look at the resulting objects
// without the cache between them.
class ShaderStateDeviceStates : public PassStateTest
{
protected:
    // Resolves anew at each call, with no global sheet. The returned set holds just pointers, and
    // callers read through them after the temporary set is gone, so the device objects must
    // outlive it.
    DeviceStateSet Create(const ShaderState& state, const ShaderParameterSheet* material)
    {
        DeviceStateSet entry;
        state.CreateDeviceStates(*m_Device, material, nullptr, entry);
        return entry;
    }
};

TEST_F(ShaderStateDeviceStates, BoundBlendValuesAreTruncatedThenClamped)
{
    struct Row
    {
        float src, op, mask;
        int expectedSrc, expectedOp, expectedMask;
    };
    const Row rows[] = {
        {12.7f, 40.0f, 20.0f, 10, 35, 15},
        {-3.0f, -1.0f, -0.5f, 0, 0, 0},
        {5.9f, 21.99f, 7.9f, 5, 21, 7},
        // Numbers no int holds still clamp: a NaN counts as 0, the huge as the range's end.
        {std::numeric_limits<float>::quiet_NaN(), 1e20f, -1e20f, 0, 35, 0},
        {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 3e9f, 10, 0, 15},
    };
    const int32_t src = PropertyNameToId("_PassStateSrcBlend");
    const int32_t op = PropertyNameToId("_PassStateBlendOp");
    const int32_t mask = PropertyNameToId("_PassStateColMask");
    ShaderState state;
    // The number 0 is a placeholder once a name is given, so each row's result can come just from
    // the material's sheet.
    state.GetValues().m_Blend[0].m_SrcBlend = {0.0f, src};
    state.GetValues().m_Blend[0].m_BlendOp = {0.0f, op};
    state.GetValues().m_Blend[0].m_ColMask = {0.0f, mask};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.src);
        ShaderParameterSheet material;
        material.SetFloat(src, row.src);
        material.SetFloat(op, row.op);
        material.SetFloat(mask, row.mask);
        const GfxBlendTargetState& target = Create(state, &material).m_Blend->sourceState.renderTarget[0];
        EXPECT_EQ(target.sourceBlend, row.expectedSrc);
        EXPECT_EQ(target.blendOperation, row.expectedOp);
        EXPECT_EQ(target.writeMask, row.expectedMask);
    }
}

TEST_F(ShaderStateDeviceStates, UnsetPropertyResolvesToZeroAndFixedValuesPassThrough)
{
    ShaderState state;
    ShaderStateValues& values = state.GetValues();
    // With neither a material nor a global sheet to look in, the name resolves to 0 and no default
    // comparison is filled in.
    values.m_ZTest = {0.0f, PropertyNameToId("_PassStateNobodySetsThis")};
    values.m_Culling = {1.0f, -1};
    // Truncated toward zero to -70000, which also shows that the bias isn't confined to 16 bits.
    values.m_OffsetUnits = {-70000.75f, -1};
    values.m_OffsetFactor = {1.5f, -1};
    values.m_ZClip = {3.0f, -1};
    // Switches are tested against zero before any truncation: 0.25 turns depth writing on, though
    // as an integer it would be 0. In the same way a depth clip of 3 counts as on.
    values.m_ZWrite = {0.25f, -1};
    values.m_StencilReadMask = {300.0f, -1};
    const DeviceStateSet entry = Create(state, nullptr);
    EXPECT_EQ(entry.m_Depth->sourceState.depthFunction, 0);
    EXPECT_TRUE(entry.m_Depth->sourceState.depthWrite);
    EXPECT_EQ(entry.m_Raster->sourceState.cullMode, 1);
    EXPECT_EQ(entry.m_Raster->sourceState.depthBias, -70000);
    // `values` refers to the state's own record, so the next Create sees this change. `entry` was
    // made earlier and keeps its objects, which the checks after this one still read.
    values.m_OffsetUnits = {1e30f, -1};
    // 1e30 doesn't fit an int32_t, whose conversion would be undefined in C++; the result is held
    // at the largest value instead.
    EXPECT_EQ(Create(state, nullptr).m_Raster->sourceState.depthBias, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(entry.m_Raster->sourceState.slopeScaledDepthBias, 1.5f);
    EXPECT_TRUE(entry.m_Raster->sourceState.depthClip);
    // Masks are cut to a byte, not clamped.
    EXPECT_EQ(entry.m_Stencil->sourceState.readMask, uint8_t(300));
    // Changing a mask doesn't switch the stencil test on; that takes a stencil group in use.
    EXPECT_FALSE(entry.m_Stencil->sourceState.stencilEnable);
}

TEST_F(ShaderStateDeviceStates, OnlyTargetZeroWithoutSeparateBlending)
{
    ShaderState state;
    state.GetValues().m_Blend[1].m_SrcBlend = {5.0f, -1};
    state.GetValues().m_AlphaToMask = {1.0f, -1};
    const GfxBlendState& shared = Create(state, nullptr).m_Blend->sourceState;
    // Target 1 asks for 5 but keeps 1, as its values are ignored while the targets share target
    // 0's blending.
    EXPECT_EQ(shared.renderTarget[1].sourceBlend, 1);
    EXPECT_EQ(shared.flags, kGfxBlendAlphaToMask);
    // The same state with just this switch turned on: target 1 now gets its 5, and the flag for
    // separate targets joins the alpha-to-mask flag.
    state.GetValues().m_SeparateTargetBlend = true;
    const GfxBlendState& separate = Create(state, nullptr).m_Blend->sourceState;
    EXPECT_EQ(separate.renderTarget[1].sourceBlend, 5);
    EXPECT_EQ(separate.flags, kGfxBlendAlphaToMask | kGfxBlendSeparateTargets);
}

// Culling 2 drops back faces, 1 front faces and 0 none. The group for both faces goes to the faces
// that are drawn, and a culled face stays at the default state. The stencil test is enabled as
// soon as a group is in use.
TEST_F(ShaderStateDeviceStates, StencilFacesFollowCulling)
{
    enum Group
    {
        kNone,
        kBoth,
        kFront,
    };
    struct Row
    {
        const char* what;
        float culling;
        Group group;
        // The group's comparison is bound to a material property holding `comparison`.
        bool bound;
        float comparison, pass, fail;
        bool enabled;
        GfxStencilFaceState front, back;
    };
    // A default face, which the fifth row shows to be comparison 8 with all operations 0. The face
    // columns list comparison, pass, fail and depth-fail; the fourth row's fail of 9 is clamped to
    // 7.
    const GfxStencilFaceState unused;
    const Row rows[] = {
        {"back culled: both-faces group on the front, back group unused", 2, kBoth, false, 3, 2, 0, true, {3, 2, 0, 0}, unused},
        {"front culled: both-faces group on the back only", 1, kBoth, false, 4, 0, 0, true, unused, {4, 0, 0, 0}},
        {"nothing culled: both-faces group on both", 0, kBoth, false, 5, 0, 0, true, {5, 0, 0, 0}, {5, 0, 0, 0}},
        {"nothing culled, front group only, fail clamped", 0, kFront, false, 8, 0, 9, true, {8, 0, 7, 0}, unused},
        {"a bound group at the default values is in use", 0, kBoth, true, 8, 0, 0, true, unused, unused},
        {"no group in use", 2, kNone, false, 8, 0, 0, false, unused, unused},
    };
    const int32_t comparisonName = PropertyNameToId("_PassStateStencilComp");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ShaderState state;
        state.GetValues().m_Culling = {row.culling, -1};
        ShaderParameterSheet material;
        // Without a group the state keeps its default stencil values, which must leave the test
        // disabled.
        if (row.group != kNone)
        {
            ShaderStateStencilOp& group = row.group == kBoth ? state.GetValues().m_StencilOp : state.GetValues().m_StencilOpFront;
            group.m_Comparison = {row.comparison, -1};
            group.m_Pass = {row.pass, -1};
            group.m_Fail = {row.fail, -1};
            if (row.bound)
            {
                // Replaces the fixed comparison by a bound one that resolves to the same 8. The
                // values then equal an untouched group's, so it is the binding that makes the
                // group count as in use.
                group.m_Comparison = {0.0f, comparisonName};
                material.SetFloat(comparisonName, row.comparison);
            }
        }
        const GfxStencilState& stencil = Create(state, &material).m_Stencil->sourceState;
        EXPECT_EQ(stencil.stencilEnable, row.enabled);
        // Compares field by field, so a failure names the operation that differs.
        for (const auto& [face, expected] : {std::pair {&stencil.front, &row.front}, std::pair {&stencil.back, &row.back}})
        {
            EXPECT_EQ(face->compareFunction, expected->compareFunction);
            EXPECT_EQ(face->passOperation, expected->passOperation);
            EXPECT_EQ(face->failOperation, expected->failOperation);
            EXPECT_EQ(face->depthFailOperation, expected->depthFailOperation);
        }
    }
}

TEST_F(ShaderStateDeviceStates, CacheKeepsOneEntryPerKey)
{
    const int32_t src = PropertyNameToId("_PassStateCachedSrc");
    ShaderState state;
    state.GetValues().m_Blend[0].m_SrcBlend = {0.0f, src};
    ShaderParameterSheet defaults;
    defaults.SetFloat(src, 1.0f);
    state.GetOrCreateDeviceStates(0, &defaults, &defaults);
    ShaderParameterSheet first;
    first.SetFloat(src, 5.0f);
    state.GetOrCreateDeviceStates(77, &first, nullptr);
    // 13 is the slot for creating a blend state. If this count stays put, the second request for
    // key 77 made no new blend object.
    const int createdBefore = m_Device->GetTrace().CountCalls(13);
    ShaderParameterSheet other;
    other.SetFloat(src, 6.0f);
    // A known key is never made again, whatever the sheet now says.
    state.GetOrCreateDeviceStates(77, &other, nullptr);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(13), createdBefore);
    ASSERT_EQ(state.GetDeviceStates().GetCount(), 2u);
    // Still the 5 from the first sheet, not the 6 from the second. A caller must therefore use a
    // new key when its values change.
    EXPECT_EQ(state.GetDeviceStates().Find(77)->m_Blend->sourceState.renderTarget[0].sourceBlend, 5);
    EXPECT_EQ(state.GetDeviceStates().GetFirst()->m_Key, 0);
    // Find reports an unknown key as null; falling back to the first entry is left to whoever
    // applies the state.
    EXPECT_EQ(state.GetDeviceStates().Find(78), nullptr);

    // An empty cache answers with null and 0, so lookups need no check for emptiness beforehand.
    const DeviceStateCache empty;
    EXPECT_EQ(empty.Find(0), nullptr);
    EXPECT_EQ(empty.GetFirst(), nullptr);
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST_F(ShaderStateDeviceStates, CollectPropertyNamesSkipsBuiltinsAndFlagsUndeclared)
{
    const int32_t declared = PropertyNameToId("_PassStateDeclared");
    const int32_t undeclared = PropertyNameToId("_PassStateUndeclared");
    const int32_t stencilRef = PropertyNameToId("_PassStateRef");
    ShaderParameterSheet defaults;
    defaults.SetFloat(declared, 1.0f);
    ShaderState declaredOnly;
    declaredOnly.GetValues().m_Blend[0].m_SrcBlend = {0.0f, declared};
    // The same name is bound a second time, yet it is collected once.
    declaredOnly.GetValues().m_ZTest = {0.0f, declared};
    // An id of a built-in property. It isn't in the defaults either, but it is neither collected
    // nor does it force resolution per draw.
    declaredOnly.GetValues().m_Culling = {0.0f, 0x40000005};
    // A stencil reference bound to an undeclared name doesn't count either: the reference is
    // resolved at each application anyway and isn't part of the cached objects.
    declaredOnly.GetValues().m_StencilRef = {0.0f, stencilRef};
    dynamic_array<int32_t> shaderNames;
    // The list starts with a name from elsewhere, to show that collecting appends to it and keeps
    // what is there.
    shaderNames.push_back(undeclared);
    declaredOnly.CollectPropertyNames(&defaults, shaderNames);
    ASSERT_EQ(declaredOnly.GetOwnPropertyNames().size(), 1u);
    EXPECT_EQ(declaredOnly.GetOwnPropertyNames()[0], declared);
    EXPECT_FALSE(declaredOnly.ResolvesPerDraw());
    ASSERT_EQ(shaderNames.size(), 2u);
    EXPECT_EQ(shaderNames[1], declared);

    ShaderState global;
    // One undeclared name is enough, even in the least used corner of the state, here the
    // depth-fail operation of the back faces.
    global.GetValues().m_StencilOpBack.m_DepthFail = {0.0f, undeclared};
    global.CollectPropertyNames(&defaults, shaderNames);
    EXPECT_TRUE(global.ResolvesPerDraw());
    // The list stays at two names, as the undeclared one was in it from the start.
    EXPECT_EQ(shaderNames.size(), 2u);
}

// Operation 0 needs no capability. Operations 3 and 4 need min/max, for colour or alpha alike, and
// 5, 12 and 20 need logic operations. 22 needs advanced blending and the same operation for colour
// and alpha: 22 with 22 passes, while 22 with 23, 0 or 12 fails even when all the capabilities
// tested are present.
TEST_F(ShaderStateDeviceStates, BlendSupportFollowsCapabilities)
{
    struct Row
    {
        float op, opAlpha;
        bool minMax, logical, advanced;
        bool supported;
    };
    const Row rows[] = {
        {0, 0, false, false, false, true},
        {3, 0, false, true, true, false},
        {0, 4, false, true, true, false},
        {3, 4, true, false, false, true},
        {5, 0, true, false, true, false},
        {20, 3, true, true, false, true},
        {12, 0, false, true, false, true},
        {12, 22, true, true, true, false},
        {22, 0, true, true, true, false},
        {22, 22, true, true, false, false},
        {22, 22, false, false, true, true},
        {22, 23, false, false, true, false},
        {0, 22, true, true, true, false},
    };
    GpuCapabilities& caps = GetGpuCapabilities();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.op << " " << row.opAlpha);
        // Each row sets all three capabilities, so nothing carries over from the row before.
        caps.hasBlendMinMax = row.minMax;
        caps.hasBlendLogicOps = row.logical;
        caps.hasAdvancedBlend = row.advanced;
        ShaderState state;
        state.GetValues().m_Blend[0].m_BlendOp = {row.op, -1};
        state.GetValues().m_Blend[0].m_BlendOpAlpha = {row.opAlpha, -1};
        // The entry for key 0 is made before support is asked, the same order as in the test
        // below.
        state.GetOrCreateDeviceStates(0, nullptr, nullptr);
        EXPECT_EQ(state.IsBlendSupported(), row.supported);
    }
}

TEST_F(ShaderStateDeviceStates, SeparateTargetsNeedTheCapabilityAndEveryTargetIsChecked)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.hasBlendMinMax = false;
    ShaderState state;
    state.GetValues().m_SeparateTargetBlend = true;
    // Target 7 is the last one and the others keep their default blending, so a check that stopped
    // early would miss its min/max operation.
    state.GetValues().m_Blend[7].m_BlendOp = {3.0f, -1};
    state.GetOrCreateDeviceStates(0, nullptr, nullptr);
    caps.hasSeparateBlending = false;
    EXPECT_FALSE(state.IsBlendSupported());
    // Separate blending alone isn't enough: operation 3 on target 7 still lacks min/max. The
    // answer changes without a new entry, so capabilities are read when support is asked.
    caps.hasSeparateBlending = true;
    EXPECT_FALSE(state.IsBlendSupported());
    caps.hasBlendMinMax = true;
    EXPECT_TRUE(state.IsBlendSupported());
    // The mark outranks the capabilities, which at this point would all allow the state.
    state.SetUnsupported(true);
    EXPECT_FALSE(state.IsBlendSupported());
}
} // namespace
