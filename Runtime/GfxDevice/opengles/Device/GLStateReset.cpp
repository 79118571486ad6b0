// The state reset: puts the context that has just become current into a known default state,
// records every value it sets, and only then declares the cache in force. It runs whenever the
// device makes a context current or GL state may have changed behind the cache.
#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"

void GLApiWrapper::ResetState()
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const auto& gles = caps.gles;
    const bool core = IsGLCoreContextLevel(gles.contextLevel);

    // 1. Nothing recorded holds until step 22.
    m_Context = GetCurrentGLContext();
    m_CacheValid = false;
    m_EnabledCaps = 0;

    // 2-3. Capabilities.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
    if (gles.hasSRGBWriteControl)
        glDisable(GL_FRAMEBUFFER_SRGB);
    // Raster objects switch depth clamping; the record now says off, so GL must be off too.
    if (gles.hasDepthClamp)
        glDisable(GL_DEPTH_CLAMP);
    Enable(kGLDither);
    if (core && caps.hasMultisampling)
        Enable(kGLMultisample);
    // "-force-desktop-glcontext" marks ES contexts as desktop too, but they have no switch for
    // seamless cube maps (ES 3 filters across faces always); enabling it there is GL_INVALID_ENUM.
    if (gles.isDesktopGLContext && core)
        Enable(kGLTextureCubeMapSeamless);

    // 4. Depth and blending.
    glDepthMask(GL_FALSE);
    Enable(kGLDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);

    // 5. Stencil.
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(255);
    // GL now holds the default stencil whatever object was applied: the next object, even the
    // one applied before, must reach GL.
    m_StencilState = nullptr;
    m_StencilRef = 0;

    // 6. Culling and winding.
    m_CullMode = 2;
    glCullFace(GL_BACK);
    Enable(kGLCullFace);
    glFrontFace(GL_CW);

    // 7. Polygon mode.
    if (gles.hasPolygonMode)
    {
        m_Wireframe = false;
        Disable(kGLPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // 8. Clip distances.
    if (gles.hasClipDistance)
    {
        for (uint32_t i = 0; i < 32; ++i)
            if ((m_ClipDistances & (1u << i)) != 0)
                glDisable(GL_CLIP_DISTANCE0 + i);
        m_ClipDistances = 0;
    }

    // 9. Samplers.
    const uint32_t textureUnits = static_cast<uint32_t>(std::clamp(caps.maxTextureUnits, 0, kGLTextureUnitCount));
    for (uint32_t& sampler : m_Samplers)
        sampler = kGLInvalidName;
    if (gles.hasSamplerObjects)
    {
        for (uint32_t unit = 0; unit < textureUnits; ++unit)
        {
            m_Samplers[unit] = 0;
            glBindSampler(unit, 0);
        }
    }

    // 10. The element-array bind workaround forgets its array buffer.
    ResetKeptArrayBuffer();

    // 11. Non-indexed buffer targets: GL has 0 bound, the cache says unknown.
    for (int i = 0; i < 6; ++i)
        m_BufferBindings[i] = kGLInvalidName;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (gles.hasDrawIndirect)
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (gles.hasCopyBuffer)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    // The device never binds pixel buffers itself, so one left by a plug-in would turn every later
    // upload and read-back into an offset into that buffer.
    if (core || gles.contextLevel >= kGLContextLevelES30)
    {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }

    // 12-15. Indexed binding points.
    auto resetBindingPoints = [this](GLenum target, uint32_t first, int32_t count, int32_t capacity) {
        for (int32_t i = 0; i < count && i < capacity; ++i)
        {
            m_BufferBindings[first + i] = kGLInvalidName;
            glBindBufferBase(target, static_cast<GLuint>(i), 0);
        }
    };
    if (gles.hasUniformBuffers)
        resetBindingPoints(GL_UNIFORM_BUFFER, kGLUniformBindingFirst, gles.maxUniformBufferBindings, kGLTransformFeedbackBindingFirst - kGLUniformBindingFirst);
    m_PatchVertices = -1;
    // Transform-feedback binding points are reset only for GPU skinning by transform feedback,
    // which the GL device never offers.
    if ((caps.shaderCaps & kGLComputeFeatureBit) != 0)
    {
        resetBindingPoints(GL_SHADER_STORAGE_BUFFER, kGLStorageBindingFirst, gles.maxShaderStorageBufferBindings, kGLAtomicCounterBindingFirst - kGLStorageBindingFirst);
        resetBindingPoints(GL_ATOMIC_COUNTER_BUFFER, kGLAtomicCounterBindingFirst, gles.maxAtomicCounterBufferBindings, kGLBufferBindingCount - kGLAtomicCounterBindingFirst);
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    // 16. Program.
    m_Program = 0;
    m_ProgramHasTessellation = 0;
    glUseProgram(0);

    // 17. Texture units, highest first so unit 0 ends active.
    for (uint32_t unit = textureUnits; unit-- > 0;)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_TextureNames[unit] = 0;
        m_TextureTargets[unit] = GL_TEXTURE_2D;
    }
    m_ActiveTextureUnit = 0;

    // 18. Pixel storage.
    if (core || (gles.contextLevel >= kGLContextLevelES30 && gles.contextLevel <= kGLContextLevelES31AEP))
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 19. Framebuffers: unknown, then the context's back buffer for drawing and 0 for reading.
    m_Framebuffers[0] = GLObjectHandle {kGLInvalidName, kNoGLContext};
    m_Framebuffers[1] = GLObjectHandle {kGLInvalidName, kNoGLContext};
    const GLObjectHandle backBuffer = m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr
        ? m_ContextRegistry->GetBackBufferFramebuffer()
        : GLObjectHandle {0, ~0ull};
    BindFramebuffer(kGLDrawFramebuffer, backBuffer);
    BindFramebuffer(kGLReadFramebuffer, GLObjectHandle {0, ~0ull});

    // 20. Vertex array.
    if (m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
        m_DefaultVertexArray = m_ContextRegistry->GetVertexArray();
    if (gles.hasVertexArrayObjects)
    {
        m_VertexArray = GLObjectHandle {kGLInvalidName, kNoGLContext};
        BindVertexArray(m_DefaultVertexArray);
    }

    // 21. Vertex attributes.
    for (int32_t index = 0; index < gles.maxVertexAttribs; ++index)
        glDisableVertexAttribArray(static_cast<GLuint>(index));
    m_EnabledVertexAttribs = 0;
    for (GLVertexAttribState& attrib : m_VertexAttribs)
        attrib = GLVertexAttribState {};

    // 22. GL and the cache agree from here on.
    m_CacheValid = true;
}

