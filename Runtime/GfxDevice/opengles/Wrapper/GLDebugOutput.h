#pragma once
// The GL debug-output record of the wrapper: the call site the last GL error check named, and the
// driver's debug stream. With the capabilities as the capability query leaves them (no KHR debug)
// nothing here reaches GL: Enable, which would install the callback, is called by no part of the
// device, and messages are not inserted. Once enabled, the callback drops known driver noise and
// prints the rest with the call site:
//
//     OPENGL DEBUG: OpenGL: error(high) 1280: <message> (<file>:<line>, <function>)
//
// Device thread; the driver calls the callback synchronously on the thread of the GL call.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"

class GLApiWrapper;

/// The GL call, source file and line the GL error check examined last; null and 0 until set.
struct GLCallSite
{
    const char* function = nullptr;
    const char* file = nullptr;
    int64_t line = 0;
};

class GLDebugOutput
{
public:
    explicit GLDebugOutput(GLApiWrapper* api) : m_Api(api) {}

    void SetCallSite(const char* function, const char* file, int64_t line) { m_CallSite = {function, file, line}; }
    const GLCallSite& GetCallSite() const { return m_CallSite; }
    /// With the KHR-debug capability: debug output on and synchronous, the callback installed with
    /// the call site, every message enabled but low and notification messages of type other and
    /// the group notifications. Without it nothing.
    void Enable();
    /// Inserts the text into GL's debug stream as an application notification; nothing without
    /// the KHR-debug capability.
    void InsertMessage(const char* text);

private:
    GLApiWrapper* m_Api;
    GLCallSite m_CallSite;
};

/// The callback handed to the driver; `user` is the GLCallSite.
void APIENTRY DebugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
    const GLchar* message, const void* user);
