/*
 * Sends application text to GL's debug stream, or drops it.
 */
#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"

void GLDebugOutput::InsertMessage(GLApiWrapper& api, const char* message)
{
    // The entry point is null on drivers without it, so the flag alone is not enough.
    if (!m_Enabled || api.glDebugMessageInsert == nullptr || message == nullptr)
        return;
    api.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
        static_cast<GLsizei>(std::strlen(message)), message);
}
