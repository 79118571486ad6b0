#include "artifacts/generated/common/runtime/Objects/MessageBindings.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

void SendMessageOrRaise(GameObject* target, ScriptingStringPtr methodName, ScriptingObjectPtr value, GameObjectMessageSender send)
{
    // Raising skips this frame's destructors, so it comes before the name is converted.
    if (target == nullptr)
        RaiseNullReferenceException();
    const core::string name = ScriptingStringToUTF8(methodName);
    send(*target, name.c_str(), value);
}
