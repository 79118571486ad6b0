/*
 * Turns the GL driver's debug stream into console lines that name the call site the wrapper
 * recorded last. Enable hands the driver DebugOutputCallback together with the address of
 * m_CallSite, so a later SetCallSite reaches the callback without installing it again. The
 * callback first asks the noise filter, which looks at the GPU family and the recorded function,
 * then turns the enums into words and prints. InsertMessage goes the other way and puts the
 * program's own text into the stream.
 */
#include "Runtime/GfxDevice/opengles/Wrapper/GLDebugOutput.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"

namespace
{
// A value outside a table prints as "unknown".
const char* GLDebugSourceWord(GLenum source)
{
    switch (source)
    {
        case GL_DEBUG_SOURCE_API: return "OpenGL";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "Windows";
        case GL_DEBUG_SOURCE_SHADER_COMPILER: return "Shader Compiler";
        case GL_DEBUG_SOURCE_THIRD_PARTY: return "Third Party";
        case GL_DEBUG_SOURCE_APPLICATION: return "Application";
        case GL_DEBUG_SOURCE_OTHER: return "Other";
        default: return "unknown";
    }
}

const char* GLDebugTypeWord(GLenum type)
{
    switch (type)
    {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behavior";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behavior";
        case GL_DEBUG_TYPE_PORTABILITY: return "portability";
        case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
        case GL_DEBUG_TYPE_OTHER: return "message";
        case GL_DEBUG_TYPE_MARKER: return "marker";
        case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
        case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
        default: return "unknown";
    }
}

const char* GLDebugSeverityWord(GLenum severity)
{
    switch (severity)
    {
        case GL_DEBUG_SEVERITY_HIGH: return "high";
        case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
        case GL_DEBUG_SEVERITY_LOW: return "low";
        case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
        default: return "unknown";
    }
}

// Compares the whole name, so "glClear" does not match "glClearBufferfv". A call site without a
// function matches nothing.
bool GLDebugFunctionIs(const char* function, const char* name)
{
    return function != nullptr && std::strcmp(function, name) == 0;
}

bool GLDebugMessageHas(const char* message, const char* part)
{
    return message != nullptr && std::strstr(message, part) != nullptr;
}

// Messages some drivers raise for correct use.
bool GLDebugIsKnownDriverNoise(GLenum type, GLuint id, const char* message, const GLCallSite& site)
{
    const GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
    // The Tegra answer is final and ignores the message type: id 131222 is dropped while the
    // recorded function is glClear, and the same id under another function is printed.
    if (gles.isTegra)
        return id == 131222 && GLDebugFunctionIs(site.function, "glClear");
    // On Adreno only performance messages can be dropped, so an error raised in glMapBufferRange
    // is printed whatever its text says.
    if (!gles.isAdreno || type != GL_DEBUG_TYPE_PERFORMANCE || site.function == nullptr)
        return false;
    if (GLDebugFunctionIs(site.function, "glGenBuffers"))
        return GLDebugMessageHas(message, "Namespace collision detected");
    if (GLDebugFunctionIs(site.function, "glMapBufferRange") || GLDebugFunctionIs(site.function, "glFlushMappedBufferRange"))
        return GLDebugMessageHas(message, "Ignoring EsxBufferMapUnsyncedBit");
    if (GLDebugFunctionIs(site.function, "glPopDebugGroup"))
        return GLDebugMessageHas(message, "FreeAllocationOnTimestamp - WaitForTimestamp");
    return false;
}
} // namespace

void GLDebugOutput::Enable()
{
    GLApiWrapper& api = *m_Api;
    if (!GetGpuCapabilities().gles.hasKHRDebug || api.glDebugMessageCallback == nullptr || api.glDebugMessageControl == nullptr)
        return;
    api.Enable(kGLDebugOutput);
    // Synchronous output makes the driver call back before the GL call that raised the message
    // returns. The callback reads m_CallSite without a lock, so otherwise it could name a later
    // call or race with SetCallSite.
    api.Enable(kGLDebugOutputSynchronous);
    m_CallSite = GLCallSite();
    // The driver keeps this address, so the object must stay alive and in place while the callback
    // is installed.
    api.glDebugMessageCallback(&DebugOutputCallback, &m_CallSite);
    // A count of 0 with a null list selects whole categories instead of single ids. Later calls
    // override earlier ones, so the blanket enable comes before the four exceptions; placed last,
    // it would switch them on again.
    api.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    api.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    api.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
    api.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
    api.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
}

void GLDebugOutput::InsertMessage(const char* text)
{
    if (!GetGpuCapabilities().gles.hasKHRDebug || m_Api->glDebugMessageInsert == nullptr || text == nullptr)
        return;
    // The length -1 tells GL that the text is null-terminated.
    m_Api->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

void APIENTRY DebugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
    const void* user)
{
    static const GLCallSite kNoCallSite;
    const GLCallSite& site = user != nullptr ? *static_cast<const GLCallSite*>(user) : kNoCallSite;
    if (GLDebugIsKnownDriverNoise(type, id, message, site))
        return;
    // Null strings become "" because %s must not receive null. The id prints as signed, so values
    // from 0x80000000 up appear negative.
    PrintConsole("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", GLDebugSourceWord(source), GLDebugTypeWord(type),
        GLDebugSeverityWord(severity), int32_t(id), message != nullptr ? message : "", site.file != nullptr ? site.file : "",
        long(site.line), site.function != nullptr ? site.function : "");
}
