#include "Runtime/2D/Solver/Dynamics/Joint.h"

namespace solver2d
{
// No joint class exists yet: every kind is refused, so worlds hold no joints.
b2Joint* b2Joint::CreateFromDef(const b2JointDefBase*, SmallBlockPool*)
{
    return nullptr;
}

void b2Joint::DestroyWithPool(b2Joint* joint, SmallBlockPool*)
{
    if (joint != nullptr)
        joint->~b2Joint();
}
} // namespace solver2d
