#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"

#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
const AnimatorOverrideControllerOperations* s_Operations = nullptr;

RuntimeAnimatorController* ControllerOf(int32_t id)
{
    Object* object = id != 0 ? ResolveInstanceID(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*RuntimeAnimatorController::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RuntimeAnimatorController*>(object);
}
} // namespace

void SetAnimatorOverrideControllerOperations(const AnimatorOverrideControllerOperations* operations)
{
    s_Operations = operations;
}

const AnimatorOverrideControllerOperations* GetAnimatorOverrideControllerOperations()
{
    return s_Operations;
}

RuntimeAnimatorController* ResolvePlainController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr || s_Operations == nullptr)
        return controller;
    RuntimeAnimatorController* current = controller;
    // Setting a controller refuses nesting, but stored data is read as it is: a chain that has not
    // ended after this many links goes round in a circle.
    for (int link = 0; link <= kMaxOverrideControllerChain; ++link)
    {
        if (!s_Operations->isOverrideController(*current))
            return current;
        current = ControllerOf(s_Operations->getController(*current));
        if (current == nullptr)
            return nullptr;
    }
    const core::string message = FormatString("AnimatorOverrideController '%s' is part of a loop of override controllers.",
        controller->GetName());
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, controller->GetInstanceID());
    return nullptr;
}
