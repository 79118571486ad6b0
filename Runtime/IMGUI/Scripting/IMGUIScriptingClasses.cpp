/*
 * Connects the native GUI to its managed script classes in both directions of need: a table of
 * looked-up classes and methods, and a set of native functions that call through it.
 * InstallIMGUIManagedCalls hands those functions to the GUI state code, and the ones that use the
 * table read their slot at the moment they run, so a refilled table takes effect without
 * installing again. The table is built by the first GetIMGUIScriptingClasses, which also registers
 * the functions that refill and clear it. A null slot turns a call into a no-op, or into a fixed
 * fallback where a value is returned.
 */
#include "Runtime/IMGUI/Scripting/IMGUIScriptingClasses.h"

#include <cstring>

#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// Shared by the lookups in both assemblies: the GUI's own and, for SetMouseMoved, the core
// module's.
constexpr const char* kIMGUINamespace = "QueltEngine";

// Owned here. Null before the first fill and after a clear, which is what makes
// GetIMGUIScriptingClasses build the table again.
IMGUIScriptingClasses* s_IMGUIScriptingClasses = nullptr;

ScriptingMethodPtr IMGUIMethod(const char* className, const char* methodName)
{
    return FindScriptingMethodOrError(kIMGUIModuleAssemblyName, kIMGUINamespace, className, methodName);
}

ScriptingClassPtr IMGUIClass(const char* name)
{
    return FindScriptingClassOrError(kIMGUIModuleAssemblyName, kIMGUINamespace, name);
}

// Runs a static method of the table; a raised exception goes to `exception` when given, else the
// call machinery logs it.
ScriptingObjectPtr CallIMGUIMethod(ManagedMethodCall& call, ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr raised = nullptr;
    // Without a slot from the caller the exception lands in the local one and is logged below, so
    // a throwing GUI method does not disturb the native caller. With a slot, nothing is logged and
    // the caller must look at it.
    ScriptingObjectPtr result = call.Invoke(exception != nullptr ? exception : &raised);
    if (exception == nullptr && raised != nullptr)
        LogManagedException(raised, 0, "", false);
    return result;
}

void CallIMGUIMakeMasterEventCurrent(int32_t displayIndex)
{
    ScriptingMethodPtr method = GetIMGUIScriptingClasses().makeMasterEventCurrent;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddInt(displayIndex);
    CallIMGUIMethod(call, nullptr);
}

void CallIMGUIBeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout)
{
    ScriptingMethodPtr method = GetIMGUIScriptingClasses().beginGUI;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    // Arguments are positional, so the order of these additions has to match the managed parameter
    // list. The layout flag travels as an integer, not as a boolean.
    call.AddInt(skinMode);
    call.AddInt(instanceID);
    call.AddInt(useLayout);
    CallIMGUIMethod(call, nullptr);
}

void CallIMGUIEndGUI(int32_t layoutType)
{
    ScriptingMethodPtr method = GetIMGUIScriptingClasses().endGUI;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddInt(layoutType);
    CallIMGUIMethod(call, nullptr);
}

// Shared by the two "from exception" calls, which differ only in their slot. True means that the
// managed handler ran, raised nothing itself and answered true; a missing method or a second
// exception counts as not handled.
bool CallIMGUIExceptionHandler(ScriptingMethodPtr method, MonoObject* exception)
{
    if (method == nullptr)
        return false;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddObject(exception);
    ScriptingObjectPtr raised = nullptr;
    const bool handled = call.InvokeAsBool(&raised);
    // The returned value is meaningful only if the handler finished, so the raised exception is
    // tested first. It is dropped here without a log entry.
    return raised == nullptr && handled;
}

bool CallIMGUIEndGUIFromException(MonoObject* exception)
{
    return CallIMGUIExceptionHandler(GetIMGUIScriptingClasses().endGUIFromException, exception);
}

bool CallIMGUIEndContainerGUIFromException(MonoObject* exception)
{
    return CallIMGUIExceptionHandler(GetIMGUIScriptingClasses().endContainerGUIFromException, exception);
}

// For static methods without parameters. The null test lets callers pass a slot or a lookup result
// straight in.
void CallIMGUIStatic(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    CallIMGUIMethod(call, nullptr);
}

void CallIMGUITakeCapture() { CallIMGUIStatic(GetIMGUIScriptingClasses().takeCapture); }
void CallIMGUIRemoveCapture() { CallIMGUIStatic(GetIMGUIScriptingClasses().removeCapture); }

// The method belongs to the core module's assembly, so it has no slot in the table, which covers
// the GUI's assembly only.
void CallIMGUISetMouseMoved()
{
    static ScriptingMethodPtr s_SetMouseMoved =
        FindScriptingClassMethod(kCoreModuleAssemblyName, kIMGUINamespace, "SendMouseEvents", "SetMouseMoved");
    CallIMGUIStatic(s_SetMouseMoved);
}

// Unlike the other calls, an exception is neither logged nor swallowed here: it goes to the
// caller's slot. If the method is missing, the function returns without writing to that slot.
void CallIMGUIWindowDelegate(MonoObject* callback, int32_t id, int32_t instanceID, MonoObject* skin, bool forceRect, float width,
    float height, MonoObject* style, MonoObject** exception)
{
    ScriptingMethodPtr method = GetIMGUIScriptingClasses().callWindowDelegate;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddObject(callback);
    call.AddInt(id);
    call.AddInt(instanceID);
    call.AddObject(skin);
    call.AddBoolean(forceRect);
    call.AddFloat(width);
    call.AddFloat(height);
    call.AddObject(style);
    call.Invoke(exception);
}

void LogIMGUIException(MonoObject* exception, int32_t instanceID)
{
    LogManagedException(exception, instanceID, "", false);
}
} // namespace

void FillIMGUIScriptingClasses()
{
    IMGUIScriptingClasses* table = s_IMGUIScriptingClasses;
    // A refill reuses the existing block, so references handed out earlier still point at the
    // table and see the new entries.
    if (table == nullptr)
        table = static_cast<IMGUIScriptingClasses*>(AllocateMemory(sizeof(IMGUIScriptingClasses), 16, kMemScriptManager));
    // Clearing comes before the assembly test below: if the assembly is absent on a refill, the
    // early return must leave nulls and not pointers from the previous fill.
    std::memset(table, 0, sizeof(*table));
    s_IMGUIScriptingClasses = table;
    // A game that does not ship the GUI's assembly has no script that draws a GUI: its entries stay
    // null, without an error for each missing one.
    if (FindManagedAssemblyImage(kIMGUIModuleAssemblyName) == nullptr)
        return;
    table->makeMasterEventCurrent = IMGUIMethod("Event", "Internal_MakeMasterEventCurrent");
    table->callWindowDelegate = IMGUIMethod("GUI", "CallWindowDelegate");
    table->guiSkin = IMGUIClass("GUISkin");
    table->guiStyle = IMGUIClass("GUIStyle");
    table->getGUITargetAttrValue = IMGUIMethod("GUITargetAttribute", "GetGUITargetAttrValue");
    table->endContainerGUIFromException = IMGUIMethod("GUIUtility", "EndContainerGUIFromException");
    table->endGUIFromException = IMGUIMethod("GUIUtility", "EndGUIFromException");
    table->processEvent = IMGUIMethod("GUIUtility", "ProcessEvent");
    table->beginGUI = IMGUIMethod("GUIUtility", "BeginGUI");
    table->endGUI = IMGUIMethod("GUIUtility", "EndGUI");
    table->removeCapture = IMGUIMethod("GUIUtility", "RemoveCapture");
    table->takeCapture = IMGUIMethod("GUIUtility", "TakeCapture");
    table->stylePainter = IMGUIClass("StylePainter");
}

void ClearIMGUIScriptingClasses()
{
    // The label has to be the one the block was allocated with. References obtained from
    // GetIMGUIScriptingClasses are dangling after this.
    FreeMemory(s_IMGUIScriptingClasses, kMemScriptManager);
    s_IMGUIScriptingClasses = nullptr;
}

// The reference itself is valid until the table is cleared, but each entry still needs a null test
// before use.
const IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    if (s_IMGUIScriptingClasses == nullptr)
    {
        FillIMGUIScriptingClasses();
        // Runs only on the path that found no table, so ordinary reads do not register the pair
        // again.
        RegisterScriptingClassesCleanup(&FillIMGUIScriptingClasses, &ClearIMGUIScriptingClasses);
    }
    return *s_IMGUIScriptingClasses;
}

// Only stores function addresses; no managed lookup happens here, so the table is still built on
// first use.
void InstallIMGUIManagedCalls()
{
    GUIManagedCalls calls;
    calls.makeMasterEventCurrent = &CallIMGUIMakeMasterEventCurrent;
    calls.beginGUI = &CallIMGUIBeginGUI;
    calls.endGUI = &CallIMGUIEndGUI;
    calls.endGUIFromException = &CallIMGUIEndGUIFromException;
    calls.endContainerGUIFromException = &CallIMGUIEndContainerGUIFromException;
    calls.takeCapture = &CallIMGUITakeCapture;
    calls.removeCapture = &CallIMGUIRemoveCapture;
    calls.callWindowDelegate = &CallIMGUIWindowDelegate;
    calls.setMouseMoved = &CallIMGUISetMouseMoved;
    calls.logException = &LogIMGUIException;
    SetGUIManagedCalls(calls);
}

void ReleaseIMGUIMasterEvents()
{
    // Without a runtime, or without the GUI's assembly loaded, there are no master events.
    if (!IsManagedRuntimeInitialized() || FindManagedAssemblyImage(kIMGUIModuleAssemblyName) == nullptr)
        return;
    // Looked up directly and not through GetIMGUIScriptingClasses, which would allocate and
    // register the whole table just for this clean-up call.
    ScriptingMethodPtr release =
        FindScriptingClassMethod(kIMGUIModuleAssemblyName, kIMGUINamespace, "Event", "Internal_ReleaseMasterEvents");
    CallIMGUIStatic(release);
}

// Asks the managed side for the attribute value on the class's "OnGUI" method. A missing method, a
// null class, an exception or the answer -1 all give 1; another answer is passed on unchanged, so
// 4 stays 4.
int32_t GetIMGUITargetDisplays(ScriptingClassPtr scriptClass)
{
    ScriptingMethodPtr method = GetIMGUIScriptingClasses().getGUITargetAttrValue;
    if (method == nullptr || scriptClass == nullptr)
        return 1;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddObject(GetScriptingTypeObject(scriptClass));
    call.AddString("OnGUI");
    ScriptingObjectPtr exception = nullptr;
    const int32_t mask = call.InvokeAsInt(&exception);
    // The exception is tested first because the integer means nothing when the call raised.
    return exception != nullptr || mask == -1 ? 1 : mask;
}
