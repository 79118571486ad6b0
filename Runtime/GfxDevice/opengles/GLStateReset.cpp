/*
 * Ties the cache to the current context, rebinds program 0 and the default vertex array, then puts
 * the cache in force.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTables.h"

void GLApiWrapper::ResetState()
{
    // Set before the vertex array bind, which checks handles against it.
    m_Context = GetCurrentGLContext();
    m_CacheValid = false;
    UseProgram(0, false);
    m_ProgramHasTessellation = 0;
    for (int32_t target = 0; target < kGLNonIndexedBufferTargetCount; ++target)
        m_BufferBindings[target] = 0;
    if (m_ContextRegistry != nullptr)
        m_DefaultVertexArray = m_ContextRegistry->GetVertexArray();
    if (GetCaps().gles.hasVertexArrayObjects)
    {
        // Matches no real handle, so the bind below cannot be skipped as redundant.
        m_VertexArray = {kGLInvalidName, kNoGLContext};
        BindVertexArray(m_DefaultVertexArray);
    }
    m_CacheValid = true;
}
