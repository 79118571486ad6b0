/*
 * Holds the one process-wide operations pointer and walks a chain of override controllers down to
 * the plain one. In that walk OverriddenBy yields the stored ID of the next controller and
 * ControllerOf turns it into an object. The built-in class is recognised directly; the installed
 * table is asked only about controllers of other types.
 */
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"

#include <algorithm>

#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"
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
    // The type test has to precede the cast, because an ID can resolve to an object of another
    // class; that counts as no controller.
    if (object == nullptr || !object->IsDerivedFrom(*RuntimeAnimatorController::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RuntimeAnimatorController*>(object);
}

// The controller `controller` overrides when it is an override controller; false for a plain one.
bool OverriddenBy(const RuntimeAnimatorController& controller, int32_t& overridden)
{
    if (controller.IsDerivedFrom(*AnimatorOverrideController::GetClassTypeRecord()))
    {
        overridden = static_cast<const AnimatorOverrideController&>(controller).GetController();
        return true;
    }
    const AnimatorOverrideControllerOperations* operations = GetAnimatorOverrideControllerOperations();
    // The default table is not asked, since the class test above has already answered for it.
    if (operations != &AnimatorOverrideControllerClassOperations() && operations->isOverrideController(controller))
    {
        overridden = operations->getController(controller);
        return true;
    }
    return false;
}
} // namespace

void SetAnimatorOverrideControllerOperations(const AnimatorOverrideControllerOperations* operations)
{
    s_Operations = operations;
}

const AnimatorOverrideControllerOperations* GetAnimatorOverrideControllerOperations()
{
    return s_Operations != nullptr ? s_Operations : &AnimatorOverrideControllerClassOperations();
}

RuntimeAnimatorController* ResolvePlainController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr)
        return nullptr;
    // Setting a controller refuses nesting, but stored data is read as it is: a chain may come
    // back to a controller it passed.
    dynamic_array<int32_t> passed(kMemTempAlloc);
    RuntimeAnimatorController* current = controller;
    int32_t overridden = 0;
    while (OverriddenBy(*current, overridden))
    {
        // Looked up before it is added: with A over B and B over A, the list is A, B when A comes
        // round again and ends the walk.
        if (std::find(passed.begin(), passed.end(), current->GetInstanceID()) != passed.end())
        {
            // Names the controller the caller passed in, which need not be the one where the loop
            // closes.
            const core::string message = FormatString(
                "AnimatorOverrideController '%s' is part of a loop of override controllers.", controller->GetName());
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, controller->GetInstanceID());
            return nullptr;
        }
        passed.push_back(current->GetInstanceID());
        current = ControllerOf(overridden);
        if (current == nullptr)
            return nullptr;
    }
    return current;
}
