// The GL device's thread hand-over. A GL context is current on one thread at a time: the thread
// that gives the device up flushes (and, when rendering is threaded, lets the context go), and the
// taking thread makes the main context current before its first GL call.
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

void GfxDeviceGLES::Flush()
{
    m_GLApi.Submit(0);
}

bool GfxDeviceGLES::TakeThreadOwnership()
{
    GLDisplayServices& display = GetGLDisplayServices();
    GLDisplayContext* main = display.GetMainGLContext();
    if (main == nullptr || display.GetContextHandle(main) == 0)
        return false;
    // Not through ActivateGLContext: on the main thread that takes this very ownership around the
    // switch.
    return display.MakeCurrentOnThread(main);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    TakeThreadOwnership();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // What was issued so far reaches the GPU before another thread takes the context.
    if (IsValidState())
        m_GLApi.Submit(0);
    if (GetGfxThreadingMode() != 0)
        GetGLDisplayServices().MakeCurrentOnThread(nullptr);
}

bool GfxDeviceGLES::AttachToThread()
{
    GLDisplayServices& display = GetGLDisplayServices();
    return display.ActivateGLContext(display.GetMainGLContext(), true);
}

void GfxDeviceGLES::SetThreadedMode(bool)
{
    AttachToThread();
}
