// The wrapper's render-state cache: capabilities, stencil, cull mode, wireframe, clip distances and
// blend objects, each setter skipping the GL calls whose effect is already recorded.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"

// [SECTION] Capabilities

void GLApiWrapper::Enable(GLCapability capability)
{
    // Bit n of m_EnabledCaps stands for the capability whose enum value is n, so capability 3 uses
    // mask 8. The values have to stay below 32 for the shift to be defined.
    const uint32_t bit = 1u << capability;
    // The recorded bit is believed only while m_CacheValid is set. With an invalid cache the GL
    // call is made even if the bit already matches, which brings the record and the context back
    // into step.
    if (m_CacheValid && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    glEnable(TranslateGLCapability(capability));
}

void GLApiWrapper::Disable(GLCapability capability)
{
    const uint32_t bit = 1u << capability;
    if (m_CacheValid && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    glDisable(TranslateGLCapability(capability));
}

bool GLApiWrapper::IsEnabled(GLCapability capability) const
{
    // Answers from the record alone, without asking GL and without looking at m_CacheValid.
    return (m_EnabledCaps & (1u << capability)) != 0;
}

// [SECTION] Stencil, cull, wireframe, clip distances

void GLApiWrapper::SetStencilState(const DeviceStencilStateGLES* state, uint32_t stencilRef)
{
    // Stencil objects are interned, so the pointer says it all; this holds even before the first
    // reset.
    if (state == m_StencilState && stencilRef == m_StencilRef)
        return;
    // Only the pointer is kept. SetStencilRef compares against it later to decide whether changing
    // the reference is enough or the whole state has to be sent.
    m_StencilState = state;
    m_StencilRef = stencilRef;
    const GfxStencilState& descriptor = state->sourceState;
    // The test goes through Enable and Disable so that m_EnabledCaps stays right. The functions,
    // operations and masks below are sent even when the test is off, so GL holds everything the
    // recorded state describes.
    if (descriptor.stencilEnable)
        Enable(kGLStencilTest);
    else
        Disable(kGLStencilTest);
    const GLStencilStateForm& form = state->gl;
    glStencilFuncSeparate(GL_FRONT, form.frontCompare, static_cast<GLint>(stencilRef), descriptor.readMask);
    glStencilOpSeparate(GL_FRONT, form.frontFail, form.frontDepthFail, form.frontPass);
    glStencilFuncSeparate(GL_BACK, form.backCompare, static_cast<GLint>(stencilRef), descriptor.readMask);
    glStencilOpSeparate(GL_BACK, form.backFail, form.backDepthFail, form.backPass);
    // Unlike the calls above, glStencilMask sets the front and back faces together, so one write
    // mask serves both.
    glStencilMask(descriptor.writeMask);
}

void GLApiWrapper::SetStencilRef(const DeviceStencilStateGLES* state, uint32_t stencilRef)
{
    // After a reset GL holds the default stencil, not the object last applied.
    if (state != m_StencilState)
    {
        SetStencilState(state, stencilRef);
        return;
    }
    // The state is the recorded one here, so an equal reference means GL already has everything.
    if (stencilRef == m_StencilRef)
        return;
    m_StencilRef = stencilRef;
    // GL has no call for the reference alone: glStencilFuncSeparate replaces comparison, reference
    // and read mask together, so the unchanged two are sent again. Operations and write mask are
    // not touched.
    const GLuint readMask = state->sourceState.readMask;
    glStencilFuncSeparate(GL_FRONT, state->gl.frontCompare, static_cast<GLint>(stencilRef), readMask);
    glStencilFuncSeparate(GL_BACK, state->gl.backCompare, static_cast<GLint>(stencilRef), readMask);
}

void GLApiWrapper::SetCullMode(uint32_t mode)
{
    // An outer check on top of the one in Enable and Disable: it also saves the glCullFace call,
    // which has no cache of its own.
    if (m_CacheValid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    switch (mode)
    {
    // The face chosen earlier stays set in GL. Going 2, 0, 2 still works, because the recorded
    // mode is 0 by then and case 2 sends glCullFace again.
    case 0:
        Disable(kGLCullFace);
        break;
    case 1:
        glCullFace(GL_FRONT);
        Enable(kGLCullFace);
        break;
    case 2:
        glCullFace(GL_BACK);
        Enable(kGLCullFace);
        break;
    default:
        break;
    }
}

void GLApiWrapper::SetWireframe(bool on)
{
    // Without polygon mode the request is dropped before m_Wireframe changes, so the record never
    // claims a mode GL was not given.
    if (!GetGpuCapabilities().gles.hasPolygonMode)
        return;
    if (m_CacheValid && m_Wireframe == on)
        return;
    m_Wireframe = on;
    if (on)
    {
        // GL keeps separate offset switches for filled and line polygons. The line one must follow
        // the polygon mode, or a polygon offset would stop applying once triangles are drawn as
        // lines.
        Enable(kGLPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        Disable(kGLPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void GLApiWrapper::SetClipDistances(uint32_t mask)
{
    if (!GetGpuCapabilities().gles.hasClipDistance)
        return;
    if (m_CacheValid && m_ClipDistances == mask)
        return;
    // Only differing bits reach GL. From 0011 to 0110 the difference is 0101: distance 0 is
    // disabled, distance 2 enabled, and distance 1 is left alone.
    const uint32_t changed = m_ClipDistances ^ mask;
    // The bound uses the old and new masks together, so a high bit being turned off is still
    // reached: from 1000 to 0001 the loop runs through bit 3. Testing i < 32 first keeps the shift
    // count in range.
    for (uint32_t i = 0; i < 32 && ((m_ClipDistances | mask) >> i) != 0; ++i)
    {
        if ((changed & (1u << i)) == 0)
            continue;
        if ((mask & (1u << i)) != 0)
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
    m_ClipDistances = mask;
}

// [SECTION] Blend objects

namespace
{
void ColorMaskFromBits(GLApiWrapper& gl, int target, bool indexed, uint8_t mask)
{
    // The bits run from red at 8 down to alpha at 1: 15 writes all four channels, and 7 writes all
    // but red.
    const GLboolean r = (mask & 8) != 0, g = (mask & 4) != 0, b = (mask & 2) != 0, a = (mask & 1) != 0;
    if (indexed)
        gl.glColorMaski(static_cast<GLuint>(target), r, g, b, a);
    else
        gl.glColorMask(r, g, b, a);
}
} // namespace

void GLApiWrapper::ApplyBlendState(const DeviceBlendState*& slot, const DeviceBlendStateGLES* next, int32_t colorTargetCount)
{
    const auto* old = static_cast<const DeviceBlendStateGLES*>(slot);
    if (next == old)
        return;
    // The slot is the caller's record of the current blend object. It moves on at once, while old
    // keeps the predecessor for the comparisons below.
    slot = next;
    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool separate = (next->sourceState.flags & kGfxBlendSeparateTargets) != 0;
    // Shared state goes out through plain calls and separate state through indexed ones. When the
    // kind changes, or there is no predecessor, comparing target by target says nothing about what
    // GL holds, so the values are sent again. It also guards the uses of old, which is null only
    // when this is true.
    const bool layoutChanged = old == nullptr || separate != ((old->sourceState.flags & kGfxBlendSeparateTargets) != 0);
    const bool oldBlending = old != nullptr && old->blendingOn != 0;

    if (next->blendingOn != 0)
    {
        if (!oldBlending)
            Enable(kGLBlend);
        // With shared state a single unindexed call covers all color targets, so only entry 0 is
        // read. With separate state and 4 color targets, entries 0 to 3 are sent by index; 8 is
        // the upper limit.
        const int targets = separate ? colorTargetCount : 1;
        for (int i = 0; i < targets && i < 8; ++i)
        {
            const GLBlendTargetForm& form = next->targets[i];
            const uint8_t mask = next->sourceState.renderTarget[i].writeMask;
            if (layoutChanged || mask != old->sourceState.renderTarget[i].writeMask)
                ColorMaskFromBits(*this, i, separate, mask);
            const GLBlendTargetForm* previous = old != nullptr ? &old->targets[i] : nullptr;
            // The order of the tests matters: previous is null only when there is no predecessor,
            // and then !oldBlending ends the condition before it is dereferenced.
            if (!oldBlending || layoutChanged || form.sourceFactor != previous->sourceFactor
                || form.destinationFactor != previous->destinationFactor
                || form.sourceFactorAlpha != previous->sourceFactorAlpha
                || form.destinationFactorAlpha != previous->destinationFactorAlpha)
            {
                if (separate)
                    glBlendFuncSeparatei(i, form.sourceFactor, form.destinationFactor, form.sourceFactorAlpha, form.destinationFactorAlpha);
                else
                    glBlendFuncSeparate(form.sourceFactor, form.destinationFactor, form.sourceFactorAlpha, form.destinationFactorAlpha);
            }
            // A blending-off state still carries equations GL never received, so only a blending
            // predecessor tells what GL holds.
            if (oldBlending && !layoutChanged && form.colorEquation == previous->colorEquation
                && form.alphaEquation == previous->alphaEquation)
                continue;
            // An equation the context does not support is skipped on its own; the write mask and
            // factors of this target have been handled already.
            if ((form.flags & kBlendFlagMinMax) != 0 && !caps.hasBlendMinMax)
                continue;
            // Advanced equations work on color and alpha together, and GL does not accept them in
            // the separate calls, so only colorEquation is passed.
            if ((form.flags & kBlendFlagAdvanced) != 0)
            {
                if (!caps.hasAdvancedBlend)
                    continue;
                if (separate)
                    glBlendEquationi(i, form.colorEquation);
                else
                    glBlendEquation(form.colorEquation);
            }
            else if (separate)
                glBlendEquationSeparatei(i, form.colorEquation, form.alphaEquation);
            else
                glBlendEquationSeparate(form.colorEquation, form.alphaEquation);
        }
    }
    else
    {
        if (oldBlending)
            Disable(kGLBlend);
        // Color writes are masked even without blending, so the mask still has to be kept up to
        // date here. The unindexed call gives the mask of entry 0 to all draw buffers.
        const uint8_t mask = next->sourceState.renderTarget[0].writeMask;
        if (layoutChanged || mask != old->sourceState.renderTarget[0].writeMask)
            ColorMaskFromBits(*this, 0, false, mask);
    }

    // Alpha to coverage does not depend on blending, so it is set after both branches. No
    // comparison with old is needed, since Enable and Disable drop repeated calls.
    if ((next->sourceState.flags & kGfxBlendAlphaToMask) != 0)
        Enable(kGLSampleAlphaToCoverage);
    else
        Disable(kGLSampleAlphaToCoverage);
}

// [SECTION] Context

bool GLApiWrapper::SetContext(uint64_t context)
{
    // The "no context" value is refused and leaves m_Context as it was. Otherwise the handle is
    // only recorded; nothing is made current here.
    if (context == kNoGLContext)
        return false;
    m_Context = context;
    return true;
}

bool GLApiWrapper::IsCurrentContext() const
{
    // The recorded handle must match the context current now, and a context level of 0 also counts
    // as not current.
    if (m_Context != GetCurrentGLContext())
        return false;
    return GetGpuCapabilities().gles.contextLevel != 0;
}

// [SECTION] Checks

bool GLApiWrapper::CheckEnabledCapsCache() const
{
    // Reads each capability the context has; a driver that reports the query at all is enough.
    const GpuCapabilities& caps = GetGpuCapabilities();
    const auto& gles = caps.gles;
    // Asking glIsEnabled about an enum the context does not know raises a GL error, so the
    // optional groups are queried only behind their capability or level check.
    if (gles.hasKHRDebug)
    {
        glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glIsEnabled(GL_DEBUG_OUTPUT);
    }
    // GL_RASTERIZER_DISCARD only serves GPU skinning by transform feedback, which the GL device
    // never offers.
    if (IsGLCoreContextLevel(gles.contextLevel))
        for (GLenum cap : {GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_LINE, GL_PROGRAM_POINT_SIZE, GL_TEXTURE_CUBE_MAP_SEAMLESS})
            glIsEnabled(cap);
    for (GLenum cap : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST})
        glIsEnabled(cap);
    return true;
}
