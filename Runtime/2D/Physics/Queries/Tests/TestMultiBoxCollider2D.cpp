/*
 * Builds one polygon shape for each box in a list, so that a query can meet a single collider
 * through several shapes. SetBoxes stores the list and starts a rebuild, and CreateShapes reads
 * the stored list and places the boxes with the given matrix.
 */
#include "Runtime/2D/Physics/Queries/Tests/TestMultiBoxCollider2D.h"

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestMultiBoxCollider2D, 1740213911, false)

TestMultiBoxCollider2D::TestMultiBoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode)
{
}

void TestMultiBoxCollider2D::SetBoxes(const std::vector<Box>& boxes)
{
    m_Boxes = boxes;
    // An inactive collider just keeps the new list.
    if (IsActiveAndEnabledInHierarchy())
        RecreateShapes(nullptr);
}

bool TestMultiBoxCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& m)
{
    solver2d::SmallBlockPool* pool = GetShapePool();
    if (pool == nullptr || m_Boxes.empty())
        return false;
    for (const Box& box : m_Boxes)
    {
        solver2d::b2Vec2 corners[4];
        // Corners run counter-clockwise from the lower left. They are moved through the matrix one
        // by one, so a rotated or scaled collider gets matching shapes.
        const Vector2f offsets[4] = {{-box.half.x, -box.half.y}, {box.half.x, -box.half.y}, {box.half.x, box.half.y},
            {-box.half.x, box.half.y}};
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector2f p = box.centre + offsets[i];
            corners[i] = {m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)};
        }
        auto* shape = new (pool->Allocate(int32_t(sizeof(solver2d::b2PolygonShape)))) solver2d::b2PolygonShape();
        shape->Set(corners, 4);
        shapes.push_back(shape);
    }
    return true;
}
