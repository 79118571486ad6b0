/*
 * Derives the GL section of the shared capabilities from the context level, asking the context
 * itself only about extensions.
 */
#include "Runtime/GfxDevice/opengles/GLCapabilities.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTables.h"

void QueryGLCaps(GLApiWrapper& api, int32_t level)
{
    GpuCapabilities& caps = api.GetCaps();
    GraphicsCapsGLES& gles = caps.gles;
    gles.contextLevel = level;
    const bool es3 = level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP;
    // The level is tested first, so the extension lookups run only when it does not settle the
    // answer.
    gles.hasVertexArrayObjects = IsGLCoreContextLevel(level) || level >= kGLContextLevelES31 ||
        api.HasExtension("GL_ARB_vertex_array_object") || api.HasExtension("GL_OES_vertex_array_object");
    // ES 2.0 has no GL_COPY_WRITE_BUFFER, so updates there go through GL_ARRAY_BUFFER.
    gles.bufferUpdateTarget = IsGLCoreContextLevel(level) || es3 ? kGLCopyWriteBuffer : kGLArrayBuffer;
    gles.keepBufferTargets = false;
    const GLContextLevelInfo& info = GetGLContextLevelInfo(level);
    caps.glMajorVersion = info.major;
    caps.glMinorVersion = info.minor;
}
