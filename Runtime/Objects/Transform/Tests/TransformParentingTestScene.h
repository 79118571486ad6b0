#pragma once
// Test helper: active GameObjects with a Transform each, made through the class factories of the
// process-wide registry, and destroyed again (whole subtrees, deepest first, the way destruction
// takes a subtree out of its parent first). Whatever a test leaves alive is destroyed with the
// scene. Main thread.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

class TransformParentingTestScene
{
public:
    TransformParentingTestScene()
    {
        EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        if (Transform::hasChangedSystem == -1)
            Transform::InitializeClass();
    }
    ~TransformParentingTestScene()
    {
        while (!m_Alive.empty())
            DestroyGameObject(*m_Alive.back());
    }
    TransformParentingTestScene(const TransformParentingTestScene&) = delete;
    TransformParentingTestScene& operator=(const TransformParentingTestScene&) = delete;

    /// A new active root GameObject named `name` with its Transform at the identity pose, in
    /// its own block.
    Transform& CreateGameObject(const std::string& name, Transform* parent = nullptr)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        gameObject->SetName(name.c_str());
        transform->Reset();
        gameObject->AppendComponent(*transform);
        EnsureTransformHierarchy(*transform);
        gameObject->Activate();
        m_Alive.push_back(transform);
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        return *transform;
    }

    /// Destroys the GameObject of `transform`, with every component, and its whole subtree.
    void DestroyGameObject(Transform& transform)
    {
        std::vector<Transform*> subtree;
        std::vector<Transform*> pending{&transform};
        while (!pending.empty())
        {
            Transform* next = pending.back();
            pending.pop_back();
            subtree.push_back(next);
            for (Transform* child : next->GetChildren())
                pending.push_back(child);
        }
        GameObject* top = transform.GetGameObjectPtr();
        top->Deactivate(2);
        for (Transform* member : subtree)
            member->GetGameObjectPtr()->SetBeingDestroyed();
        transform.RemoveFromParent(1);
        // Deepest first, so that the root of a block, which frees it, goes last.
        for (size_t i = subtree.size(); i-- > 0;)
        {
            GameObject* gameObject = subtree[i]->GetGameObjectPtr();
            m_Alive.erase(std::remove(m_Alive.begin(), m_Alive.end(), subtree[i]), m_Alive.end());
            // The Transform stands first; the components added after it go before it.
            for (int32_t component = gameObject->GetComponentCount(); component-- > 0;)
                DestroyObjectInstance(gameObject->GetComponentPtrAtIndex(component));
            DestroyObjectInstance(gameObject);
        }
    }

private:
    /// Every Transform made here that is still alive, roots or not.
    std::vector<Transform*> m_Alive;
};
