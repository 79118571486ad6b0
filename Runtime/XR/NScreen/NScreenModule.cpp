/*
 * Ties the bridge's life to the engine's callbacks. A static object hands RegisterNScreenModule to
 * the module slot, which registers the class and then the initialise and clean-up entries.
 * Initialisation builds and connects one bridge, and only after that succeeds publishes its
 * instance ID, the loop entry and the quit callback. The callbacks find the bridge again through
 * that ID, and clean-up takes the same three things back before destroying it.
 */
#include "Runtime/XR/NScreen/NScreenModule.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/XR/NScreen/NScreenBridge.h"

namespace
{
// The entry the walk reaches just before the background worker's step.
constexpr int32_t kNScreenLoopEntry = 12;
constexpr uint32_t kNScreenBridgeHideFlags = 61;

// The bridge by instance ID: the engine's clean-up deletes every remaining object before the
// modules' clean-up runs, so a kept pointer could outlive its object.
int32_t g_NScreenBridgeID = 0;

struct NScreenModuleInstallation
{
    NScreenModuleInstallation() { SetModuleRegistrationHook(kModuleSlotVR3, &RegisterNScreenModule); }
};
NScreenModuleInstallation s_NScreenModuleInstallation;

void NScreenRegisterScriptBindings() {}

void NScreenUpdate()
{
    if (NScreenBridge* bridge = GetNScreenBridge())
        bridge->Update();
}

void NScreenDisconnectAtQuit()
{
    // Quitting only lets go of the segment. The object stays registered until clean-up, and an
    // update in between returns at once because the screen number is -1.
    if (NScreenBridge* bridge = GetNScreenBridge())
        bridge->Disconnect();
}

int32_t NScreenParseId(const core::string& text)
{
    // strtol reports overflow only through errno and never clears it, so a stale value would
    // reject a good number. Text with no leading digits gives 0, and "5abc" gives 5.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int32_t>(value);
}
} // namespace

void RegisterNScreenModule()
{
    RegisterNScreenBridgeClass();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&NScreenRegisterScriptBindings);
    callbacks.initialize.Register(&InitializeNScreenModule);
    callbacks.cleanup.Register(&CleanupNScreenModule);
}

void InitializeNScreenModule()
{
    if (GetNScreenBridge() != nullptr || !HasARGV("nscreenid"))
        return;
    NScreenBridge* bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
    if (bridge == nullptr)
        return;
    bridge->Reset();
    bridge->ApplyLoadedState(0);
    bridge->SetHideFlags(kNScreenBridgeHideFlags);
    if (!bridge->Connect(NScreenParseId(GetFirstValueForARGV(core::string("nscreenid")))))
    {
        // The ID, loop entry and quit callback are not set yet, so the object is all there is to
        // undo.
        DestroyObjectInstance(bridge);
        return;
    }
    g_NScreenBridgeID = bridge->GetInstanceID();
    SetPlayerLoopEntry(kNScreenLoopEntry, &NScreenUpdate);
    GetCallbackRegistry().quitting.Register(&NScreenDisconnectAtQuit);
}

void CleanupNScreenModule()
{
    if (g_NScreenBridgeID == 0)
        return;
    SetPlayerLoopEntry(kNScreenLoopEntry, nullptr);
    GetCallbackRegistry().quitting.Unregister(&NScreenDisconnectAtQuit);
    // Already gone when the engine's object clean-up ran first (its destructor disconnected it).
    NScreenBridge* bridge = GetNScreenBridge();
    // Cleared after the lookup, which needs it, and before the destruction, so GetNScreenBridge
    // returns null while the bridge is being destroyed.
    g_NScreenBridgeID = 0;
    if (bridge != nullptr)
        DestroyObjectInstance(bridge);
}

NScreenBridge* GetNScreenBridge()
{
    Object* object = g_NScreenBridgeID != 0 ? FindRegisteredObject(g_NScreenBridgeID) : nullptr;
    // The type check keeps the cast valid if the ID resolves to an object of another class.
    return object != nullptr && object->IsDerivedFrom(*NScreenBridge::GetClassTypeRecord()) ? static_cast<NScreenBridge*>(object)
                                                                                            : nullptr;
}
