/*
 * Stores the component found for a managed type in the pointer-sized slot just before the address
 * passed in, or raises when the game object is null.
 */
#include "artifacts/generated/common/runtime/Objects/ComponentFastPath.h"

#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/ManagedExceptions.h"

void WriteFirstComponentOrRaise(GameObject* gameObject, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(static_cast<char*>(oneFurtherThanResultValue) - sizeof(void*));
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        // The slot is cleared before this raise, so it holds no stale pointer.
        RaiseNullReferenceException();
    }
    *slot = GetComponentByManagedTypeFast(*gameObject, type);
}
