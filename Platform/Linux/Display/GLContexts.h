#pragma once
// The process's OpenGL contexts and the display table. One master context is made for the main
// window when the OpenGL core device is prepared, a current context is the one the device renders
// with, and each extra display window gets a context of its own. In batch mode no context is ever
// created. Displays: at most 8 records, filled from the window system at start-up.
//
// Main thread, except where the device is threaded: contexts are then made current on the
// graphics worker, and every main-thread operation brackets its GL work with the device's thread
// ownership.
#include <cstdint>

#include "Platform/Linux/Display/WindowSystem.h"

/// A window and its GL context.
struct GLContext
{
    PlatformWindow* window = nullptr;
    PlatformGLContext* context = nullptr;
    void* reserved = nullptr;

    bool IsValid() const { return context != nullptr; }
};

// [SECTION] Contexts

/// While set no GL context is created.
void SetGLContextBatchMode(bool batchMode);
/// Nothing on this platform: the master context is made by InitializeMasterGraphicsContext.
void CreateMasterGraphicsContext(int32_t versionIndex);
/// Unless in batch mode, makes the master context for the window and keeps the version index it
/// got. The attributes set beforehand and the creation fallback decide the version.
void InitializeMasterGraphicsContext(int32_t versionIndex, PlatformWindow* window);
GLContext* GetMasterGraphicsContext();
bool HasMasterGraphicsContext();
void SetMasterGraphicsContext(GLContext* context);
GLContext* GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GLContext* context);
/// A context for the window, finished and cleared; null in batch mode or when creation fails.
GLContext* CreateGraphicsContext(int32_t versionIndex, PlatformWindow* window);
/// Makes the context current ("GLContext: failed to activate %p\n" on failure) and, unless
/// silent, tells an OpenGL device the active context.
bool ActivateGLContext(GLContext* context, bool silent);
bool ActivateCurrentGraphicsContext();
void ActivateGraphicsContextNoNotify(GLContext* context);
/// Makes the current context's window and context current on the calling thread.
bool BindCurrentGraphicsContext();
/// With a threaded device: no context current on the calling thread.
void ReleaseCurrentContextIfThreaded();
/// Blits the downscaled viewport, swaps the context's window and finishes the frame's bookkeeping.
void PresentGraphicsContext(GLContext* context);
/// Destroys a context that is not the master (the master is reported and kept) and nulls the
/// caller's pointer; the master becomes current when the destroyed one was.
void DestroyGraphicsContext(GLContext*& context);
void DestroyMasterGraphicsContext();
/// Whether the context can be used and must be restored: always usable here, never restored.
bool QueryContextState(bool& mustRestore);
int32_t GetContextVersionIndex();

// [SECTION] Displays

constexpr int32_t kMaxDisplays = 8;

struct DisplayRecord
{
    int32_t displayIndex = 0;
    int32_t deviceDisplayIndex = 0;
    int32_t systemWidth = 0;
    int32_t systemHeight = 0;
    int32_t renderingWidth = 0;
    int32_t renderingHeight = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t originXCopy = 0;
    int32_t originYCopy = 0;
    char name[32] = {};
    bool connected = false;
    bool active = false;
    bool primary = false;
};

/// False with the null device (no displays); otherwise lists up to 8 displays, display 0 active.
bool InitializeDisplays();
/// Replaces the display table with the given records (at most 8; display 0 active), as a window
/// system with that many displays would list them; for tests of secondary displays.
void SetDisplayTableForTesting(const DisplayRecord* records, int32_t count);
/// Forgets every display (tests and shutdown).
void ClearDisplays();
int32_t GetDisplayCount();
const DisplayRecord* GetDisplayInfo(int32_t index);
/// True for display 0, else its active flag.
bool IsDisplayActive(int32_t index);
void GetDisplaySystemSize(int32_t index, int32_t& width, int32_t& height);
/// Display 0 renders at the screen manager's size.
void GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height);
/// Switches a connected display on (the first call puts the main window into fullscreen).
bool ActivateDisplay(int32_t index);
int32_t GetMainDisplayIndex();

/// An extra display's window and context for the GL device. Opening succeeds at once when the
/// window and its context exist; a window whose context cannot be made is destroyed again, so an
/// output never has a window without a context. Closing destroys both.
struct DisplayOutput
{
    int32_t displayIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    GLContext* context = nullptr;
    PlatformWindow* window = nullptr;
};
bool OpenDisplayWindow(DisplayOutput& output, int32_t displayIndex);
bool PresentDisplayWindow(DisplayOutput& output);
void CloseDisplayWindow(DisplayOutput& output);
