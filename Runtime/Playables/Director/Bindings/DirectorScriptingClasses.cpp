/*
 * Keeps one heap table behind a file-static pointer, made by the first getter call and replaced by
 * each later fill. A fill frees the old table, so a reference taken earlier dangles afterwards and
 * has to be fetched again.
 */
#include "Runtime/Playables/Director/Bindings/DirectorScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
DirectorScriptingClasses* s_DirectorScriptingClasses = nullptr;
} // namespace

void FillDirectorScriptingClasses()
{
    // Keeps a refill from leaking the table it replaces; on the very first fill the pointer passed
    // on is still null.
    ClearDirectorScriptingClasses();
    void* block = AllocateMemory(sizeof(DirectorScriptingClasses), alignof(DirectorScriptingClasses), kMemScriptManager);
    DirectorScriptingClasses* table = new (block) DirectorScriptingClasses{};
    s_DirectorScriptingClasses = table;
    table->playableDirector = FindScriptingClassOrError(kDirectorModuleAssemblyName, kDirectorModuleNamespace, "PlayableDirector");
}

void ClearDirectorScriptingClasses()
{
    FreeMemory(s_DirectorScriptingClasses, kMemScriptManager);
    s_DirectorScriptingClasses = nullptr;
}

const DirectorScriptingClasses& GetDirectorScriptingClasses()
{
    if (s_DirectorScriptingClasses == nullptr)
    {
        FillDirectorScriptingClasses();
        RegisterScriptingClassesCleanup(&FillDirectorScriptingClasses, &ClearDirectorScriptingClasses);
    }
    return *s_DirectorScriptingClasses;
}
