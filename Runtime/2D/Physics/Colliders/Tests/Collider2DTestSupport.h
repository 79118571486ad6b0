#pragma once
// The collider classes' message handlers, for a 2D physics test scope's table, and components
// the test destroys itself (the scope destroys only what it made).
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

class MessageHandlerTable;

inline void RegisterCollider2DTestHandlers(MessageHandlerTable&)
{
    Collider2D::InitializeClass();
    BoxCollider2D::InitializeClass();
}

/// A reset, enabled component of `Class` appended to the active GameObject, owned by the caller
/// (DestroyObject takes it down).
template<class Class>
Class* AddComponentToDestroy(GameObject& gameObject)
{
    auto* component = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
    component->Reset();
    component->PostReset();
    if (component->HasEnabledFlag())
        component->SetEnabled(true);
    gameObject.AppendComponent(*component);
    return component;
}
