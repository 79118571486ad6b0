/*
 * Returns shapes to the block pool they were allocated from. The pool needs the block size back,
 * so the type tag is mapped to the size of the concrete class, the same size Duplicate asks for.
 */
#include "Runtime/2D/Solver/Shapes/Shape.h"

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

namespace solver2d
{
int32_t ShapeObjectSize(b2ShapeType type)
{
    switch (type)
    {
    case kShapeCircle: return static_cast<int32_t>(sizeof(b2CircleShape));
    case kShapeEdge: return static_cast<int32_t>(sizeof(b2EdgeShape));
    case kShapePolygon: return static_cast<int32_t>(sizeof(b2PolygonShape));
    case kShapeChain: return static_cast<int32_t>(sizeof(b2ChainShape));
    case kShapeCapsule: return static_cast<int32_t>(sizeof(b2CapsuleShape));
    // A new shape type needs its own case, or DestroyShape would pass size 0 to the pool.
    default: return 0;
    }
}

void DestroyShape(b2Shape* shape, SmallBlockPool* pool)
{
    if (shape == nullptr)
        return;
    // The type must be read before the destructor ends the object's life.
    int32_t size = ShapeObjectSize(shape->m_type);
    shape->~b2Shape();
    pool->Free(shape, size);
}
} // namespace solver2d
