// Creating GameObjects with their components by class name, and resetting objects that engine
// code constructs itself.
#include <initializer_list>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The GameObject is complete (name, loaded state, activation) before its first component is
// added, so every component is attached to a finished GameObject.
GameObject& MakeGameObjectForCreation(const char* name, bool setHideFlags, uint32_t hideFlags, bool activate,
    std::initializer_list<const char*> componentNames)
{
    void* block = AllocateMemory(sizeof(GameObject), 16, kMemBaseObject);
    GameObject* gameObject = new (block) GameObject(kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(gameObject);
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->ApplyLoadedState(4);
    if (activate)
        gameObject->Activate();
    gameObject->AddComponentsByNames(componentNames);
    return *gameObject;
}
}

void GameObject::AddComponentsByNames(std::initializer_list<const char*> names)
{
    core::string error(kMemTempAlloc);
    for (const char* name : names)
    {
        if (name == nullptr)
            return;
        if (AddComponentByName(name, &error) == nullptr)
            ReportFixedPlace(error.c_str(), kLogModeError);
    }
}

GameObject& CreateGameObject(const char* name, std::initializer_list<const char*> componentNames)
{
    return MakeGameObjectForCreation(name, false, 0, true, componentNames);
}

GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
    std::initializer_list<const char*> componentNames)
{
    return MakeGameObjectForCreation(name, true, hideFlags, activate, componentNames);
}

void ResetAndApplyObject(Object& object)
{
    object.Reset();
    object.PostReset();
    object.ApplyLoadedState(0);
}
