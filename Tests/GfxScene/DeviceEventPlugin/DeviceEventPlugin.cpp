// A native plug-in that writes down every graphics device event it hears, for the tests that run
// a player or the scene harness and then check which device came up and went down. It hears the
// events both ways a plug-in can: the device event callback it registers with the graphics
// interface in QueltPluginLoad, and the "QueltSetGraphicsDevice" entry point. Each event is one
// line appended to the file that QUELT_DEVICE_EVENT_LOG names (nothing is written without it):
//
//     callback 0 21     the callback heard event 0 (initialise); the interface said renderer 21
//     device 1 21       QueltSetGraphicsDevice was told of event 1 (shut down) for renderer 21
//
// The line is written and the file closed at once, so a process that ends abruptly keeps what
// was heard until then.
//
// It also hands out three callbacks that command buffers issue (QueltTestRenderEventFunc,
// QueltTestRenderEventAndDataFunc, QueltTestCustomBlitFunc); each call appends what it was given
// and the kernel ID of the thread it ran on, for the caller to compare with its own threads:
//
//     event 7 4711             a plug-in event 7
//     data 8 0a0b0c0d 4711     an event with data: the first four bytes the data points to
//     blit 42 3 5 9 4711       a custom blit: source texture ID, command, parameter, flags
//
// The custom blit's record is {uint32 source texture ID; 4 bytes; destination surface pointer;
// uint32 command; uint32 parameter; uint32 flags}.
//
// When QUELT_GL_ERROR_LOG names a file too, the plug-in turns on the GL context's debug output
// when an OpenGL device comes up (the context is current on the initialising thread then) and
// appends each error message the driver reports to that file, one line each, after a first line
// that says the output is on:
//
//     debug output on
//     error 0x502 GL_INVALID_OPERATION in glDrawArrays(...)
//
// The device itself reads GL errors only around plug-in calls; this catches every one as it
// happens, synchronously, whichever call raises it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Runtime/Core/Plugins/PluginAPI.h"

namespace
{
const PluginGraphicsInterface* s_Graphics = nullptr;

// The few GL names the debug output needs; the plug-in has no GL headers of its own.
using GLenum = unsigned int;
using GLuint = unsigned int;
using GLsizei = int;
constexpr GLenum kGLDebugOutput = 0x92E0;
constexpr GLenum kGLDebugOutputSynchronous = 0x8242;
constexpr GLenum kGLDebugTypeError = 0x824C;
constexpr GLenum kGLDontCare = 0x1100;
using DebugProc = void (*)(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*, const void*);
using EnableProc = void (*)(GLenum);
using DebugMessageCallbackProc = void (*)(DebugProc, const void*);
using DebugMessageControlProc = void (*)(GLenum, GLenum, GLenum, GLsizei, const GLuint*, unsigned char);
bool s_DebugOutputOn = false;

void OnGLDebugMessage(GLenum, GLenum type, GLuint id, GLenum, GLsizei, const char* message, const void*)
{
    if (type != kGLDebugTypeError)
        return;
    const char* path = std::getenv("QUELT_GL_ERROR_LOG");
    if (path == nullptr || path[0] == '\0')
        return;
    if (FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "error 0x%x %s\n", id, message != nullptr ? message : "");
        std::fclose(file);
    }
}

// Turns on debug output in the GL context current on this thread, found through the windowing
// library the player runs on; with no such library or no current context it does nothing.
void EnableGLErrorLog()
{
    const char* path = std::getenv("QUELT_GL_ERROR_LOG");
    if (s_DebugOutputOn || path == nullptr || path[0] == '\0')
        return;
    using CurrentContextProc = void* (*)();
    using GetProcAddressProc = void* (*)(const char*);
    const auto currentContext = reinterpret_cast<CurrentContextProc>(dlsym(RTLD_DEFAULT, "SDL_GL_GetCurrentContext"));
    const auto getProcAddress = reinterpret_cast<GetProcAddressProc>(dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress"));
    if (currentContext == nullptr || getProcAddress == nullptr || currentContext() == nullptr)
        return;
    const auto enable = reinterpret_cast<EnableProc>(getProcAddress("glEnable"));
    const auto callback = reinterpret_cast<DebugMessageCallbackProc>(getProcAddress("glDebugMessageCallback"));
    const auto control = reinterpret_cast<DebugMessageControlProc>(getProcAddress("glDebugMessageControl"));
    if (enable == nullptr || callback == nullptr || control == nullptr)
    {
        if (FILE* file = std::fopen(path, "a"))
        {
            std::fprintf(file, "no debug output in this context\n");
            std::fclose(file);
        }
        return;
    }
    enable(kGLDebugOutput);
    enable(kGLDebugOutputSynchronous);
    callback(&OnGLDebugMessage, nullptr);
    control(kGLDontCare, kGLDebugTypeError, kGLDontCare, 0, nullptr, 1);
    s_DebugOutputOn = true;
    if (FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "debug output on\n");
        std::fclose(file);
    }
}

void AppendEvent(const char* how, int eventType, int renderer)
{
    const char* path = std::getenv("QUELT_DEVICE_EVENT_LOG");
    if (path == nullptr || path[0] == '\0')
        return;
    if (FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "%s %d %d\n", how, eventType, renderer);
        std::fclose(file);
    }
}

void AppendLine(const char* line)
{
    const char* path = std::getenv("QUELT_DEVICE_EVENT_LOG");
    if (path == nullptr || path[0] == '\0')
        return;
    if (FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "%s %ld\n", line, static_cast<long>(syscall(SYS_gettid)));
        std::fclose(file);
    }
}

void OnRenderEvent(int eventID)
{
    char line[64];
    std::snprintf(line, sizeof(line), "event %d", eventID);
    AppendLine(line);
}

void OnRenderEventAndData(int eventID, void* data)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (data != nullptr)
        std::memcpy(bytes, data, sizeof(bytes));
    char line[64];
    std::snprintf(line, sizeof(line), "data %d %02x%02x%02x%02x", eventID, bytes[0], bytes[1], bytes[2], bytes[3]);
    AppendLine(line);
}

void OnCustomBlit(int, void* data)
{
    uint32_t source = 0, command = 0, parameter = 0, flags = 0;
    if (data != nullptr)
    {
        const unsigned char* record = static_cast<const unsigned char*>(data);
        std::memcpy(&source, record, 4);
        std::memcpy(&command, record + 8 + sizeof(void*), 4);
        std::memcpy(&parameter, record + 12 + sizeof(void*), 4);
        std::memcpy(&flags, record + 16 + sizeof(void*), 4);
    }
    char line[96];
    std::snprintf(line, sizeof(line), "blit %u %u %u %u", source, command, parameter, flags);
    AppendLine(line);
}

void OnDeviceEvent(int eventType)
{
    if (eventType == 0)
        EnableGLErrorLog();
    else if (eventType == 1)
        s_DebugOutputOn = false; // a device made after this one has a context of its own
    AppendEvent("callback", eventType, s_Graphics != nullptr ? s_Graphics->GetRenderer() : -1);
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void QueltPluginLoad(PluginInterfaceRegistry* registry)
{
    if (registry == nullptr || registry->GetInterfaceSplit == nullptr)
        return;
    s_Graphics = static_cast<const PluginGraphicsInterface*>(
        registry->GetInterfaceSplit(kPluginGraphicsInterfaceIDHigh, kPluginGraphicsInterfaceIDLow));
    if (s_Graphics != nullptr && s_Graphics->RegisterDeviceEventCallback != nullptr)
        s_Graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
}

__attribute__((visibility("default"))) void QueltSetGraphicsDevice(void*, int deviceType, int eventType)
{
    AppendEvent("device", eventType, deviceType);
}

__attribute__((visibility("default"))) void (*QueltTestRenderEventFunc())(int)
{
    return &OnRenderEvent;
}

__attribute__((visibility("default"))) void (*QueltTestRenderEventAndDataFunc())(int, void*)
{
    return &OnRenderEventAndData;
}

__attribute__((visibility("default"))) void (*QueltTestCustomBlitFunc())(int, void*)
{
    return &OnCustomBlit;
}
}
