#pragma once
// The 5 by 5 register of contact classes by [shape type of fixture A][shape type of fixture B],
// filled on first use. A mirror entry serves the pair with its fixtures exchanged.
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
struct b2PairContactRegisterEntry
{
    b2PairContact::CreateFunction create;
    b2PairContact::DestroyFunction destroy;
    bool primary;
};

const b2PairContactRegisterEntry& GetPairContactRegisterEntry(b2ShapeType typeA, b2ShapeType typeB);
} // namespace solver2d
