// The internal calls of ClusterInput: each finds the input by name in the cluster input manager
// and reads or writes one value. Without the manager or the cluster service every call answers
// the neutral value and says nothing; setters write custom inputs only.
#include "Runtime/Networking/Cluster/Bindings/ClusterInputBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Networking/Cluster/ClusterNetworkService.h"

namespace
{
// Asks for the service before the manager, so no call reaches an input manager while the service
// is absent. The pointer is fetched anew for each call and never kept.
ClusterInputManager* ActiveManager()
{
    return GetClusterNetworkService() != nullptr ? GetClusterInputManager() : nullptr;
}

// Null when no input bears the name, which every caller tests before use.
ClusterInput* FindNamed(ClusterInputManager& manager, ScriptingStringPtr name)
{
    return manager.FindInput(ScriptingStringToUTF8(name));
}

// The one gate for the setters. Null stands for three cases alike: no manager, no such name, or an
// input of another type. The getters do not pass here and read inputs of any type.
ClusterInput* FindCustom(ScriptingStringPtr name)
{
    ClusterInputManager* manager = ActiveManager();
    ClusterInput* input = manager != nullptr ? FindNamed(*manager, name) : nullptr;
    return input != nullptr && input->m_Type == kClusterInputCustom ? input : nullptr;
}

float ClusterInput_GetAxis(ScriptingStringPtr name)
{
    ClusterInputManager* manager = ActiveManager();
    ClusterInput* input = manager != nullptr ? FindNamed(*manager, name) : nullptr;
    // A script cannot tell an unknown name from an axis at rest, as both read 0.
    return input != nullptr ? input->axisValue : 0.0f;
}

bool ClusterInput_GetButton(ScriptingStringPtr name)
{
    ClusterInputManager* manager = ActiveManager();
    ClusterInput* input = manager != nullptr ? FindNamed(*manager, name) : nullptr;
    return input != nullptr && input->buttonState;
}

// The result goes out through the pointer. It is written even when no input is found, so the
// caller never keeps what the vector held before.
void ClusterInput_INTERNAL_CALL_GetTrackerPosition(ScriptingStringPtr name, Vector3f* value)
{
    ClusterInputManager* manager = ActiveManager();
    ClusterInput* input = manager != nullptr ? FindNamed(*manager, name) : nullptr;
    if (value != nullptr)
        *value = input != nullptr ? input->position : Vector3f(0.0f, 0.0f, 0.0f);
}

void ClusterInput_INTERNAL_CALL_GetTrackerRotation(ScriptingStringPtr name, Quaternionf* value)
{
    ClusterInputManager* manager = ActiveManager();
    ClusterInput* input = manager != nullptr ? FindNamed(*manager, name) : nullptr;
    // Without an input the caller receives a default-constructed quaternion.
    if (value != nullptr)
        *value = input != nullptr ? input->rotation : Quaternionf();
}

void ClusterInput_SetAxis(ScriptingStringPtr name, float value)
{
    // A name that FindCustom turns down leaves everything as it was, and the script is not told.
    if (ClusterInput* input = FindCustom(name))
        input->axisValue = value;
}

// The managed bool arrives as its byte: any non-zero byte is pressed.
void ClusterInput_SetButton(ScriptingStringPtr name, uint8_t value)
{
    if (ClusterInput* input = FindCustom(name))
        input->buttonState = value != 0;
}

void ClusterInput_INTERNAL_CALL_SetTrackerPosition(ScriptingStringPtr name, const Vector3f* value)
{
    // A null value is caught before the lookup, so the stored position stays and nothing is
    // dereferenced.
    ClusterInput* input = value != nullptr ? FindCustom(name) : nullptr;
    if (input != nullptr)
        input->position = *value;
}

void ClusterInput_INTERNAL_CALL_SetTrackerRotation(ScriptingStringPtr name, const Quaternionf* value)
{
    // Same order as for the position: the pointer is tested first, then the name and type.
    ClusterInput* input = value != nullptr ? FindCustom(name) : nullptr;
    if (input != nullptr)
        input->rotation = *value;
}

// False covers both a missing manager and a refusal by the manager. Index and kind are passed on
// unchecked, so judging them is left to AddInput.
bool ClusterInput_AddInput(ScriptingStringPtr name, ScriptingStringPtr deviceName, ScriptingStringPtr serverUrl, int32_t index, int32_t kind)
{
    ClusterInputManager* manager = ActiveManager();
    // The strings are converted only once a manager is known to exist, because && stops at the
    // first false.
    return manager != nullptr &&
           manager->AddInput(ScriptingStringToUTF8(name), ScriptingStringToUTF8(deviceName), ScriptingStringToUTF8(serverUrl), index, kind);
}

// Takes its arguments in the same order as AddInput. Unlike the setters it does not ask for a
// custom input here.
bool ClusterInput_EditInput(ScriptingStringPtr name, ScriptingStringPtr deviceName, ScriptingStringPtr serverUrl, int32_t index, int32_t kind)
{
    ClusterInputManager* manager = ActiveManager();
    return manager != nullptr &&
           manager->EditInput(ScriptingStringToUTF8(name), ScriptingStringToUTF8(deviceName), ScriptingStringToUTF8(serverUrl), index, kind);
}

// Hands the name itself to the manager instead of looking the input up first, so an unknown name
// is the manager's to answer.
bool ClusterInput_CheckConnectionToServer(ScriptingStringPtr name)
{
    ClusterInputManager* manager = ActiveManager();
    return manager != nullptr && manager->CheckConnectionToServer(ScriptingStringToUTF8(name));
}
} // namespace

#include "ClusterInputBindings.gen.h"
