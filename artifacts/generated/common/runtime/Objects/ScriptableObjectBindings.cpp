// The internal calls of coroutine release and script-created assets (ScriptableObject): creating
// one by class name or type, the warned-about creation with `new`, and SetDirty, for which a
// player keeps no state.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"

namespace
{
// Run by the managed finalizer, on the runtime's finalizer thread.
void Coroutine_ReleaseCoroutine(void* record)
{
    QueueCoroutineRelease(static_cast<Coroutine*>(record));
}

void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    WarnScriptableObjectNew(self);
}

void ScriptableObject_INTERNAL_CALL_SetDirty(ScriptingObjectPtr self)
{
    NativeOrRaise<Object>(self);
}

ScriptingObjectPtr ScriptableObject_CreateInstance(ScriptingStringPtr className)
{
    return CreateScriptableObjectInstance(ScriptingStringToUTF8(className));
}

ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}
} // namespace

#include "ScriptableObjectBindings.gen.h"
