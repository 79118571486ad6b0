// The internal calls of HumanPoseHandler. The wrapper owns its native handler; the muscle arrays
// are read and written only up to their managed length.
#include "Runtime/Animation/Scripting/HumanPoseHandlerBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/HumanPoseHandler.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
HumanPoseHandler* HandlerOf(ScriptingObjectPtr self)
{
    return static_cast<HumanPoseHandler*>(GetWrapperNativePointer(self));
}

// A second construction on one wrapper frees the handler it already owns first.
void HumanPoseHandler_Internal_HumanPoseHandler(ScriptingObjectPtr self, ScriptingObjectPtr avatar, ScriptingObjectPtr root)
{
    HumanPoseHandler::Destroy(HandlerOf(self));
    HumanPoseHandler* handler = HumanPoseHandler::Create(NativeOrNull<Avatar>(avatar), NativeOrNull<Transform>(root));
    ConnectWrapperToNative(self, static_cast<void*>(handler));
}

void HumanPoseHandler_Dispose(ScriptingObjectPtr self)
{
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return;
    HumanPoseHandler::Destroy(handler);
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

int32_t MuscleCountOf(ScriptingArrayPtr muscles)
{
    return muscles != nullptr ? GetScriptingArrayLength(muscles) : 0;
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(ScriptingObjectPtr self, Vector3f* bodyPosition, Quaternionf* bodyRotation,
    ScriptingArrayPtr muscles)
{
    const HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return false;
    const int32_t count = MuscleCountOf(muscles);
    float* values = count > 0 ? static_cast<float*>(GetScriptingArrayElementPtr(muscles, 0, sizeof(float))) : nullptr;
    handler->GetHumanPose(*bodyPosition, *bodyRotation, values, count);
    return true;
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(ScriptingObjectPtr self, const Vector3f* bodyPosition,
    const Quaternionf* bodyRotation, ScriptingArrayPtr muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return false;
    const int32_t count = MuscleCountOf(muscles);
    const float* values = count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(muscles, 0, sizeof(float))) : nullptr;
    handler->SetHumanPose(*bodyPosition, *bodyRotation, values, count);
    return true;
}
} // namespace

#include "HumanPoseHandlerBindings.gen.h"
