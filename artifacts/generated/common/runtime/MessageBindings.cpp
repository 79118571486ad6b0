/*
 * Converts the method name and sends the message to the target, or raises a null reference
 * exception when there is none.
 */
#include "artifacts/generated/common/runtime/MessageBindings.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

void SendMessageOrRaise(GameObject* target, ScriptingStringPtr methodName, ScriptingObjectPtr value, GameObjectMessageSender send)
{
    {
        const core::string name = ScriptingStringToUTF8(methodName);
        if (target != nullptr)
            send(*target, name.c_str(), value);
    }
    // Raised outside the block so that the converted name is already released.
    if (target == nullptr)
        RaiseNullReferenceException();
}
