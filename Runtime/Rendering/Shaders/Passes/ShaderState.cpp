/*
 * Turns a pass's render-state values into device state objects and binds them, together with the
 * chosen programs, when the pass is applied. At build, CollectPropertyNames records which
 * properties the values depend on and whether one of them forces resolving at each application.
 * GetOrCreateDeviceStates fills the cache entry for a key, and Apply looks that entry up or
 * creates a local set. Both go through CreateDeviceStates, so cached and per-draw objects follow
 * the same conversion rules.
 */
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"

#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/GfxDevice/Programs/StageParameterBlocks.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/Rendering/Shaders/Passes/RenderStateOverride.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"

namespace
{
/// Prepared program values up to this size stay on the stack.
constexpr size_t kShaderStateStackValueBytes = 2048;
/// Ids with both top bits set name values the device holds; they are never collected.
constexpr int32_t kBuiltinPropertyIdFirst = 0x40000000;

// A fixed value returns without touching the sheets. For a bound one m_Value is ignored: a
// property that is found nowhere counts as 0.
float ResolveShaderStateValue(const ShaderStateValue& value, const ShaderParameterSheet* materialSheet,
    const ShaderParameterSheet* globalSheet, const BuiltinShaderParamValues* builtins)
{
    if (!value.IsBound())
        return value.m_Value;
    const ShaderValueLookup found = LookupShaderValue(value.m_Property, kShaderParamFloat, materialSheet, globalSheet, builtins);
    if (found.data == nullptr)
        return 0.0f;
    float resolved;
    std::memcpy(&resolved, found.data, sizeof(resolved));
    return resolved;
}

// Toward zero; a NaN gives 0 and values beyond the int range its ends, where a plain conversion
// would be undefined.
int32_t TruncateShaderStateNumber(float value)
{
    // NaN is the one value unequal to itself. This test is needed because both range checks below
    // are false for NaN, which would otherwise reach the cast.
    if (!(value == value))
        return 0;
    // The literal rounds to 2147483648.0f, one past the largest int, so exactly the floats that do
    // not fit are caught; the next float down, 2147483520, converts normally.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return int32_t(-2147483647 - 1);
    return int32_t(value);
}

// Truncates before clamping, so a fraction never moves up to the next mode: with the range 0 to
// 10, 3.9 gives 3, -0.5 gives 0 and 12 gives 10.
int32_t ClampShaderStateNumber(float value, int32_t low, int32_t high)
{
    const int32_t number = TruncateShaderStateNumber(value);
    return number < low ? low : (number > high ? high : number);
}

struct ShaderStateResolver
{
    const ShaderParameterSheet* materialSheet;
    const ShaderParameterSheet* globalSheet;
    const BuiltinShaderParamValues* builtins;

    float Value(const ShaderStateValue& value) const { return ResolveShaderStateValue(value, materialSheet, globalSheet, builtins); }
    int32_t Clamped(const ShaderStateValue& value, int32_t low, int32_t high) const { return ClampShaderStateNumber(Value(value), low, high); }
};

// Without separate blending only target 0 is written, and the other entries keep whatever
// GfxBlendState starts with. The separate-targets flag later tells IsBlendSupported how many
// targets to check.
void ResolveBlendDescriptor(const ShaderStateValues& values, const ShaderStateResolver& resolve, GfxBlendState& out)
{
    const int32_t targetCount = values.m_SeparateTargetBlend ? kShaderStateBlendTargetCount : 1;
    for (int32_t i = 0; i < targetCount; ++i)
    {
        const ShaderStateBlendTarget& source = values.m_Blend[i];
        GfxBlendTargetState& target = out.renderTarget[i];
        target.sourceBlend = uint8_t(resolve.Clamped(source.m_SrcBlend, 0, 10));
        target.destinationBlend = uint8_t(resolve.Clamped(source.m_DestBlend, 0, 10));
        target.sourceBlendAlpha = uint8_t(resolve.Clamped(source.m_SrcBlendAlpha, 0, 10));
        target.destinationBlendAlpha = uint8_t(resolve.Clamped(source.m_DestBlendAlpha, 0, 10));
        target.blendOperation = uint8_t(resolve.Clamped(source.m_BlendOp, 0, 35));
        target.blendOperationAlpha = uint8_t(resolve.Clamped(source.m_BlendOpAlpha, 0, 35));
        target.writeMask = uint8_t(resolve.Clamped(source.m_ColMask, 0, 15));
    }
    out.flags = 0;
    if (values.m_SeparateTargetBlend)
        out.flags |= kGfxBlendSeparateTargets;
    if (resolve.Value(values.m_AlphaToMask) != 0.0f)
        out.flags |= kGfxBlendAlphaToMask;
}

// The face is filled only when inUse is true, so the flag has to be tested first.
struct ResolvedStencilGroup
{
    bool inUse;
    GfxStencilFaceState face;
};

ResolvedStencilGroup ResolveStencilGroup(const ShaderStateStencilOp& group, const ShaderStateResolver& resolve)
{
    const float comparison = resolve.Value(group.m_Comparison);
    const float pass = resolve.Value(group.m_Pass);
    const float fail = resolve.Value(group.m_Fail);
    const float depthFail = resolve.Value(group.m_DepthFail);
    ResolvedStencilGroup resolved;
    // Comparison 8 and three zero operations with nothing bound count as unset. A bound value puts
    // the group in use even while it resolves to the default.
    resolved.inUse = group.m_Comparison.IsBound() || group.m_Pass.IsBound() || group.m_Fail.IsBound() ||
        group.m_DepthFail.IsBound() || comparison != 8.0f || pass != 0.0f || fail != 0.0f || depthFail != 0.0f;
    if (resolved.inUse)
    {
        // The test above saw the raw floats; only the stored numbers are clamped. A fixed
        // comparison of 9 puts the group in use and is stored as 8.
        resolved.face.compareFunction = ClampShaderStateNumber(comparison, 0, 8);
        resolved.face.passOperation = ClampShaderStateNumber(pass, 0, 7);
        resolved.face.failOperation = ClampShaderStateNumber(fail, 0, 7);
        resolved.face.depthFailOperation = ClampShaderStateNumber(depthFail, 0, 7);
    }
    return resolved;
}

// Picks one group per face and enables stencil only if a picked group is in use; a face without
// one keeps its GfxStencilState default. Expects culling already clamped to 0, 1 or 2.
void ResolveStencilFaces(const ShaderStateValues& values, const ShaderStateResolver& resolve, int32_t culling, GfxStencilState& out)
{
    const ResolvedStencilGroup both = ResolveStencilGroup(values.m_StencilOp, resolve);
    const ResolvedStencilGroup front = ResolveStencilGroup(values.m_StencilOpFront, resolve);
    const ResolvedStencilGroup back = ResolveStencilGroup(values.m_StencilOpBack, resolve);
    // The faces the both-faces group applies to follow culling: a culled face keeps its own group.
    const ResolvedStencilGroup* frontFace = &front;
    const ResolvedStencilGroup* backFace = &back;
    if (both.inUse)
    {
        // With the both-faces group in use, culling 0 gives it to both faces, 1 gives it to the
        // back while the front uses its own group, and 2 does the reverse.
        frontFace = culling == 1 ? &front : &both;
        backFace = culling == 0 || culling == 1 ? &both : &back;
    }
    if (frontFace->inUse)
    {
        out.front = frontFace->face;
        out.stencilEnable = true;
    }
    if (backFace->inUse)
    {
        out.back = backFace->face;
        out.stencilEnable = true;
    }
}

// Scans the list, so names stay unique and in first-seen order.
void AppendShaderStateNameOnce(dynamic_array<int32_t>& names, int32_t nameID)
{
    for (int32_t present : names)
    {
        if (present == nameID)
            return;
    }
    names.push_back(nameID);
}
} // namespace

ShaderState::ShaderState() : m_OwnPropertyNames(kMemDynamicArray), m_RemovedVariantKeywordSets(kMemDynamicArray) {}

// Names accumulate and m_ResolvePerDraw is only raised here, so a second call adds to the first
// result instead of replacing it. The values must be filled in beforehand, as later bindings would
// go unnoticed.
void ShaderState::CollectPropertyNames(const ShaderParameterSheet* defaults, dynamic_array<int32_t>& shaderNames)
{
    const auto collect = [&](const ShaderStateValue& value) {
        // Ids from 0 to 0x3FFFFFFF pass; -1 is unbound, and an id with either of the two top bits
        // set is left out.
        if (!value.IsBound() || value.m_Property >= kBuiltinPropertyIdFirst || value.m_Property < 0)
            return;
        AppendShaderStateNameOnce(m_OwnPropertyNames, value.m_Property);
        // One property without a float default switches the whole state to creating its objects at
        // each Apply. With null defaults, any ordinary binding does so.
        if (defaults == nullptr || defaults->Find(kShaderParamFloat, value.m_Property) < 0)
            m_ResolvePerDraw = true;
    };
    // Matches the target count in ResolveBlendDescriptor, so properties bound on targets that are
    // not resolved stay out of the names.
    const int32_t targetCount = m_Values.m_SeparateTargetBlend ? kShaderStateBlendTargetCount : 1;
    for (int32_t i = 0; i < targetCount; ++i)
    {
        const ShaderStateBlendTarget& target = m_Values.m_Blend[i];
        for (const ShaderStateValue* value : {&target.m_SrcBlend, &target.m_DestBlend, &target.m_SrcBlendAlpha,
                 &target.m_DestBlendAlpha, &target.m_BlendOp, &target.m_BlendOpAlpha, &target.m_ColMask})
            collect(*value);
    }
    // m_StencilRef is not listed: it is handed to the device beside the stencil object and
    // resolved at each Apply, so it has no bearing on which cached objects fit.
    for (const ShaderStateValue* value : {&m_Values.m_AlphaToMask, &m_Values.m_ZWrite, &m_Values.m_ZTest, &m_Values.m_Culling,
             &m_Values.m_OffsetUnits, &m_Values.m_OffsetFactor, &m_Values.m_ZClip, &m_Values.m_StencilReadMask,
             &m_Values.m_StencilWriteMask})
        collect(*value);
    for (const ShaderStateStencilOp* group : {&m_Values.m_StencilOp, &m_Values.m_StencilOpFront, &m_Values.m_StencilOpBack})
    {
        collect(group->m_Comparison);
        collect(group->m_Pass);
        collect(group->m_Fail);
        collect(group->m_DepthFail);
    }
    for (int32_t nameID : m_OwnPropertyNames)
        AppendShaderStateNameOnce(shaderNames, nameID);
}

// The lookup and the append are separate steps without a lock, so this relies on a single calling
// thread to keep keys unique. Without a device nothing is cached, and a later call can still
// create the entry.
void ShaderState::GetOrCreateDeviceStates(int32_t key, const ShaderParameterSheet* materialSheet, const ShaderParameterSheet* globalSheet)
{
    if (m_DeviceStates.Find(key) != nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    DeviceStateSet entry;
    entry.m_Key = key;
    CreateDeviceStates(*device, materialSheet, globalSheet, entry);
    m_DeviceStates.Append(entry);
}

void ShaderState::CreateDeviceStates(GfxDevice& device, const ShaderParameterSheet* materialSheet,
    const ShaderParameterSheet* globalSheet, DeviceStateSet& outEntry) const
{
    const ShaderStateResolver resolve {materialSheet, globalSheet, &device.GetBuiltinParamValues()};

    GfxBlendState blend;
    ResolveBlendDescriptor(m_Values, resolve, blend);

    GfxDepthState depth;
    // Any nonzero value turns depth writing on, even 0.5, whereas depth clip below is truncated
    // first and treats 0.5 as off.
    depth.depthWrite = resolve.Value(m_Values.m_ZWrite) != 0.0f;
    depth.depthFunction = resolve.Clamped(m_Values.m_ZTest, 0, 8);

    GfxRasterState raster;
    raster.cullMode = resolve.Clamped(m_Values.m_Culling, 0, 2);
    raster.depthBias = TruncateShaderStateNumber(resolve.Value(m_Values.m_OffsetUnits));
    raster.slopeScaledDepthBias = resolve.Value(m_Values.m_OffsetFactor);
    raster.depthClip = resolve.Clamped(m_Values.m_ZClip, 0, 1) != 0;

    GfxStencilState stencil;
    // The masks keep the low eight bits of the truncated number instead of being clamped: 256
    // becomes 0 and -1 becomes 255.
    stencil.readMask = uint8_t(TruncateShaderStateNumber(resolve.Value(m_Values.m_StencilReadMask)));
    stencil.writeMask = uint8_t(TruncateShaderStateNumber(resolve.Value(m_Values.m_StencilWriteMask)));
    // Uses the clamped cull mode, so the raster values have to be resolved before this call.
    ResolveStencilFaces(m_Values, resolve, raster.cullMode, stencil);

    outEntry.m_Blend = device.CreateBlendState(blend);
    outEntry.m_Depth = device.CreateDepthState(depth);
    outEntry.m_Raster = device.CreateRasterState(raster);
    outEntry.m_Stencil = device.CreateStencilState(stencil);
}

bool ShaderState::IsBlendSupported() const
{
    if (m_Unsupported)
        return false;
    GfxBlendState descriptor;
    const DeviceStateSet* first = m_DeviceStates.GetFirst();
    // A cached blend object carries the descriptor it was made from, with property values already
    // resolved. Before an entry exists the values are resolved without sheets, so bound ones have
    // no material or global value to draw on.
    if (first != nullptr && first->m_Blend != nullptr)
        descriptor = first->m_Blend->sourceState;
    else
        ResolveBlendDescriptor(m_Values, ShaderStateResolver {nullptr, nullptr, nullptr}, descriptor);

    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool separate = (descriptor.flags & kGfxBlendSeparateTargets) != 0;
    if (separate && !caps.hasSeparateBlending)
        return false;
    const int32_t targetCount = separate ? kShaderStateBlendTargetCount : 1;
    for (int32_t i = 0; i < targetCount; ++i)
    {
        const int32_t op = descriptor.renderTarget[i].blendOperation;
        const int32_t opAlpha = descriptor.renderTarget[i].blendOperationAlpha;
        // Operation numbers fall into groups: 3 and 4 need min/max support, 5 to 20 logic
        // operations, 21 to 35 advanced blending.
        const bool advanced = op >= 21 && op <= 35;
        const bool advancedAlpha = opAlpha >= 21 && opAlpha <= 35;
        if ((op == 3 || op == 4 || opAlpha == 3 || opAlpha == 4) && !caps.hasBlendMinMax)
            return false;
        if (op >= 5 && op <= 20 && !caps.hasBlendLogicOps)
            return false;
        // An advanced operation must be the same for colour and alpha: 21 with 21 passes if the
        // device has advanced blending, 21 with 0 fails here, and 0 with 21 fails in the next
        // test.
        if (advanced && (!caps.hasAdvancedBlend || opAlpha != op))
            return false;
        if (!advanced && advancedAlpha)
            return false;
    }
    return true;
}

// Programs are chosen first because the parameter blocks and the returned channel mask depend on
// them. The cache is read but not extended: objects created here go into a set local to the call.
// The calling thread must have a graphics device.
uint32_t ShaderState::Apply(int32_t key, const ShaderParameterSheet* materialSheet, GlobalShaderState& context, Shader* shader,
    ShaderPass* pass, ShaderProgram** outPrograms, const RenderStateOverride* override)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderProgram* programs[kShaderStateStageCount] = {};
    SelectPrograms(shader, pass, programs, context);
    if (outPrograms != nullptr)
    {
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
            outPrograms[slot] = programs[slot];
    }

    // Every element is written once: zeroing the record first costs more than the loop. The loop
    // is unrolled so that the two arrays stay in registers: as a loop, the record's 16-byte loads
    // of the arrays read the 8-byte stores just made, a failed store forward that was a third of
    // this function's time.
    GpuProgram* gpuPrograms[kShaderStateStageCount];
    const GpuProgramParameters* parameters[kShaderStateStageCount];
#pragma GCC unroll 6
    for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
    {
        const ShaderProgram* program = programs[slot];
        gpuPrograms[slot] = program != nullptr ? program->GetGpuProgramAtomic() : nullptr;
        parameters[slot] = program != nullptr ? program->GetParameters() : nullptr;
    }
    // The stages are spelled out one by one, so changing kShaderStateStageCount also means
    // changing these lists and the unroll count; the assertion below stops the build until its
    // number is updated.
    const ShaderStagePrograms stages {{gpuPrograms[0], gpuPrograms[1], gpuPrograms[2], gpuPrograms[3], gpuPrograms[4], gpuPrograms[5]},
        {parameters[0], parameters[1], parameters[2], parameters[3], parameters[4], parameters[5]}};
    static_assert(kShaderStateStageCount == 6, "one initializer per stage");
    const ShaderParameterSheet* globalSheet = &context.GetGlobalSheet();
    if (device.HasThreadableShaders())
    {
        ThreadCapableGfxDevice* direct = static_cast<ThreadCapableGfxDevice*>(&device);
        // The values of a pass usually fit on the stack; a larger set moves to a temporary block.
        uint8_t stackValues[kShaderStateStackValueBytes];
        dynamic_array<uint8_t> values(kMemTempAlloc);
        values.assign_external(stackValues, sizeof(stackValues));
        // Sets the length to 0 while keeping the borrowed stack bytes as storage, so the blocks
        // fill the buffer from its start.
        values.resize_uninitialized(0);
        PreparedShaderValues prepared;
        PrepareStageParameterBlocks(values, stages, materialSheet, globalSheet, &device.GetBuiltinParamValues(), prepared);
        direct->SetShadersThreadable(stages, prepared);
    }
    else
    {
        device.SetShadersMainThread(stages, materialSheet, globalSheet);
    }
    device.ClearTransformChangedBits();

    const uint32_t channelMask = programs[kShaderStateVertexSlot] != nullptr ? programs[kShaderStateVertexSlot]->GetChannelMask() : kShaderStateNoProgramMask;

    DeviceStateSet local;
    const DeviceStateSet* entry;
    if (m_ResolvePerDraw)
    {
        CreateDeviceStates(device, materialSheet, globalSheet, local);
        entry = &local;
    }
    else
    {
        // A key without an entry falls back to the first one, whose objects may come from other
        // property values. Only an empty cache leads to new objects here, and they are not stored.
        entry = m_DeviceStates.Find(key);
        if (entry == nullptr)
            entry = m_DeviceStates.GetFirst();
        if (entry == nullptr)
        {
            CreateDeviceStates(device, materialSheet, globalSheet, local);
            entry = &local;
        }
    }
    // Overrides are written to this copy, since entry may point into the cache that other draws
    // read.
    DeviceStateSet applied = *entry;
    // Most passes give the reference as a number: no lookup, no call.
    const ShaderStateValue& reference = m_Values.m_StencilRef;
    int32_t stencilRef = TruncateShaderStateNumber(reference.IsBound()
            ? ResolveShaderStateValue(reference, materialSheet, globalSheet, &device.GetBuiltinParamValues())
            : reference.m_Value);
    if (override != nullptr)
    {
        if (override->m_Mask & RenderStateOverride::kBlend)
            applied.m_Blend = override->m_BlendState;
        if (override->m_Mask & RenderStateOverride::kRaster)
            applied.m_Raster = override->m_RasterState;
        if (override->m_Mask & RenderStateOverride::kDepth)
            applied.m_Depth = override->m_DepthState;
        // The object and its reference are replaced together. If the context withholds pass
        // stencil, the override's object is not set below, but its reference still is.
        if (override->m_Mask & RenderStateOverride::kStencil)
        {
            applied.m_Stencil = override->m_StencilState;
            stencilRef = override->m_StencilRef;
        }
    }
    device.SetBlendState(applied.m_Blend);
    device.SetDepthState(applied.m_Depth);
    device.SetRasterState(applied.m_Raster);
    // Without the flag the stencil state set by someone else (a stencil-masked effect) stays and
    // only the pass's reference reaches the device.
    if (context.GetApplyPassStencil())
        device.SetStencilState(applied.m_Stencil, stencilRef);
    else
        device.SetStencilRef(stencilRef);
    return channelMask;
}
