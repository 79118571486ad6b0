#pragma once
// What the GL device needs of the display layer's GL glue, which stands above the device modules:
// the process's context level hand-off, the master and current context records, making a context
// current (with the device told of the switch), the thread hand-over, the entry-point lookup, the
// current-context query, the screen size and the context's usability. The player program installs
// the glue's implementation; the default has no display: no master context can be made, no entry
// point is found, no context is current.
//
// Main thread, or the graphics worker that owns the device's contexts.
#include <cstdint>

/// The display layer's record of a window and its GL context; opaque to the GL device.
struct GLDisplayContext;

/// A secondary display's window and GL context, as the display layer makes them. All zero until
/// the window is made; a record without a window is inactive.
struct GLDisplayWindow
{
    int32_t displayIndex = 0;
    /// The display's size when the window was made.
    int32_t width = 0;
    int32_t height = 0;
    GLDisplayContext* context = nullptr;
    void* window = nullptr;
};

class GLDisplayServices
{
public:
    constexpr GLDisplayServices() = default;
    constexpr virtual ~GLDisplayServices() = default;

    /// The process's GL context level, which the master context is made for.
    virtual void SetGLContextLevel(int32_t level) { (void)level; }
    virtual int32_t GetGLContextLevel() { return 0; }
    /// The master record, made for the recorded level when it does not exist; null when it
    /// cannot be made.
    virtual GLDisplayContext* GetMasterGraphicsContext() { return nullptr; }
    virtual bool HasMasterGraphicsContext() { return false; }
    virtual void SetCurrentGraphicsContext(GLDisplayContext* context) { (void)context; }
    virtual GLDisplayContext* GetCurrentGraphicsContext() { return nullptr; }
    /// The record of the context the device renders with.
    virtual GLDisplayContext* GetMainGLContext() { return nullptr; }
    virtual void SetMainGLContext(GLDisplayContext* context) { (void)context; }
    /// Makes the record's context current on the calling thread; unless skipped, an OpenGL device
    /// is then told the active context. False when it could not be made current.
    virtual bool ActivateGLContext(GLDisplayContext* context, bool skipDeviceNotice)
    {
        (void)context, (void)skipDeviceNotice;
        return false;
    }
    /// The current record's context made current on the calling thread.
    virtual bool AcquireGLContextForThread() { return false; }
    /// With a threaded device: no context current on the calling thread.
    virtual void ReleaseGLContextForThread() {}
    /// The GL context handle of a record (its identity for the per-context state), 0 for null.
    virtual uint64_t GetContextHandle(GLDisplayContext* context) { (void)context; return 0; }
    /// The address of a GL or GL ES entry point, null when the library has none.
    virtual void* GetGLProcAddress(const char* name) { (void)name; return nullptr; }
    /// The GL context current on the calling thread, null when none is.
    virtual void* GetCurrentGLContextHandle() { return nullptr; }
    /// The main window's size in pixels.
    virtual void GetScreenSize(int32_t& width, int32_t& height) { width = height = 0; }
    /// Whether the current context can be used, and whether it was recreated.
    virtual bool CheckGLContextUsable(bool& recreated)
    {
        recreated = false;
        return true;
    }
    /// Swaps the current context's window.
    virtual void PresentMainWindow() {}
    /// No context current, the master destroyed and its record cleared.
    virtual void ShutdownGLContexts() {}
    /// The number of displays the display layer lists.
    virtual int32_t GetDisplayCount() { return 0; }

    // Thread hand-over and secondary display windows.

    /// Makes the record's context current on the calling thread with its window, or none for
    /// null, without the device's ownership bracket or notice; false when that failed.
    virtual bool MakeCurrentOnThread(GLDisplayContext* context) { (void)context; return false; }
    /// Whether the display exists, is not the main one and is present.
    virtual bool IsSecondaryDisplayPresent(int32_t displayIndex) { (void)displayIndex; return false; }
    /// True at once when the record has its window and context. Otherwise makes a full-screen
    /// window of the display's size on it and a context for the window; when the context cannot
    /// be made the window is destroyed again and the record left without one.
    virtual bool CreateDisplayWindow(GLDisplayWindow& output, int32_t displayIndex)
    {
        (void)output, (void)displayIndex;
        return false;
    }
    /// Activates the record's context (the device told) and swaps its window; false without a
    /// window or when the context could not be activated.
    virtual bool PresentDisplayWindow(GLDisplayWindow& output) { (void)output; return false; }
    /// Destroys the record's context and window; the record is left without either.
    virtual void DestroyDisplayWindow(GLDisplayWindow& output) { (void)output; }
};

/// Installs the services (kept, not copied); null restores the default.
void SetGLDisplayServices(GLDisplayServices* services);
GLDisplayServices& GetGLDisplayServices();
