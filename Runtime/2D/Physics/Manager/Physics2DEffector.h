#pragma once
// What the 2D physics manager's step asks of an effector: after the pose write-back it walks its
// effectors in the order they were added and lets each one that holds contact records act on
// them for the step. The effector component (Effectors/Effector2D) derives from this and fills
// both operations. Main thread.
#include <cstdint>

#include "Runtime/2D/Physics/Manager/Physics2DList.h"

class Physics2DEffector
{
public:
    Physics2DEffector() : m_EffectorLink(this) {}
    Physics2DEffector(const Physics2DEffector&) = delete;
    Physics2DEffector& operator=(const Physics2DEffector&) = delete;

    /// The contacts the effector keeps; the step skips an effector with none.
    virtual int32_t GetContactRecordCount() const = 0;
    /// Acts on the kept contacts for a step of `step` seconds; may leave the manager's list.
    virtual void ApplyEffector(float step) = 0;

    Physics2DListNode<Physics2DEffector>& GetEffectorLink() { return m_EffectorLink; }

protected:
    ~Physics2DEffector() = default;

private:
    Physics2DListNode<Physics2DEffector> m_EffectorLink;
};
