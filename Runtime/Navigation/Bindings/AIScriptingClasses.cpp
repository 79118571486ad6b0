/*
 * Keeps one lazily built table of the AI module's managed classes and method, and uses it to run
 * the script-side pre-update. The getter fills the table when the pointer is null and registers
 * the fill and release functions; the call then reads its method from the table, and a null entry
 * ends it quietly.
 */
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
AIScriptingClasses* s_AIScriptingClasses = nullptr;
} // namespace

void FillAIScriptingClasses()
{
    // Frees an earlier table first, so that a repeated fill does not leak it.
    ClearAIScriptingClasses();
    void* block = AllocateMemory(sizeof(AIScriptingClasses), alignof(AIScriptingClasses), kMemScriptManager);
    // The empty braces start each entry as null, which the conditional method lookup below relies
    // on when it is skipped.
    AIScriptingClasses* table = new (block) AIScriptingClasses{};
    s_AIScriptingClasses = table;
    // A game that ships without the AI module's assembly has no navigation scripts to call: only
    // a loaded assembly that lacks the method is reported.
    if (FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, "NavMesh") != nullptr)
        table->internalCallOnNavMeshPreUpdate =
            FindScriptingMethodOrError(kAIModuleAssembly, kAIModuleNamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    table->navMeshBuildSource = FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, "NavMeshBuildSource");
    table->navMeshTriangulation = FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, "NavMeshTriangulation");
}

void ClearAIScriptingClasses()
{
    FreeMemory(s_AIScriptingClasses, kMemScriptManager);
    s_AIScriptingClasses = nullptr;
}

const AIScriptingClasses& GetAIScriptingClasses()
{
    if (s_AIScriptingClasses == nullptr)
    {
        FillAIScriptingClasses();
        RegisterScriptingClassesCleanup(&FillAIScriptingClasses, &ClearAIScriptingClasses);
    }
    return *s_AIScriptingClasses;
}

void CallOnNavMeshPreUpdate(ScriptingObjectPtr* exception)
{
    // Has to come before the getter, whose first use looks classes up in the managed runtime.
    if (!IsManagedRuntimeInitialized())
        return;
    ScriptingMethodPtr method = GetAIScriptingClasses().internalCallOnNavMeshPreUpdate;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    // The caller's slot takes the exception in place of the log.
    ScriptingObjectPtr logged = nullptr;
    if (exception != nullptr)
        call.SetLogExceptions(false);
    // Without a caller's slot the exception object lands in a local that is dropped on return.
    call.InvokeAsPointer(exception != nullptr ? exception : &logged);
}
