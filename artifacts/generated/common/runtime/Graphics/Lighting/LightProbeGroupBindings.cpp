// The internal calls of the managed LightProbeGroup class. This player keeps no probe-group
// positions: what a script sets is dropped, and the positions read as a new empty array, whatever
// the receiver.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
void LightProbeGroup_set_probePositions(ScriptingObjectPtr, ScriptingArrayPtr) {}

ScriptingArrayPtr LightProbeGroup_get_probePositions(ScriptingObjectPtr)
{
    return NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVector3), sizeof(Vector3f), 0);
}
} // namespace

#include "LightProbeGroupBindings.gen.h"
