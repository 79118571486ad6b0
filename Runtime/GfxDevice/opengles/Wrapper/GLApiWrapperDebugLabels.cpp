#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"

void GLApiWrapper::PushDebugGroup(const char* text)
{
    const GpuCapabilitiesGLES& gles = m_Caps->gles;
    if (!gles.hasObjectLabels)
        return;
    if (gles.hasKHRDebug)
    {
        if (glPushDebugGroup != nullptr)
            glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, text);
    }
    else if (glPushGroupMarkerEXT != nullptr)
    {
        glPushGroupMarkerEXT(0, text);
    }
}

void GLApiWrapper::PopDebugGroup()
{
    const GpuCapabilitiesGLES& gles = m_Caps->gles;
    if (!gles.hasObjectLabels)
        return;
    if (gles.hasKHRDebug)
    {
        if (glPopDebugGroup != nullptr)
            glPopDebugGroup();
    }
    else if (glPopGroupMarkerEXT != nullptr)
    {
        glPopGroupMarkerEXT();
    }
}

void GLApiWrapper::ObjectLabel(GLObjectType kind, uint32_t name, const char* label)
{
    const GpuCapabilitiesGLES& gles = m_Caps->gles;
    if (!gles.hasDebugLabels || m_FormatTable == nullptr)
        return;
    const uint32_t identifier = m_FormatTable->GetObjectLabelType(kind);
    if (gles.hasKHRDebug)
    {
        if (glObjectLabel != nullptr)
            glObjectLabel(identifier, name, -1, label);
    }
    else if (glLabelObjectEXT != nullptr)
    {
        glLabelObjectEXT(identifier, name, 0, label);
    }
}

void GLApiWrapper::GetObjectLabel(GLObjectType kind, uint32_t name, int32_t bufferSize, int32_t* length, char* label)
{
    const GpuCapabilitiesGLES& gles = m_Caps->gles;
    if (!gles.hasDebugLabels || m_FormatTable == nullptr)
        return;
    const uint32_t identifier = m_FormatTable->GetObjectLabelType(kind);
    if (gles.hasKHRDebug)
    {
        if (glGetObjectLabel != nullptr)
            glGetObjectLabel(identifier, name, bufferSize, length, label);
    }
    else if (glGetObjectLabelEXT != nullptr)
    {
        glGetObjectLabelEXT(identifier, name, bufferSize, length, label);
    }
}
