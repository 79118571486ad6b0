// The internal calls of services a player keeps empty: the editor's driven properties (a player
// drives none), the crash-report store (a player keeps no reports) and the crash-report folder of
// another operating system. They are bound so that scripts calling them run, with these answers.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
void DrivenPropertyManager_RegisterPropertyInternal(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr) {}
void DrivenPropertyManager_UnregisterPropertyInternal(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr) {}
void DrivenPropertyManager_UnregisterPropertiesInternal(ScriptingObjectPtr) {}

ScriptingArrayPtr CrashReport_GetReports()
{
    return NewScriptingStringArray(dynamic_array<core::string>(kMemDynamicArray));
}

ScriptingStringPtr CrashReport_GetReportData(ScriptingStringPtr, double* secondsSinceUnixEpoch)
{
    *secondsSinceUnixEpoch = 0.0;
    return nullptr;
}

void CrashReport_RemoveReport(ScriptingStringPtr) {}

ScriptingStringPtr CrashReporting_get_crashReportFolder()
{
    return ScriptingStringFromUTF8("");
}
} // namespace

#include "EmptyServiceBindings.gen.h"
