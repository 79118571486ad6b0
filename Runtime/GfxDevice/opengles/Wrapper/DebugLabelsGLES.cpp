// Debug labels of the GL objects behind textures, render surfaces, buffers and programs, for GL debugging tools. They
// go through the wrapper's object labels, which make no GL call while the driver has none.
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureGLES* record = FindTextureGLES(texture))
        m_GLApi.ObjectLabel(kGLObjectTexture, record->glName, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    // A window surface has no GL object of its own.
    if (surface == nullptr || !GetGpuCapabilities().gles.hasDebugLabels || IsSurfaceWithoutStorage(surface))
        return;
    if (surface->m_TextureID != 0)
    {
        if (const TextureGLES* record = FindTextureGLES(surface->m_TextureID))
            m_GLApi.ObjectLabel(kGLObjectTexture, record->glName, name);
        return;
    }
    // Name 0 is no renderbuffer: GL would refuse the label.
    if (const uint32_t renderbuffer = AsSurfaceGLES(surface)->renderbuffer; renderbuffer != 0)
        m_GLApi.ObjectLabel(kGLObjectRenderbuffer, renderbuffer, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // A buffer whose storage is not made yet has no GL name to label.
    if (buffer == nullptr || name == nullptr)
        return;
    const uint32_t glName = static_cast<BufferGLES*>(buffer)->GetGLName();
    if (IsValidGLName(glName))
        m_GLApi.ObjectLabel(kGLObjectBuffer, glName, name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // Only a GLSL program that linked has a GL program; others are left alone.
    if (program == nullptr || name == nullptr || program->GetKind() != kGpuProgramKindLinked)
        return;
    const GpuProgramGLES* glsl = dynamic_cast<const GpuProgramGLES*>(program);
    if (glsl != nullptr && IsValidGLName(glsl->m_GLProgram))
        m_GLApi.ObjectLabel(kGLObjectProgram, glsl->m_GLProgram, name);
}
