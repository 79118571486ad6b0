/*
 * Creates and destroys joints through a table indexed by kind, so this code needs no concrete
 * joint class. A kind's slot must stay filled until its last joint is destroyed, since it supplies
 * the block size to free.
 */
#include "Runtime/2D/Solver/Dynamics/Joint.h"

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"

namespace solver2d
{
namespace
{
constexpr int32_t kJointKindCount = 12;
const b2JointClassSlot* gJointClassSlots[kJointKindCount] = {};

const b2JointClassSlot* SlotOf(int32_t kind)
{
    // Kind 0 and kinds from 12 up give null, just like an empty slot.
    return kind > 0 && kind < kJointKindCount ? gJointClassSlots[kind] : nullptr;
}
} // namespace

void SetJointClassSlot(int32_t kind, const b2JointClassSlot* slot)
{
    if (kind > 0 && kind < kJointKindCount)
        gJointClassSlots[kind] = slot;
}

b2Joint* b2Joint::CreateFromDef(const b2JointDefBase* def, SmallBlockPool* pool)
{
    const b2JointClassSlot* slot = def != nullptr ? SlotOf(def->type) : nullptr;
    if (slot == nullptr || def->bodyA == nullptr || def->bodyB == nullptr)
        return nullptr;
    return slot->construct(pool->Allocate(slot->size), def);
}

void b2Joint::DestroyWithPool(b2Joint* joint, SmallBlockPool* pool)
{
    if (joint == nullptr)
        return;
    // Looked up first, because m_Kind cannot be read after the destructor.
    const b2JointClassSlot* slot = SlotOf(joint->m_Kind);
    joint->~b2Joint();
    if (slot != nullptr)
        pool->Free(joint, slot->size);
}
} // namespace solver2d
