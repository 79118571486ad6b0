/*
 * Answers attribute questions about script classes by forwarding them to managed helper calls, and
 * owns the one process-wide object they are asked through. Creation and release work on a single
 * global, and repeating either has no further effect.
 */
#include "Runtime/Mono/ManagedAttributeManager.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ManagedMethodCall.h"

namespace
{
ManagedAttributeManager* s_ManagedAttributeManager = nullptr;
} // namespace

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const
{
    return klass != nullptr ? CallGetParentTypeDisallowingMultipleInclusion(klass) : nullptr;
}

ScriptingArrayPtr ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass) const
{
    return klass != nullptr ? CallGetRequiredComponents(klass) : nullptr;
}

void CreateManagedAttributeManager()
{
    if (s_ManagedAttributeManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(ManagedAttributeManager), 16, kMemManagedAttributeManager);
    s_ManagedAttributeManager = new (memory) ManagedAttributeManager();
}

void ReleaseManagedAttributeManager()
{
    ManagedAttributeManager* manager = s_ManagedAttributeManager;
    if (manager == nullptr)
        return;
    // The global is cleared before the destructor runs, so the getter does not hand out an object
    // that is being destroyed.
    s_ManagedAttributeManager = nullptr;
    // An object made with placement new needs its destructor called by hand before its memory goes
    // back.
    manager->~ManagedAttributeManager();
    FreeMemory(manager, kMemManagedAttributeManager);
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return s_ManagedAttributeManager;
}
