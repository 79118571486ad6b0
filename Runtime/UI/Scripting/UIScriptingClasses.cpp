/*
 * Keeps one shared table of managed class pointers, from which the stream conversions take their
 * element classes and the canvas hook takes its method. The first request allocates and fills the
 * table, then registers the refill and free functions for the scripting clean-up. The hook's
 * method is resolved separately, on the first invocation after each fill.
 */
#include "Runtime/UI/Scripting/UIScriptingClasses.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"

namespace
{
constexpr const char* kEngineNamespace = "QueltEngine";

// Null until the first request and again after a clear; the table is owned here.
UIScriptingClasses* s_UIScriptingClasses = nullptr;

void FillUIScriptingClasses()
{
    UIScriptingClasses* table = s_UIScriptingClasses;
    if (table == nullptr)
        table = static_cast<UIScriptingClasses*>(AllocateMemory(sizeof(UIScriptingClasses), 16, kMemScriptManager));
    // An existing table is reused in place, so its address survives a refill. Zeroing it removes
    // pointers found in the previous domain before the new look-ups begin.
    std::memset(table, 0, sizeof(*table));
    s_UIScriptingClasses = table;
    table->vector2 = FindScriptingClass(kCoreModuleAssemblyName, kEngineNamespace, "Vector2");
    table->vector3 = FindScriptingClass(kCoreModuleAssemblyName, kEngineNamespace, "Vector3");
    table->vector4 = FindScriptingClass(kCoreModuleAssemblyName, kEngineNamespace, "Vector4");
    table->color32 = FindScriptingClass(kCoreModuleAssemblyName, kEngineNamespace, "Color32");
    table->int32 = GetCommonScriptingClasses().int32;
    table->uiVertex = GetTextRenderingModuleClasses().uiVertex;
    // The method is looked up at its first call: the stream conversions need no Canvas class.
    table->sendWillRenderCanvases = nullptr;
    // Makes the next invocation search the newly loaded assemblies.
    table->methodLookedUp = false;
}

} // namespace

void ClearUIScriptingClasses()
{
    FreeMemory(s_UIScriptingClasses, kMemScriptManager);
    s_UIScriptingClasses = nullptr;
}

const UIScriptingClasses& GetUIScriptingClasses()
{
    if (s_UIScriptingClasses == nullptr)
    {
        FillUIScriptingClasses();
        RegisterScriptingClassesCleanup(&FillUIScriptingClasses, &ClearUIScriptingClasses);
    }
    return *s_UIScriptingClasses;
}

void InvokeSendWillRenderCanvases(ScriptingObjectPtr* exception)
{
    if (!IsManagedRuntimeBound())
        return;
    // Called only to make sure the table exists. It returns a const reference, so the line below
    // takes the static pointer to write the method.
    GetUIScriptingClasses();
    UIScriptingClasses& table = *s_UIScriptingClasses;
    if (!table.methodLookedUp)
    {
        // A game whose scripts leave the UI module's assembly out has no Canvas class, and no
        // fault: only a Canvas without the method is reported.
        table.sendWillRenderCanvases = FindScriptingClass(kUIModuleAssemblyName, kEngineNamespace, "Canvas") != nullptr
            ? FindScriptingMethodOrError(kUIModuleAssemblyName, kEngineNamespace, "Canvas", "SendWillRenderCanvases")
            : nullptr;
        // Set even when the result is null, so a missing method is searched for and reported once
        // per fill, not every frame.
        table.methodLookedUp = true;
    }
    ScriptingMethodPtr method = table.sendWillRenderCanvases;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    // A caller that receives the exception handles it, so it is not logged as well.
    if (exception != nullptr)
        call.SetLogExceptions(false);
    ScriptingObjectPtr thrown = nullptr;
    call.Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
}
