/*
 * Connects the GUI manager to the engine's module system and to managed scripts. A static object
 * installs a registration hook, which adds the initialize, script binding and cleanup callbacks.
 * Initialization creates one service object, publishes it as the module interface and sets up the
 * GUI manager; cleanup takes this down again, starting with the manager. In between, the service
 * registers behaviours with the manager and turns CallOnGUI requests into a managed method call
 * inside RunGUIPassForBehaviour.
 */
#include "Runtime/IMGUI/Manager/IMGUIModule.h"

#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/IMGUI/Scripting/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/Skin/GUIDeviceDrawTarget.h"
#include "Runtime/IMGUI/Styles/GUIStyleFieldCommands.h"
#include "Runtime/IMGUI/Styles/GUIStyleJsonServices.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Carries the call's arguments through the untyped userData pointer. It lives on CallOnGUI's
// stack, which is enough because RunGUIPassForBehaviour invokes it before returning.
struct IMGUIOnGUICall
{
    ScriptingObjectPtr instance;
    ScriptingMethodPtr method;
    int32_t instanceID;
};

// A script exception is handed back through the pointer instead of being dealt with here, so
// RunGUIPassForBehaviour can close its brackets first. The instance ID goes along as the context
// of the call.
void InvokeManagedOnGUI(void* userData, MonoObject** exception)
{
    const IMGUIOnGUICall& call = *static_cast<const IMGUIOnGUICall*>(userData);
    ManagedMethodCall invocation;
    invocation.InitForTarget(call.instance, call.method);
    invocation.SetContextInstanceID(call.instanceID);
    invocation.Invoke(exception);
}

class IMGUIModuleService final : public IMGUIModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    int32_t GetGUITargetMask(MonoClass* scriptClass) const override { return GetIMGUITargetDisplays(scriptClass); }

    void AddOnGUIBehaviour(BehaviourListNode& node) override
    {
        // Without a manager the node is silently left unregistered, and nothing here adds it
        // later.
        if (GUIManager* manager = GetGUIManager())
            manager->RegisterOnGUIBehaviour(node);
    }

    // MonoBehaviour::DoGUI(first, second, third) hands back (third, state, first, second): first is
    // the display index, second the layout flag and third the skin mode.
    int32_t CallOnGUI(int32_t skinMode, ObjectGUIState& state, int32_t displayIndex, int32_t layout, MonoMethod* onGUI,
        int32_t instanceID) override
    {
        // RunGUIPassForBehaviour makes the same test, but doing it here also avoids looking up or
        // loading an object for a pass that will not run.
        if (GetGUIControlCounters().guiSuspended)
            return 0;
        // The registry is asked first, and loading by ID is the fallback for an object that is not
        // registered.
        Object* object = FindRegisteredObject(instanceID);
        if (object == nullptr)
            object = LoadObjectForInstanceID(instanceID);
        if (object == nullptr || onGUI == nullptr)
            return 0;
        // The cast is unchecked, so the ID must belong to a MonoBehaviour. One without a managed
        // instance is turned away below and reports the event as not used.
        IMGUIOnGUICall call{static_cast<MonoBehaviour*>(object)->GetInstance(), onGUI, instanceID};
        if (call.instance == nullptr)
            return 0;
        return RunGUIPassForBehaviour(displayIndex, state, layout, skinMode, instanceID, &InvokeManagedOnGUI, &call) ? 1 : 0;
    }

    // The player has no developer console.
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool visible) override { (void)visible; }
    bool GetDeveloperConsoleVisible() const override { return false; }
};

IMGUIModuleService* s_IMGUIModuleService = nullptr;

ScriptingClassPtr GetIMGUIStyleClass()
{
    return GetIMGUIScriptingClasses().guiStyle;
}

struct IMGUIModuleInstallation
{
    // Runs during static initialization, so it only stores a function pointer; the real setup
    // waits for the initialize callback.
    IMGUIModuleInstallation() { SetModuleRegistrationHook(kModuleSlotIMGUI, &RegisterIMGUICallbacks); }
};
IMGUIModuleInstallation s_IMGUIModuleInstallation;
} // namespace

void RegisterIMGUICallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Each list refuses on its own when full, with the report.
    callbacks.initialize.Register(&InitializeIMGUIModule);
    callbacks.registerScriptBindings.Register(&RegisterIMGUIBindings);
    callbacks.cleanup.Register(&CleanupIMGUIModule);
}

void RegisterIMGUIBindings()
{
    RegisterIMGUIScriptBindings();
}

void InitializeIMGUIModule()
{
    // The service pointer doubles as the flag for an initialized module, which makes a second call
    // harmless. If the allocation below fails it stays null, and CleanupIMGUIModule then has
    // nothing to undo.
    if (s_IMGUIModuleService != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(IMGUIModuleService), 16, kMemEditorGui);
    if (memory == nullptr)
        return;
    s_IMGUIModuleService = new (memory) IMGUIModuleService;
    SetIMGUIModuleInterface(s_IMGUIModuleService);
    RegisterGUIStyleFieldCommands();
    InstallGUIStyleJsonServices();
    SetBuiltinGUIStyleClassProvider(&GetIMGUIStyleClass);
    InstallIMGUIManagedCalls();
    InstallGUIDeviceDrawTarget();
    // Comes last because it hooks the GUI into the player loop, and by then the managed calls and
    // the draw target are in place.
    CreateGUIManager();
}

void CleanupIMGUIModule()
{
    if (s_IMGUIModuleService == nullptr)
        return;
    // Goes first, while the services set up before it still exist, and stops the player loop from
    // starting further GUI passes.
    DestroyGUIManager();
    ReleaseIMGUIMasterEvents();
    RemoveGUIDeviceDrawTarget();
    ForgetGUIDefaultResources();
    SetBuiltinGUIStyleClassProvider(nullptr);
    RemoveGUIStyleJsonServices();
    // The published pointer is cleared before the service is destroyed, so the interface never
    // refers to freed memory.
    SetIMGUIModuleInterface(nullptr);
    SetGUIManagedCalls(GUIManagedCalls());
    s_IMGUIModuleService->~IMGUIModuleService();
    FreeMemory(s_IMGUIModuleService, kMemEditorGui);
    // Resetting the pointer lets InitializeIMGUIModule run again later.
    s_IMGUIModuleService = nullptr;
}
