// The internal calls of HumanPoseHandler. The wrapper owns its native handler, which is made only
// for a human avatar and a root; a muscle array shorter than a pose raises an ArgumentException.
#include "Runtime/Animation/Scripting/HumanPoseHandlerBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/HumanPoseHandler.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Null before a handler is made and after Dispose. Nothing raises here, so each caller decides
// what a missing handler means.
HumanPoseHandler* HandlerOf(ScriptingObjectPtr self)
{
    return static_cast<HumanPoseHandler*>(GetWrapperNativePointer(self));
}

// A second construction on one wrapper frees the handler it already owns first.
void HumanPoseHandler_Internal_HumanPoseHandler(ScriptingObjectPtr self, ScriptingObjectPtr avatar, ScriptingObjectPtr root)
{
    HumanPoseHandler::Destroy(HandlerOf(self));
    // Cleared before the new handler is made, so the wrapper does not point at the freed one if
    // creation raises.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    // A missing avatar or root is passed on as null and does not raise. When no handler results,
    // null is stored below and the pose calls answer false.
    HumanPoseHandler* handler = HumanPoseHandler::Create(NativeOrNull<Avatar>(avatar), NativeOrNull<Transform>(root));
    ConnectWrapperToNative(self, static_cast<void*>(handler));
}

void HumanPoseHandler_Dispose(ScriptingObjectPtr self)
{
    HumanPoseHandler* handler = HandlerOf(self);
    // A second Dispose, or one on a wrapper without a handler, ends here.
    if (handler == nullptr)
        return;
    HumanPoseHandler::Destroy(handler);
    // Left in place, the pointer would have the next Dispose or construction free the same handler
    // again.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

// A null array counts as 0 values and so raises the same exception as a short one. A longer array
// is accepted, and its full length is returned.
int32_t MuscleCountOf(ScriptingArrayPtr muscles)
{
    const int32_t count = muscles != nullptr ? GetScriptingArrayLength(muscles) : 0;
    if (count < HumanPoseHandler::kMuscleCount)
        RaiseArgumentException("The muscle array holds %d values: a human pose needs %d", count, HumanPoseHandler::kMuscleCount);
    return count;
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(ScriptingObjectPtr self, Vector3f* bodyPosition, Quaternionf* bodyRotation,
    ScriptingArrayPtr muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    // Tested before the array: without a handler even a null or short array gives false, not an
    // exception.
    if (handler == nullptr)
        return false;
    const int32_t count = MuscleCountOf(muscles);
    // The length check above guarantees an element 0. The muscles are written straight into the
    // script's own array.
    float* values = static_cast<float*>(GetScriptingArrayElementPtr(muscles, 0, sizeof(float)));
    return handler->GetHumanPose(*bodyPosition, *bodyRotation, values, count);
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(ScriptingObjectPtr self, const Vector3f* bodyPosition,
    const Quaternionf* bodyRotation, ScriptingArrayPtr muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return false;
    // The check comes before the element pointer is taken, so a short array raises before any part
    // of the pose is applied.
    const int32_t count = MuscleCountOf(muscles);
    const float* values = static_cast<const float*>(GetScriptingArrayElementPtr(muscles, 0, sizeof(float)));
    return handler->SetHumanPose(*bodyPosition, *bodyRotation, values, count);
}
} // namespace

#include "HumanPoseHandlerBindings.gen.h"
