/*
 * Builds the display text and the hierarchy path of an object from its type record, its name and
 * the Transform parents above it. The path message is made from the path, and the path starts at
 * the GameObject that the object is or belongs to. Null objects are handled before the type record
 * is read.
 */
#include "Runtime/Objects/GameObject/ObjectText.h"

#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{

// The GameObject whose path an object has: itself, or a component's owner; null otherwise.
const GameObject* GameObjectForHierarchyPath(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    const TypeRecord& type = *object->GetTypeRecord();
    if (type.IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        return static_cast<const GameObject*>(object);
    if (type.IsDerivedFrom(*Component::GetClassTypeRecord()))
        return static_cast<const Component*>(object)->GetGameObjectPtr();
    return nullptr;
}
}

core::string ObjectToString(const Object* object)
{
    if (object == nullptr)
        return core::string("null", kMemString);
    const TypeRecord* type = object->GetTypeRecord();
    if (type == &GetScriptComponentTypeRecord())
    {
        core::string className(kMemTempAlloc);
        const ScriptComponentServices& services = GetScriptComponentServices();
        // Without this service the class name stays empty, and an object named "Crate" reads
        // "Crate ()".
        if (services.getBehaviourFullClassName != nullptr)
            services.getBehaviourFullClassName(*static_cast<const Component*>(object), className);
        return FormatString("%s (%s)", object->GetName(), className.c_str());
    }
    return FormatString("%s (QueltEngine.%s)", object->GetName(), type->className);
}

// Walks from the GameObject up to the root and puts each name in front: "Crate", then
// "Props/Crate", then "Level/Props/Crate".
core::string GetHierarchyPath(const Object* object)
{
    core::string path(kMemTempAlloc);
    const GameObject* gameObject = GameObjectForHierarchyPath(object);
    if (gameObject == nullptr)
        return path;
    // Not Transform::GetHierarchyPath: here a name joins with "/" only in front of a path that is
    // not empty, so an unnamed GameObject at the bottom adds nothing ("Level", not "Level/").
    for (const Transform* transform = gameObject->GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* node = transform->GetGameObjectPtr();
        // A Transform without a GameObject counts as unnamed. Above a non-empty path an empty name
        // still brings its "/", so an unnamed node between "Level" and "Crate" gives
        // "Level//Crate".
        core::string longer(node != nullptr ? node->GetName() : "", kMemTempAlloc);
        if (!path.empty())
        {
            longer += "/";
            longer += path;
        }
        path = longer;
    }
    return path;
}

core::string GetHierarchyPathMessage(const Object* object)
{
    const core::string path = GetHierarchyPath(object);
    // A lone unnamed GameObject also has an empty path and so gets no message.
    if (path.empty())
        return core::string(kMemTempAlloc);
    core::string message("Scene hierarchy path \"", kMemTempAlloc);
    message += path;
    message += "\"";
    return message;
}
