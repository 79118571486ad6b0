/*
 * Keeps the records of the OpenGL contexts and a table of the connected displays, and carries out
 * window and context work on them. One record is the master, which outlives the others, and one is
 * noted as current; batch mode makes no contexts at all. The display table is filled once the
 * renderer is known, and a display's window then gets a context from the same creation path as the
 * master. Context deletion, presenting and secondary display activation run while a
 * ScreenDeviceOwnership object is in scope.
 */
#include "Platform/Linux/Display/GLContexts.h"

#include <algorithm>
#include <cstring>

#include "Platform/Linux/Display/ScreenDeviceServices.h"
#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Player/Startup/GfxRenderer.h"

namespace
{
GLContext* s_MasterContext = nullptr;
// The record chosen by SetCurrentGraphicsContext, not necessarily what the GL library has bound:
// the activation functions bind contexts without writing this pointer.
GLContext* s_CurrentContext = nullptr;
int32_t s_ContextVersionIndex = 0;
bool s_GLContextBatchMode = false;

DisplayRecord s_Displays[kMaxDisplays];
// Entries at or past this count may hold old values after a smaller InitializeDisplays;
// GetDisplayInfo hides them by checking the index against it.
int32_t s_DisplayCount = 0;

bool GLContextsIsOpenGLRenderer(int32_t renderer)
{
    return renderer == 8 || renderer == 11 || renderer == kGfxRendererOpenGLCore;
}
} // namespace

// [SECTION] Contexts

void SetGLContextBatchMode(bool batchMode)
{
    s_GLContextBatchMode = batchMode;
}

void CreateMasterGraphicsContext(int32_t versionIndex)
{
    (void)versionIndex;
}

void InitializeMasterGraphicsContext(int32_t versionIndex, PlatformWindow* window)
{
    if (s_GLContextBatchMode)
        return;
    GLContext* context = CreateGraphicsContext(versionIndex, window);
    if (context == nullptr)
        return;
    s_MasterContext = context;
    // Stores the version the context layer reports after creation, not the one asked for. On a
    // failed creation it keeps its old value.
    s_ContextVersionIndex = GetGLContextVersionIndex();
}

// May return null, for example in batch mode or before a master was initialized, so callers have
// to check.
GLContext* GetMasterGraphicsContext()
{
    if (s_MasterContext == nullptr)
        CreateMasterGraphicsContext(s_ContextVersionIndex != 0 ? s_ContextVersionIndex : kGLCoreVersionLast);
    return s_MasterContext;
}

bool HasMasterGraphicsContext()
{
    return s_MasterContext != nullptr;
}

void SetMasterGraphicsContext(GLContext* context)
{
    s_MasterContext = context;
}

GLContext* GetCurrentGraphicsContext()
{
    return s_CurrentContext;
}

void SetCurrentGraphicsContext(GLContext* context)
{
    s_CurrentContext = context;
}

namespace
{
void GLContextsFinishAndClear()
{
    ScreenDeviceOwnership ownership;
    // The window and context are noted before the device's clear and bound again after it, so
    // creating a context leaves the caller's binding as it was at this point, whatever the device
    // bound meanwhile.
    PlatformWindow* window = GetCurrentGLWindow();
    PlatformGLContext* context = GetCurrentPlatformGLContext();
    ScreenDeviceServices& device = GetScreenDeviceServices();
    if (device.HasDevice())
        device.FinishAndClear();
    MakeGLContextCurrent(window, context);
}
} // namespace

// The caller owns the returned record, but the window is only borrowed: DestroyGraphicsContext
// frees the context and the record and leaves the window. Null means batch mode or a refused
// context.
GLContext* CreateGraphicsContext(int32_t versionIndex, PlatformWindow* window)
{
    (void)versionIndex;
    if (s_GLContextBatchMode)
        return nullptr;
    GLContext* record = new GLContext();
    record->window = window;
    record->context = CreateGLContextForWindow(window);
    if (record->context == nullptr)
    {
        delete record;
        return nullptr;
    }
    GLContextsFinishAndClear();
    return record;
}

// A null context counts as a failed activation. The silent flag holds back only the device's
// SetActiveContext call; the failure line is printed either way.
bool ActivateGLContext(GLContext* context, bool silent)
{
    ScreenDeviceServices& device = GetScreenDeviceServices();
    const bool mainThread = CurrentThread::IsMainThread();
    // Decided once and kept, so that the release below matches the acquire even if the device's
    // state changes in between.
    const bool takeOwnership = mainThread && device.HasDevice();
    if (takeOwnership)
        device.AcquireThreadOwnership();
    bool activated = context != nullptr && MakeGLContextCurrent(context->window, context->context);
    if (!activated)
        PrintConsole("GLContext: failed to activate %p\n", context != nullptr ? context->context : nullptr);
    if (takeOwnership)
        device.ReleaseThreadOwnership();
    // One device answers on either thread until the device layer tells them apart.
    if (!silent && device.HasDevice() && GLContextsIsOpenGLRenderer(device.GetRenderer()))
        device.SetActiveContext(context);
    return activated;
}

bool ActivateCurrentGraphicsContext()
{
    if (s_CurrentContext == nullptr)
        return false;
    return ActivateGLContext(s_CurrentContext, false);
}

// Binds without taking device ownership or telling the device which context is active; a failure
// shows only in the printed line.
void ActivateGraphicsContextNoNotify(GLContext* context)
{
    if (context == nullptr || !MakeGLContextCurrent(context->window, context->context))
        PrintConsole("GLContext: failed to activate %p\n", context != nullptr ? context->context : nullptr);
}

// Unlike ActivateCurrentGraphicsContext, it prints nothing on failure and leaves the device
// uninformed.
bool BindCurrentGraphicsContext()
{
    if (s_CurrentContext == nullptr)
        return false;
    return MakeGLContextCurrent(s_CurrentContext->window, s_CurrentContext->context);
}

void ReleaseCurrentContextIfThreaded()
{
    // A GL context can be current on one thread at a time, so it must be let go here before
    // another thread can bind it. s_CurrentContext stays set, which lets
    // BindCurrentGraphicsContext bind it again later.
    if (GetScreenDeviceServices().GetThreadingMode() != 0)
        MakeGLContextCurrent(nullptr, nullptr);
}

void PresentGraphicsContext(GLContext* context)
{
    ScreenDeviceOwnership ownership;
    if (context == nullptr)
        return;
    // The blit has to come before the swap, or the frame shown would lack it.
    if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        screen->BlitDownscaledViewport();
    SwapGLWindow(context->window);
    GetScreenDeviceServices().AfterPresent();
}

// Sets the caller's pointer to null on success. The master is refused and the pointer left as it
// is; DestroyMasterGraphicsContext deletes that one.
void DestroyGraphicsContext(GLContext*& context)
{
    if (context != nullptr && context == s_MasterContext)
    {
        // The master stays valid: the window and the device still render with it.
        ReportFixedPlace("GetMasterGraphicsContext() == contextHandle", kLogModeError, __FILE__, __LINE__);
        return;
    }
    if (context == nullptr)
        return;
    ScreenDeviceOwnership ownership;
    // The master takes over before the deletion, so s_CurrentContext never points at a freed
    // record.
    if (context == s_CurrentContext)
    {
        s_CurrentContext = s_MasterContext;
        if (s_MasterContext != nullptr)
            MakeGLContextCurrent(s_MasterContext->window, s_MasterContext->context);
    }
    DeleteGLContext(context->context);
    *context = GLContext();
    delete context;
    context = nullptr;
}

void DestroyMasterGraphicsContext()
{
    if (s_MasterContext == nullptr)
        return;
    ScreenDeviceOwnership ownership;
    // Unbound first, so the context is not current on this thread when it is deleted.
    MakeGLContextCurrent(nullptr, nullptr);
    DeleteGLContext(s_MasterContext->context);
    if (s_CurrentContext == s_MasterContext)
        s_CurrentContext = nullptr;
    delete s_MasterContext;
    s_MasterContext = nullptr;
}

bool QueryContextState(bool& mustRestore)
{
    mustRestore = false;
    return true;
}

int32_t GetContextVersionIndex()
{
    return s_ContextVersionIndex;
}

// [SECTION] Displays

bool InitializeDisplays()
{
    // The null renderer leaves the table untouched. Otherwise the result is true even when no
    // display was found.
    if (GetScreenDeviceServices().GetRenderer() == kGfxRendererNull)
        return false;
    s_DisplayCount = std::min(GetVideoDisplayCount(), kMaxDisplays);
    for (int32_t i = 0; i < s_DisplayCount; ++i)
    {
        DisplayRecord& record = s_Displays[i];
        record = DisplayRecord();
        record.displayIndex = record.deviceDisplayIndex = i;
        int32_t x = 0, y = 0, width = 0, height = 0;
        GetDisplayBounds(i, x, y, width, height);
        record.systemWidth = record.renderingWidth = width;
        record.systemHeight = record.renderingHeight = height;
        record.originX = record.originXCopy = x;
        record.originY = record.originYCopy = y;
        std::strncpy(record.name, GetDisplayName(i), sizeof(record.name) - 1);
        record.connected = true;
        record.primary = i == 0;
    }
    // With two displays, both records are connected, but only record 0 is primary and active;
    // record 1 waits for ActivateDisplay.
    if (s_DisplayCount > 0)
        s_Displays[0].active = true;
    return true;
}

void SetDisplayTableForTesting(const DisplayRecord* records, int32_t count)
{
    // Clearing comes first, so the records passed in must not lie in s_Displays themselves. A
    // count of -1 or a null pointer leaves an empty table.
    ClearDisplays();
    s_DisplayCount = records != nullptr ? std::clamp(count, 0, kMaxDisplays) : 0;
    for (int32_t i = 0; i < s_DisplayCount; ++i)
        s_Displays[i] = records[i];
    if (s_DisplayCount > 0)
        s_Displays[0].active = true;
}

void ClearDisplays()
{
    for (DisplayRecord& record : s_Displays)
        record = DisplayRecord();
    s_DisplayCount = 0;
}

int32_t GetDisplayCount()
{
    return s_DisplayCount;
}

// The pointer leads into the static table, so a later InitializeDisplays or ClearDisplays rewrites
// what it shows.
const DisplayRecord* GetDisplayInfo(int32_t index)
{
    return index >= 0 && index < s_DisplayCount ? &s_Displays[index] : nullptr;
}

bool IsDisplayActive(int32_t index)
{
    // Display 0 counts as active even while the table is empty.
    if (index == 0)
        return true;
    const DisplayRecord* record = GetDisplayInfo(index);
    return record != nullptr && record->active;
}

// An unknown index leaves both outputs unchanged, so callers should set them beforehand.
void GetDisplaySystemSize(int32_t index, int32_t& width, int32_t& height)
{
    if (const DisplayRecord* record = GetDisplayInfo(index))
    {
        width = record->systemWidth;
        height = record->systemHeight;
    }
}

void GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height)
{
    const DisplayRecord* record = GetDisplayInfo(index);
    if (record == nullptr)
        return;
    // The main display's size comes from the screen manager, not from its record; without a
    // manager the outputs stay unchanged.
    if (index == 0)
    {
        if (ScreenManager* screen = GetScreenManager())
        {
            width = screen->GetWidth();
            height = screen->GetHeight();
        }
        return;
    }
    width = record->renderingWidth;
    height = record->renderingHeight;
}

bool ActivateDisplay(int32_t index)
{
    const DisplayRecord* record = GetDisplayInfo(index);
    if (record == nullptr || !record->connected)
        return false;
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    const bool enabled = screen != nullptr && screen->EnableMultiDisplay();
    // For display 0 the result is whether multi-display could be enabled, and its record is not
    // touched.
    if (!enabled || index == 0)
        return enabled;
    ScreenDeviceOwnership ownership;
    // The device's answer goes into the active flag, while the function returns true regardless;
    // IsDisplayActive tells the outcome.
    s_Displays[index].active = GetScreenDeviceServices().ActivateDisplay(record->deviceDisplayIndex);
    return true;
}

int32_t GetMainDisplayIndex()
{
    return 0;
}

bool OpenDisplayWindow(DisplayOutput& output, int32_t displayIndex)
{
    // Repeated calls are harmless: a complete output returns at once, and one that has a window
    // but no context keeps its window and gets only the context.
    if (output.window != nullptr && output.context != nullptr)
        return true;
    if (output.window == nullptr)
    {
        int32_t width = 0;
        int32_t height = 0;
        GetDisplayRenderingSize(displayIndex, width, height);
        output.displayIndex = displayIndex;
        output.width = width;
        output.height = height;
        output.window = CreateWindowOnDisplay("", width, height, displayIndex, displayIndex != 0);
        if (output.window == nullptr)
            return false;
    }
    output.context = CreateGraphicsContext(s_ContextVersionIndex, output.window);
    if (output.context != nullptr)
        return true;
    // A window without a context would pass for an active display whose activation makes no
    // context current.
    DestroyPlatformWindow(output.window);
    output.window = nullptr;
    return false;
}

bool PresentDisplayWindow(DisplayOutput& output)
{
    if (output.window == nullptr)
        return false;
    const bool activated = ActivateGLContext(output.context, false);
    SwapGLWindow(output.window);
    // Reports the activation, not the swap, which runs in both cases.
    return activated;
}

void CloseDisplayWindow(DisplayOutput& output)
{
    // The context goes before the window it was made for, and DestroyGraphicsContext clears
    // output.context through its reference parameter.
    if (output.window != nullptr && output.context != nullptr)
        DestroyGraphicsContext(output.context);
    // The window would otherwise stay on its display until the window system shuts down.
    DestroyPlatformWindow(output.window);
    output.window = nullptr;
}
