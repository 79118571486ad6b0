// The calls of quitting, script objects and coroutine release, which
// stand outside the core table until their own families are built.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
void Application_Quit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->quitRequested = input->quitRequestedSecondary = true;
}

void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    WarnScriptableObjectNew(self);
}

ScriptingObjectPtr ScriptableObject_CreateInstanceFromName(ScriptingStringPtr className)
{
    return CreateScriptableObjectInstance(ScriptingStringToUTF8(className));
}

ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}

// Run by the managed finalizer, on the runtime's finalizer thread.
void Coroutine_ReleaseCoroutine(void* record)
{
    QueueCoroutineRelease(static_cast<Coroutine*>(record));
}
} // namespace

#include "InterimBindings.gen.h"
