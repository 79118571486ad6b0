#pragma once
// The base of the 2D behaviours that act once per fixed step (class 246, abstract): while enabled
// on an active GameObject it sits in the fixed-step behaviour list under the native key -1, so it
// runs before the scripts' FixedUpdate and before the 2D world steps. Main thread.
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsUpdateBehaviour2D, Behaviour)

public:
    static constexpr int32_t kExecutionOrder = -1;

    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }

private:
    BehaviourListNode m_FixedUpdateNode;
};
