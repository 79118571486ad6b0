#pragma once
// Test support for GameObjects and behaviours: a component and a behaviour that record every call
// the GameObject makes on them into one shared journal, and a fixture that numbers the classes,
// makes the active lists and the update managers, fills the process-wide message handler table
// with the recording handlers, and destroys what a test made. The two classes stand in for
// catalogue classes nothing else builds (LODGroup and NavMeshObstacle).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/TestJournal.h"


/// Records ApplyLoadedState, Deactivate, OnGameObjectDestroying, mask changes and the messages
/// "OnLayersChanged" and "OnDidRemoveComponent"; answers a settable interest mask.
class RecordingComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(RecordingComponent, Component)
public:
    RecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void ApplyLoadedState(int32_t mode) override;
    uint32_t GetMessageInterestMask() const override { return m_InterestMask; }
    void OnSupportedMessagesChanged(uint32_t mask) override;
    void OnGameObjectDestroying() override;
    void Deactivate(int32_t deactivationMode) override;

    uint32_t m_InterestMask = 0;
    /// Runs inside Deactivate and inside ApplyLoadedState, after the call is recorded.
    std::function<void(RecordingComponent&)> m_OnDeactivate;
    std::function<void(RecordingComponent&, int32_t)> m_OnApply;
};

/// A behaviour that joins the frame-update list under m_Key and records its updates.
class RecordingBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(RecordingBehaviour, Behaviour)
public:
    RecordingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this)
    {
    }

    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t m_Key = 0;
    BehaviourListNode m_UpdateNode;
    /// Runs inside Update, after the call is recorded.
    std::function<void(RecordingBehaviour&)> m_OnUpdate;
};

class Transform;

class GameObjectTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A registered GameObject with the name, inactive, destroyed when the test ends.
    GameObject* MakeGameObject(const char* name);
    /// A registered object of Class, destroyed when the test ends.
    template <class Class>
    Class* Make()
    {
        Class* object = static_cast<Class*>(MakeObject(Class::GetClassTypeRecord()));
        return object;
    }
    /// A component of Class appended to `gameObject`.
    template <class Class>
    Class* AddComponent(GameObject& gameObject)
    {
        Class* component = Make<Class>();
        gameObject.AppendComponent(*component);
        return component;
    }
    Object* MakeObject(const TypeRecord* type);
    /// A GameObject with a Transform (identity pose) under `parent`'s Transform (none: a root).
    GameObject* MakeNode(const char* name, GameObject* parent = nullptr);
    /// Destroys one object made by the test now.
    void DestroyNow(Object* object);

    std::vector<Object*> m_Objects;
};
