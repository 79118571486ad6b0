/*
 * Hands calls on the display interface to another implementation with the same arguments and
 * returns that object's answer. A test derives from the class, overrides the calls it wants to
 * watch or change, and installs the result in place of the real object. The forwarder keeps no
 * state besides the reference to the inner object, so contexts, windows and the level live there.
 */
#pragma once
// The display seam passed through to another implementation, for tests that watch or change one
// or two of its answers and leave the rest to the real glue. Main thread.
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"

// Calls that the inner object makes on itself do not come back through this class, so an override
// in a derived class sees only calls made on the forwarder. The override keyword makes a changed
// base signature a compile error here.
class ForwardingGLDisplayServices : public GLDisplayServices
{
public:
    // Keeps a reference without owning it, so the inner object must outlive this one.
    explicit ForwardingGLDisplayServices(GLDisplayServices& inner) : m_Inner(inner) {}

    void SetGLContextLevel(int32_t level) override { m_Inner.SetGLContextLevel(level); }
    int32_t GetGLContextLevel() override { return m_Inner.GetGLContextLevel(); }
    GLDisplayContext* GetMasterGraphicsContext() override { return m_Inner.GetMasterGraphicsContext(); }
    bool HasMasterGraphicsContext() override { return m_Inner.HasMasterGraphicsContext(); }
    void SetCurrentGraphicsContext(GLDisplayContext* context) override { m_Inner.SetCurrentGraphicsContext(context); }
    GLDisplayContext* GetCurrentGraphicsContext() override { return m_Inner.GetCurrentGraphicsContext(); }
    GLDisplayContext* GetMainGLContext() override { return m_Inner.GetMainGLContext(); }
    void SetMainGLContext(GLDisplayContext* context) override { m_Inner.SetMainGLContext(context); }
    bool ActivateGLContext(GLDisplayContext* context, bool skipDeviceNotice) override
    {
        return m_Inner.ActivateGLContext(context, skipDeviceNotice);
    }
    bool AcquireGLContextForThread() override { return m_Inner.AcquireGLContextForThread(); }
    void ReleaseGLContextForThread() override { m_Inner.ReleaseGLContextForThread(); }
    uint64_t GetContextHandle(GLDisplayContext* context) override { return m_Inner.GetContextHandle(context); }
    void* GetGLProcAddress(const char* name) override { return m_Inner.GetGLProcAddress(name); }
    void* GetCurrentGLContextHandle() override { return m_Inner.GetCurrentGLContextHandle(); }
    // The caller's references go straight through, so the inner object writes the results in
    // place.
    void GetScreenSize(int32_t& width, int32_t& height) override { m_Inner.GetScreenSize(width, height); }
    bool CheckGLContextUsable(bool& recreated) override { return m_Inner.CheckGLContextUsable(recreated); }
    void PresentMainWindow() override { m_Inner.PresentMainWindow(); }
    void ShutdownGLContexts() override { m_Inner.ShutdownGLContexts(); }
    int32_t GetDisplayCount() override { return m_Inner.GetDisplayCount(); }
    bool MakeCurrentOnThread(GLDisplayContext* context) override { return m_Inner.MakeCurrentOnThread(context); }
    bool IsSecondaryDisplayPresent(int32_t displayIndex) override { return m_Inner.IsSecondaryDisplayPresent(displayIndex); }
    bool CreateDisplayWindow(GLDisplayWindow& output, int32_t displayIndex) override
    {
        return m_Inner.CreateDisplayWindow(output, displayIndex);
    }
    bool PresentDisplayWindow(GLDisplayWindow& output) override { return m_Inner.PresentDisplayWindow(output); }
    void DestroyDisplayWindow(GLDisplayWindow& output) override { m_Inner.DestroyDisplayWindow(output); }

    // Lets a test reach the wrapped object directly, past any override in a derived class.
    GLDisplayServices& Inner() { return m_Inner; }

protected:
    // Protected so that a derived override can still call the wrapped implementation.
    GLDisplayServices& m_Inner;
};
