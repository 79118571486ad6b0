/*
 * Keeps one table of managed class pointers, built on first request and replaced whole by each
 * fill. The getter fills it while the pointer is null and registers the fill and clear functions;
 * a fill clears the old table before it allocates, so repeated fills leave a single table. A
 * reference from the getter dies at the next fill or clear.
 */
#include "Runtime/Particles/Legacy/Scripting/LegacyParticlesScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
LegacyParticlesScriptingClasses* s_LegacyParticlesScriptingClasses = nullptr;
} // namespace

void FillLegacyParticlesScriptingClasses()
{
    ClearLegacyParticlesScriptingClasses();
    void* block =
        AllocateMemory(sizeof(LegacyParticlesScriptingClasses), alignof(LegacyParticlesScriptingClasses), kMemScriptManager);
    LegacyParticlesScriptingClasses* table = new (block) LegacyParticlesScriptingClasses{};
    s_LegacyParticlesScriptingClasses = table;
    table->particle = FindScriptingClassOrError(kParticlesLegacyModuleAssemblyName, "QueltEngine", "Particle");
}

void ClearLegacyParticlesScriptingClasses()
{
    FreeMemory(s_LegacyParticlesScriptingClasses, kMemScriptManager);
    // The null pointer makes the next getter call build a new table.
    s_LegacyParticlesScriptingClasses = nullptr;
}

const LegacyParticlesScriptingClasses& GetLegacyParticlesScriptingClasses()
{
    if (s_LegacyParticlesScriptingClasses == nullptr)
    {
        FillLegacyParticlesScriptingClasses();
        RegisterScriptingClassesCleanup(&FillLegacyParticlesScriptingClasses, &ClearLegacyParticlesScriptingClasses);
    }
    return *s_LegacyParticlesScriptingClasses;
}
