/*
 * Reads GL's error queue on request and turns what it finds into assert log entries. CheckGLErrors
 * drains the queue through GetGLErrorString and ReportGLError, while CheckGLContext records the
 * call site for the debug callback and uses the same report when no context is current.
 */
#include "Runtime/GfxDevice/opengles/Wrapper/GLErrorChecks.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLDebugOutput.h"
#include "Runtime/Memory/Containers/String.h"

const char* GetGLErrorString(uint32_t code)
{
    switch (code)
    {
        case GL_NO_ERROR: return "GL_NO_ERROR: No error occurred";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

// Prefix "glClear" with text "no current context" gives "glClear: no current context". Null text
// or file becomes an empty string.
void ReportGLError(const char* prefix, const char* text, const char* file, int32_t line)
{
    core::string message(kMemString);
    if (prefix != nullptr)
    {
        message += prefix;
        message += ": ";
    }
    message += text != nullptr ? text : "";
    ReportLogEntry(message.c_str(), 0, file != nullptr ? file : "", line, kLogModeAssert);
}

bool CheckGLErrors(GLApiWrapper& api, const char* prefix, const char* file, int32_t line)
{
    if (api.glGetError == nullptr)
        return true;
    GLenum code = api.glGetError();
    if (code == GL_NO_ERROR)
        return true;
    // With three errors queued, the fourth read returns GL_NO_ERROR and ends the check. The cap
    // keeps the loop finite if glGetError goes on returning errors. After the 11th report nothing
    // more is read, so exactly 11 queued errors also print the notice.
    for (int32_t reported = 1;; ++reported)
    {
        ReportGLError(prefix, GetGLErrorString(code), file, line);
        if (reported == kMaxGLErrorsPerCheck)
            break;
        code = api.glGetError();
        if (code == GL_NO_ERROR)
            return false;
    }
    PrintConsole("GLES: error count exceeds %i, stop reporting errors\n", kMaxGLErrorsPerCheck - 1);
    return false;
}

void CheckGLContext(GLApiWrapper& api, const char* function, const char* file, int32_t line)
{
    // Recorded before the context test, so the site is updated even when that test fails.
    // SetCallSite stores the pointers themselves, so both strings must outlive the record, as
    // literals do.
    if (api.m_DebugOutput != nullptr)
        api.m_DebugOutput->SetCallSite(function, file, line);
    if (GetCurrentGLContext() == kNoGLContext)
        ReportGLError(function, "no current context", file, line);
}
