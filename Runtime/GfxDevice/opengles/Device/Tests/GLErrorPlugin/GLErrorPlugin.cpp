// A native rendering plug-in that misuses GL: its render event passes glEnable an enum GL does not
// know and leaves the GL_INVALID_ENUM error pending, and it binds objects of its own behind the
// device's back. It reaches GL as a third-party plug-in would, through the system's GL library,
// which dispatches to the context current on the calling thread.
#include <dlfcn.h>

#include <initializer_list>

namespace
{
using GLEnableFunction = void (*)(unsigned int);
using GLUseProgramFunction = void (*)(unsigned int);
using GLBindFramebufferFunction = void (*)(unsigned int, unsigned int);

int s_RenderEvents = 0;
int s_LastEventId = -1;

void* GLErrorPluginFunction(const char* name)
{
    static void* library = nullptr;
    if (library == nullptr)
    {
        for (const char* candidate : {"libOpenGL.so.0", "libGL.so.1", "libGLESv2.so.2"})
        {
            library = dlopen(candidate, RTLD_NOW | RTLD_LOCAL);
            if (library != nullptr)
                break;
        }
    }
    return library != nullptr ? dlsym(library, name) : nullptr;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void QueltRenderEvent(int eventId)
{
    ++s_RenderEvents;
    s_LastEventId = eventId;
    auto enable = reinterpret_cast<GLEnableFunction>(GLErrorPluginFunction("glEnable"));
    auto useProgram = reinterpret_cast<GLUseProgramFunction>(GLErrorPluginFunction("glUseProgram"));
    auto bindFramebuffer = reinterpret_cast<GLBindFramebufferFunction>(GLErrorPluginFunction("glBindFramebuffer"));
    if (useProgram != nullptr)
        useProgram(0);
    if (bindFramebuffer != nullptr)
        bindFramebuffer(0x8D40 /* GL_FRAMEBUFFER */, 0);
    if (enable != nullptr)
        enable(0xFFFF);
}

__attribute__((visibility("default"))) int QueltGLErrorPluginRenderEvents()
{
    return s_RenderEvents;
}

__attribute__((visibility("default"))) int QueltGLErrorPluginLastEventId()
{
    return s_LastEventId;
}
}
