#include "Runtime/Core/Callbacks/ModuleRegistration.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"

static_assert(kModuleSlotCount == 42, "every optional module has exactly one registration slot");

namespace
{
// Constant-initialised: modules fill their slots from static constructors in any file order.
constinit SeamSlot<ModuleRegistrationHook> s_ModuleRegistrationSlots[kModuleSlotCount];

bool IsModuleRegistrationSlot(ModuleRegistrationSlot slot)
{
    return slot >= 0 && slot < kModuleSlotCount;
}
} // namespace

void SetModuleRegistrationHook(ModuleRegistrationSlot slot, ModuleRegistrationHook hook)
{
    if (!IsModuleRegistrationSlot(slot))
    {
        ReportInternalError("SetModuleRegistrationHook: the slot is outside the module table.");
        return;
    }
    s_ModuleRegistrationSlots[slot].Set(hook);
}

ModuleRegistrationHook GetModuleRegistrationHook(ModuleRegistrationSlot slot)
{
    return IsModuleRegistrationSlot(slot) ? s_ModuleRegistrationSlots[slot].Get() : nullptr;
}

void RegisterAllModules()
{
    for (const SeamSlot<ModuleRegistrationHook>& slot : s_ModuleRegistrationSlots)
    {
        if (const ModuleRegistrationHook hook = slot.Get())
            hook();
    }
}
