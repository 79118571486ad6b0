// The screen-capture module: its service object for core code, its registration among the
// optional modules, and its place in the frame through the rendering services.
#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"

namespace
{
// Lets core code request and capture screenshots through an interface, without calling the capture
// functions directly. A static object hooks RegisterScreenCaptureModule into the module's slot;
// that call lists the initialisation, which builds and publishes this object, and the cleanup,
// which withdraws it.
class ScreenCaptureModule final : public ScreenCaptureModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool IsScreenshotPending() const override { return ::IsScreenshotPending(); }
    void CapturePendingScreenshot() override { ProcessPendingScreenshot(); }
    // A null path becomes an empty one. The leading :: picks the free function; without it the
    // name would find this member.
    void RequestScreenshot(const char* path, int32_t superSize) override
    {
        ::RequestScreenshot(core::string(path != nullptr ? path : ""), superSize);
    }
};

// Null while the module is not initialised, which also makes a second initialisation do nothing.
ScreenCaptureModule* s_ScreenCaptureModule = nullptr;

struct ScreenCaptureModuleRegistration
{
    ScreenCaptureModuleRegistration() { SetModuleRegistrationHook(kModuleSlotScreenCapture, &RegisterScreenCaptureModule); }
};
ScreenCaptureModuleRegistration s_ScreenCaptureModuleRegistration;
} // namespace

void InitializeScreenCaptureModule()
{
    if (s_ScreenCaptureModule != nullptr)
        return;
    // Raw labelled memory with placement new, hence the explicit destructor call and the
    // FreeMemory with the same label in the cleanup. If it fails, no interface is set.
    void* memory = AllocateMemory(sizeof(ScreenCaptureModule), alignof(ScreenCaptureModule), kMemScreenCapture);
    if (memory == nullptr)
        return;
    s_ScreenCaptureModule = new (memory) ScreenCaptureModule;
    SetScreenCaptureModuleInterface(s_ScreenCaptureModule);
}

void CleanupScreenCaptureModule()
{
    if (s_ScreenCaptureModule != nullptr)
    {
        s_ScreenCaptureModule->~ScreenCaptureModule();
        FreeMemory(s_ScreenCaptureModule, kMemScreenCapture);
        s_ScreenCaptureModule = nullptr;
    }
    SetScreenCaptureModuleInterface(nullptr);
    // Lets a PNG still being written finish before the module is gone.
    WaitForScreenshotStore();
}

void RegisterScreenCaptureModule()
{
    // A full list reports "Callback registration failed. Increase kMaxCallback." and refuses.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeScreenCaptureModule);
    callbacks.cleanup.Register(&CleanupScreenCaptureModule);
}
