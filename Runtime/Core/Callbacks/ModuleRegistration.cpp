#include "Runtime/Core/Callbacks/ModuleRegistration.h"

#include "Runtime/Core/Logging/ReportError.h"

static_assert(kModuleSlotCount == 42, "every optional module has exactly one registration slot");

namespace
{
// Constant-initialised: modules fill their slots from static constructors in any file order.
constinit ModuleRegistrationFunction s_ModuleRegistrationFunctions[kModuleSlotCount] = {};

bool IsModuleRegistrationSlot(ModuleRegistrationSlot slot)
{
    return slot >= 0 && slot < kModuleSlotCount;
}
} // namespace

void SetModuleRegistrationFunction(ModuleRegistrationSlot slot, ModuleRegistrationFunction function)
{
    if (!IsModuleRegistrationSlot(slot))
    {
        ReportInternalError("SetModuleRegistrationFunction: the slot is outside the module table.");
        return;
    }
    s_ModuleRegistrationFunctions[slot] = function;
}

ModuleRegistrationFunction GetModuleRegistrationFunction(ModuleRegistrationSlot slot)
{
    return IsModuleRegistrationSlot(slot) ? s_ModuleRegistrationFunctions[slot] : nullptr;
}

void RegisterAllModules()
{
    for (ModuleRegistrationFunction function : s_ModuleRegistrationFunctions)
    {
        if (function != nullptr)
            function();
    }
}
