/*
 * Turns engine render-state descriptors into interned device state objects and sends GL only the
 * parts that change. A Create method looks its descriptor up in a map ordered by
 * RenderStateDescriptorLess and translates it on first sight, so equal descriptors share one
 * address. The variant helpers copy a state's descriptor, alter it and intern the result again.
 * The Set methods rely on those shared addresses: they track current objects, and the depth,
 * stencil and raster setters return early when nothing changed. After GL itself has been reset,
 * ResetToDefaults must run so that the tracked objects match it again.
 */
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"

#include <cmath>
#include <cstring>
#include <tuple>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"

// [SECTION] Translation

namespace
{
// The tables refuse a value from asset data that no row holds (with their own message); the
// state then takes the row's neutral value.
uint16_t TranslatedOr(uint32_t translated, uint16_t fallback)
{
    // The invalid marker is tested at full 32-bit width, before the cast to 16 bits can alter it.
    return translated == kGLInvalidEnum ? fallback : static_cast<uint16_t>(translated);
}

bool IsMinMaxOperation(uint8_t operation)
{
    return operation == 3 || operation == 4;
}

// Takes the descriptor's raw operation value, not the translated GL enum. Both ends are included:
// 21 and 35 pass, 20 and 36 do not.
bool IsAdvancedOperation(uint8_t operation)
{
    return operation >= 21 && operation <= 35;
}
} // namespace

// Fills all eight target forms and one shared blendingOn. A single target that differs from ONE,
// ZERO and FUNC_ADD, or the alpha-to-mask flag, turns blendingOn on for the whole state; write
// masks play no part in it.
void TranslateBlendState(DeviceBlendStateGLES& out, const GfxBlendState& descriptor)
{
    out.sourceState = descriptor;
    bool differsFromPlain = (descriptor.flags & kGfxBlendAlphaToMask) != 0;
    for (int i = 0; i < 8; ++i)
    {
        const GfxBlendTargetState& target = descriptor.renderTarget[i];
        GLBlendTargetForm& form = out.targets[i];
        form.sourceFactor = TranslatedOr(TranslateGLBlendFactor(target.sourceBlend), GL_ONE);
        form.destinationFactor = TranslatedOr(TranslateGLBlendFactor(target.destinationBlend), GL_ZERO);
        form.sourceFactorAlpha = TranslatedOr(TranslateGLBlendFactor(target.sourceBlendAlpha), GL_ONE);
        form.destinationFactorAlpha = TranslatedOr(TranslateGLBlendFactor(target.destinationBlendAlpha), GL_ZERO);
        form.colorEquation = TranslatedOr(TranslateGLBlendOperation(target.blendOperation), GL_FUNC_ADD);
        form.alphaEquation = TranslatedOr(TranslateGLBlendOperation(target.blendOperationAlpha), GL_FUNC_ADD);
        // Cleared first because the tests below only OR bits in. One target can carry both flags,
        // for example with a min/max color operation and an advanced alpha operation.
        form.flags = 0;
        if (IsMinMaxOperation(target.blendOperation) || IsMinMaxOperation(target.blendOperationAlpha))
            form.flags |= kBlendFlagMinMax;
        if (IsAdvancedOperation(target.blendOperation) || IsAdvancedOperation(target.blendOperationAlpha))
            form.flags |= kBlendFlagAdvanced;
        // Compares the translated values. The fallbacks above are the same neutral values, so a
        // factor or operation that the tables refuse does not turn blending on by itself.
        if (form.sourceFactor != GL_ONE || form.destinationFactor != GL_ZERO || form.sourceFactorAlpha != GL_ONE
            || form.destinationFactorAlpha != GL_ZERO || form.colorEquation != GL_FUNC_ADD || form.alphaEquation != GL_FUNC_ADD)
            differsFromPlain = true;
    }
    out.blendingOn = differsFromPlain ? 1 : 0;
}

// Translates both faces alike. A refused compare function becomes GL_ALWAYS and a refused
// operation GL_KEEP, so that a bad value neither rejects fragments nor changes the stencil buffer.
// The enable flag and the masks are not translated; they stay readable in sourceState.
void TranslateStencilState(DeviceStencilStateGLES& out, const GfxStencilState& descriptor)
{
    out.sourceState = descriptor;
    auto compare = [](int32_t value) {
        return TranslatedOr(TranslateGLCompareFunction(value), GL_ALWAYS);
    };
    auto operation = [](int32_t value) {
        return TranslatedOr(TranslateGLStencilOperation(value), GL_KEEP);
    };
    out.gl.frontCompare = compare(descriptor.front.compareFunction);
    out.gl.frontPass = operation(descriptor.front.passOperation);
    out.gl.frontFail = operation(descriptor.front.failOperation);
    out.gl.frontDepthFail = operation(descriptor.front.depthFailOperation);
    out.gl.backCompare = compare(descriptor.back.compareFunction);
    out.gl.backPass = operation(descriptor.back.passOperation);
    out.gl.backFail = operation(descriptor.back.failOperation);
    out.gl.backDepthFail = operation(descriptor.back.depthFailOperation);
}

// [SECTION] Descriptor order

namespace
{
// Returns a tuple of references into the argument, so the parameter has to stay a reference: a
// by-value copy would leave the tuple dangling. The reserved field is part of the key too, so two
// targets that differ only there are distinct.
auto BlendTargetTie(const GfxBlendTargetState& t)
{
    return std::tie(t.writeMask, t.sourceBlend, t.destinationBlend, t.sourceBlendAlpha, t.destinationBlendAlpha,
        t.blendOperation, t.blendOperationAlpha, t.reserved);
}

auto StencilFaceTie(const GfxStencilFaceState& f)
{
    return std::tie(f.compareFunction, f.passOperation, f.failOperation, f.depthFailOperation);
}

// Floats compare by their bits, so -0 and 0 (and every NaN) stay distinct keys with a strict order.
uint32_t FloatBits(float value)
{
    // Copies the bits, as reading a float through an integer pointer is undefined behavior. 0.0f
    // gives 0 and -0.0f gives 0x80000000. Comparing the floats with < instead would make a NaN
    // equivalent to every number and break the map's ordering.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

// Orders by the first target that differs and looks at the flags only when all eight are equal.
// Descriptors that compare equal share one object holding the first one's translation, so a field
// that affects rendering must take part in the comparison.
bool RenderStateDescriptorLess::operator()(const GfxBlendState& a, const GfxBlendState& b) const
{
    for (int i = 0; i < 8; ++i)
    {
        auto ta = BlendTargetTie(a.renderTarget[i]);
        auto tb = BlendTargetTie(b.renderTarget[i]);
        if (ta != tb)
            return ta < tb;
    }
    return a.flags < b.flags;
}

bool RenderStateDescriptorLess::operator()(const GfxDepthState& a, const GfxDepthState& b) const
{
    return std::tie(a.depthWrite, a.depthFunction) < std::tie(b.depthWrite, b.depthFunction);
}

bool RenderStateDescriptorLess::operator()(const GfxStencilState& a, const GfxStencilState& b) const
{
    auto ha = std::tie(a.stencilEnable, a.readMask, a.writeMask);
    auto hb = std::tie(b.stencilEnable, b.readMask, b.writeMask);
    if (ha != hb)
        return ha < hb;
    if (StencilFaceTie(a.front) != StencilFaceTie(b.front))
        return StencilFaceTie(a.front) < StencilFaceTie(b.front);
    return StencilFaceTie(a.back) < StencilFaceTie(b.back);
}

bool RenderStateDescriptorLess::operator()(const GfxRasterState& a, const GfxRasterState& b) const
{
    // make_tuple stores values here because FloatBits returns temporaries, which std::tie cannot
    // bind.
    return std::make_tuple(a.cullMode, a.depthBias, FloatBits(a.slopeScaledDepthBias), a.depthClip)
        < std::make_tuple(b.cullMode, b.depthBias, FloatBits(b.slopeScaledDepthBias), b.depthClip);
}

// [SECTION] Interning

RenderStateGLES::RenderStateGLES(GLApiWrapper& gl)
    : m_GL(gl)
{
    // The default objects are interned like any other, so a caller's equal descriptor yields the
    // very same pointer and the setters see it as unchanged. They have to describe the GL state
    // after a reset, since ResetToDefaults declares them current without sending them.
    GfxDepthState disabledDepth;
    disabledDepth.depthWrite = false;
    disabledDepth.depthFunction = 0;
    m_DisabledDepth = CreateDepthState(disabledDepth);
    m_DefaultBlend = CreateBlendState(GfxBlendState());
    // Default blending with all eight write masks at zero. BlendWithWriteMask(m_DefaultBlend, 0)
    // builds an equal descriptor and so returns this same object.
    GfxBlendState nullBlend;
    for (GfxBlendTargetState& target : nullBlend.renderTarget)
        target.writeMask = 0;
    m_NullBlend = CreateBlendState(nullBlend);
    GfxStencilState stencil;
    stencil.front.compareFunction = 8;
    stencil.back.compareFunction = 8;
    m_DefaultStencil = CreateStencilState(stencil);
    m_DefaultRaster = CreateRasterState(GfxRasterState());
}

// Returns the address of the map's own value, which the map owns. The current and default members
// keep such addresses, so an entry must neither move nor be erased while this object is in use.
// The translation runs only on insertion; later calls cost one lookup.
const DeviceDepthState* RenderStateGLES::CreateDepthState(const GfxDepthState& descriptor)
{
    auto [it, inserted] = m_DepthStates.try_emplace(descriptor);
    if (inserted)
    {
        it->second.sourceState = descriptor;
        it->second.glCompareFunction = TranslatedOr(TranslateGLCompareFunction(descriptor.depthFunction), GL_ALWAYS);
    }
    return &it->second;
}

const DeviceStencilState* RenderStateGLES::CreateStencilState(const GfxStencilState& descriptor)
{
    auto [it, inserted] = m_StencilStates.try_emplace(descriptor);
    if (inserted)
        TranslateStencilState(it->second, descriptor);
    return &it->second;
}

const DeviceBlendState* RenderStateGLES::CreateBlendState(const GfxBlendState& descriptor)
{
    auto [it, inserted] = m_BlendStates.try_emplace(descriptor);
    if (inserted)
        TranslateBlendState(it->second, descriptor);
    return &it->second;
}

const DeviceRasterState* RenderStateGLES::CreateRasterState(const GfxRasterState& descriptor)
{
    auto [it, inserted] = m_RasterStates.try_emplace(descriptor);
    if (inserted)
        it->second.sourceState = descriptor;
    return &it->second;
}

// [SECTION] Variants

const DeviceDepthState* RenderStateGLES::DepthWithWrite(const DeviceDepthState* state, bool write)
{
    // A null state means the one now current, or the default before anything was set. The other
    // variant helpers follow the same rule.
    if (state == nullptr)
        state = m_CurrentDepth != nullptr ? m_CurrentDepth : m_DisabledDepth;
    if (state->sourceState.depthWrite == write)
        return state;
    // Interned objects are shared and must not be edited in place, so the change is made on a copy
    // of the descriptor, which is then looked up or added.
    GfxDepthState descriptor = state->sourceState;
    descriptor.depthWrite = write;
    return CreateDepthState(descriptor);
}

// The low byte is the write flag, where any nonzero value means on, and the high byte is the
// compare function. For example, 0x0401 gives depthWrite true and depthFunction 4.
const DeviceDepthState* RenderStateGLES::DepthFromPacked(uint16_t packed)
{
    GfxDepthState descriptor;
    descriptor.depthWrite = (packed & 0xFF) != 0;
    descriptor.depthFunction = packed >> 8;
    return CreateDepthState(descriptor);
}

const DeviceStencilState* RenderStateGLES::StencilWithWriteMask(const DeviceStencilState* state, uint8_t writeMask)
{
    if (state == nullptr)
        state = m_CurrentStencil != nullptr ? m_CurrentStencil : m_DefaultStencil;
    if (state->sourceState.writeMask == writeMask)
        return state;
    GfxStencilState descriptor = state->sourceState;
    descriptor.writeMask = writeMask;
    return CreateStencilState(descriptor);
}

const DeviceBlendState* RenderStateGLES::BlendWithWriteMask(const DeviceBlendState* state, uint8_t writeMask)
{
    if (state == nullptr)
        state = m_CurrentBlend != nullptr ? m_CurrentBlend : m_DefaultBlend;
    // The state is reused only if all eight targets already have the mask. One that differs is
    // enough to build a variant, in which every target gets the same mask.
    bool same = true;
    for (const GfxBlendTargetState& target : state->sourceState.renderTarget)
        same = same && target.writeMask == writeMask;
    if (same)
        return state;
    GfxBlendState descriptor = state->sourceState;
    for (GfxBlendTargetState& target : descriptor.renderTarget)
        target.writeMask = writeMask;
    return CreateBlendState(descriptor);
}

const DeviceRasterState* RenderStateGLES::RasterWithCullMode(const DeviceRasterState* state, int32_t cullMode)
{
    if (state == nullptr)
        state = m_CurrentRaster != nullptr ? m_CurrentRaster : m_DefaultRaster;
    if (state->sourceState.cullMode == cullMode)
        return state;
    GfxRasterState descriptor = state->sourceState;
    descriptor.cullMode = cullMode;
    return CreateRasterState(descriptor);
}

// Adds the biases to those the state already has, so applying it to its own result would add them
// twice. The integer depthBias is summed as a float and cut toward zero: 2 plus 0.5 stays 2, and
// -3 plus 0.5 becomes -2. Each new sum interns another raster object, which no code here removes.
const DeviceRasterState* RenderStateGLES::RasterWithBias(const DeviceRasterState* state, float bias, float slopeBias)
{
    if (state == nullptr)
        state = m_CurrentRaster != nullptr ? m_CurrentRaster : m_DefaultRaster;
    if (bias == 0.0f && slopeBias == 0.0f)
        return state;
    GfxRasterState descriptor = state->sourceState;
    descriptor.depthBias = static_cast<int32_t>(static_cast<float>(descriptor.depthBias) + bias);
    descriptor.slopeScaledDepthBias += slopeBias;
    return CreateRasterState(descriptor);
}

// [SECTION] Application

void RenderStateGLES::SetDepthState(const DeviceDepthState* state, bool depthIsPlaceholder)
{
    // With a placeholder depth surface, the requested state gives way to the disabled one, which
    // writes no depth.
    if (depthIsPlaceholder || state == nullptr)
        state = m_DisabledDepth;
    if (state == m_CurrentDepth)
        return;
    // The cast holds because the Create methods hand out GLES objects; a state from anywhere else
    // must not be passed in.
    const auto* next = static_cast<const DeviceDepthStateGLES*>(state);
    const auto* previous = static_cast<const DeviceDepthStateGLES*>(m_CurrentDepth);
    m_CurrentDepth = state;
    // Each field is sent only if it differs, or if nothing was set before. A variant from
    // DepthWithWrite thus costs one glDepthMask call and no glDepthFunc.
    if (previous == nullptr || next->glCompareFunction != previous->glCompareFunction)
        m_GL.glDepthFunc(next->glCompareFunction);
    if (previous == nullptr || next->sourceState.depthWrite != previous->sourceState.depthWrite)
        m_GL.glDepthMask(next->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void RenderStateGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (state == nullptr)
        state = m_DefaultStencil;
    // The reference is not part of the interned descriptor, so an equal pointer alone does not
    // prove that nothing changed.
    if (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef)
        return;
    m_GL.SetStencilState(static_cast<const DeviceStencilStateGLES*>(state), static_cast<uint32_t>(stencilRef));
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
}

void RenderStateGLES::SetStencilRef(int32_t stencilRef)
{
    const DeviceStencilState* state = m_CurrentStencil != nullptr ? m_CurrentStencil : m_DefaultStencil;
    if (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef)
        return;
    // GL sets the reference value together with the compare function and read mask, which is why
    // the state object goes along.
    m_GL.SetStencilRef(static_cast<const DeviceStencilStateGLES*>(state), static_cast<uint32_t>(stencilRef));
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
}

void RenderStateGLES::SetBlendState(const DeviceBlendState* state, int32_t colorTargetCount, bool colorIsPlaceholder)
{
    if (state == nullptr)
        state = m_DefaultBlend;
    // A placeholder color surface must receive no color, so the variant masks out all eight
    // targets while keeping the state's factors and operations.
    if (colorIsPlaceholder)
        state = BlendWithWriteMask(state, 0);
    else if (state->sourceState.renderTarget[0].writeMask == 0)
        state = m_NullBlend;
    // Unlike the other state setters, this one has no early return for an unchanged pointer: the
    // wrapper gets the current blend, the next one and the target count on every call.
    m_GL.ApplyBlendState(m_CurrentBlend, static_cast<const DeviceBlendStateGLES*>(state), colorTargetCount);
}

void RenderStateGLES::SetRasterState(const DeviceRasterState* state)
{
    // The derived object already carries the global bias and forced cull mode; re-applies start
    // from what the caller asked for so they are not added twice.
    if (state == nullptr)
        state = m_RequestedRaster != nullptr ? m_RequestedRaster : m_DefaultRaster;
    m_RequestedRaster = state;
    // Bias comes first and the forced cull mode second, each step deriving from the result of the
    // one before. Both pass a non-null state, so neither helper falls back to m_CurrentRaster,
    // which may already include the bias.
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
        state = RasterWithBias(state, m_GlobalDepthBias, m_GlobalSlopeDepthBias);
    if (m_ForcedCullMode != -1)
        state = RasterWithCullMode(state, m_ForcedCullMode);
    // Compared after derivation: two requests that differ only in cull mode end up as one object
    // while a cull mode is forced, and the second sends nothing.
    if (state == m_CurrentRaster)
        return;
    const DeviceRasterState* previous = m_CurrentRaster;
    m_CurrentRaster = state;
    const GfxRasterState& next = state->sourceState;
    if (previous == nullptr || next.cullMode != previous->sourceState.cullMode)
        m_GL.SetCullMode(static_cast<uint32_t>(next.cullMode));
    if (GetGpuCapabilities().gles.hasDepthClamp && (previous == nullptr || next.depthClip != previous->sourceState.depthClip))
    {
        // Clipping and clamping are opposites: depthClip on means GL_DEPTH_CLAMP off.
        if (next.depthClip)
            m_GL.Disable(kGLDepthClamp);
        else
            m_GL.Enable(kGLDepthClamp);
    }
    // Compares depthBias as the float GL receives. 16777216 and 16777217 round to the same float,
    // so switching between them sends nothing.
    if (previous != nullptr && next.slopeScaledDepthBias == previous->sourceState.slopeScaledDepthBias
        && static_cast<float>(next.depthBias) == static_cast<float>(previous->sourceState.depthBias))
        return;
    // The slope factor is GL's first argument and the constant units its second. Fill offset is
    // then enabled only if at least one of them is nonzero.
    m_GL.glPolygonOffset(next.slopeScaledDepthBias, static_cast<float>(next.depthBias));
    if (next.slopeScaledDepthBias == 0.0f && next.depthBias == 0)
        m_GL.Disable(kGLPolygonOffsetFill);
    else
        m_GL.Enable(kGLPolygonOffsetFill);
}

void RenderStateGLES::SetSRGBWrite(bool enable)
{
    // Recorded before any early return, so GetSRGBWrite reports the latest request even when GL
    // needs no call.
    m_SRGBWriteRequested = enable;
    // m_SRGBWriteApplied is 0, 1 or, after a reset, -1. As -1 equals neither value of enable, the
    // first request after a reset is not skipped.
    if (!GetGpuCapabilities().supportsLinearRendering || static_cast<int32_t>(enable) == m_SRGBWriteApplied)
        return;
    if (GetGpuCapabilities().gles.hasSRGBWriteControl)
    {
        if (enable)
            m_GL.Enable(kGLFramebufferSRGB);
        else
            m_GL.Disable(kGLFramebufferSRGB);
    }
    m_SRGBWriteApplied = enable ? 1 : 0;
}

bool RenderStateGLES::GetSRGBWrite() const
{
    // Answers false, whatever was requested, when linear rendering or the GL switch for sRGB
    // writes is not available.
    return GetGpuCapabilities().supportsLinearRendering && GetGpuCapabilities().gles.hasSRGBWriteControl && m_SRGBWriteRequested;
}

void RenderStateGLES::ApplyFrontFace()
{
    // The two flags cancel each other out: both off or both on gives GL_CW, exactly one on gives
    // GL_CCW.
    m_GL.glFrontFace(m_UserBackface == m_OddNegativeScale ? GL_CW : GL_CCW);
}

// Returns whether the mode changed; an unchanged mode sends nothing to GL.
bool RenderStateGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackface)
        return false;
    m_UserBackface = enable;
    ApplyFrontFace();
    return true;
}

void RenderStateGLES::SetOddNegativeScale(bool enable)
{
    if (enable == m_OddNegativeScale)
        return;
    m_OddNegativeScale = enable;
    ApplyFrontFace();
}

bool RenderStateGLES::SetForceCullMode(int32_t cullMode)
{
    if (cullMode == m_ForcedCullMode)
        return false;
    m_ForcedCullMode = cullMode;
    // Derives again from the requested state rather than the current one, so going back to -1,
    // which means no forced mode, restores the caller's own cull mode.
    SetRasterState(m_RequestedRaster);
    return true;
}

// Only stores the values. They take effect the next time SetRasterState runs, which may be with
// null to re-apply the requested state.
void RenderStateGLES::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void RenderStateGLES::ResetToDefaults()
{
    // The GL state reset leaves depth writes off with GL_ALWAYS, plain blending, the stencil
    // defaults and back culling without bias: exactly the default objects.
    m_CurrentDepth = m_DisabledDepth;
    m_CurrentBlend = m_DefaultBlend;
    m_CurrentStencil = m_DefaultStencil;
    // The default stencil object is already marked current, so this reference is what lets the
    // next SetStencilState with a reference of 0 or more reach GL.
    m_CurrentStencilRef = -1;
    m_CurrentRaster = m_DefaultRaster;
    // Reset along with the current raster; otherwise a later SetRasterState(nullptr) or
    // SetForceCullMode would bring back a request from before the reset.
    m_RequestedRaster = m_DefaultRaster;
    m_UserBackface = false;
    m_ForcedCullMode = -1;
    m_OddNegativeScale = false;
    m_SRGBWriteRequested = false;
    m_SRGBWriteApplied = -1;
    // The one GL call of this method. GL's initial front face is GL_CCW, while both flags being
    // off calls for GL_CW, so it has to be sent.
    ApplyFrontFace();
}
