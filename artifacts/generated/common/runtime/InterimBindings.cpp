// The calls of the log, the frame clock, quitting, script objects and coroutine release, which
// stand outside the core table until their own families are built.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The level numbers of the managed Debug.Internal_Log.
constexpr int32_t kInterimLogError = 0;
constexpr int32_t kInterimLogWarning = 2;

void Debug_Internal_Log(int32_t level, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    const core::string text = ScriptingStringToUTF8(message);
    const uint32_t mode = level == kInterimLogError ? kLogModeError : level == kInterimLogWarning ? kLogModeWarning : kLogModeLog;
    ReportFixedPlace(text.c_str(), mode, "", 0, GetInstanceIDOfWrapper(context));
}

float Time_GetTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

int32_t Time_GetFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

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
