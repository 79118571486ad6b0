// The twelve contact classes and their register. Each class only chooses the manifold routine and
// the conversion of its shapes (chain children to edges or two-point polygons, capsules and
// rounded edges to two-point polygons), built on the stack.
#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContactRegister.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

namespace solver2d
{
namespace
{
// Expresses a thick segment as a two-point polygon, which lets edges, chain children and capsules
// share the polygon routines. The radius is assigned after SetSegment so that the caller's value
// is the one that remains.
b2PolygonShape SegmentPolygon(const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2PolygonShape polygon;
    polygon.SetSegment(a, b);
    polygon.m_radius = radius;
    return polygon;
}

// The cast is unchecked; it holds because the register picks the contact class by shape type.
b2PolygonShape CapsulePolygon(const b2Shape* shape)
{
    const auto* capsule = static_cast<const b2CapsuleShape*>(shape);
    return SegmentPolygon(capsule->m_center1, capsule->m_center2, capsule->m_radius);
}

// Child i spans points i and i + 1, so child 2 joins points 2 and 3. The child index must
// therefore stay below the last point's index.
b2PolygonShape ChainChildPolygon(const b2Shape* shape, int32_t child)
{
    const auto* chain = static_cast<const b2ChainShape*>(shape);
    return SegmentPolygon(chain->m_points[child], chain->m_points[child + 1], chain->m_radius);
}

// Supplies each contact class T with its own pair of static functions, whose addresses go into the
// register. Taking the derived class as a parameter lets both use sizeof(T), so the size allocated
// and the size freed agree.
template <typename T>
class PairContactClass : public b2PairContact
{
public:
    static b2PairContact* Create(b2Fixture* fixtureA, int32_t childA, b2Fixture* fixtureB, int32_t childB,
        SmallBlockPool* pool)
    {
        return new (pool->Allocate(sizeof(T))) T(fixtureA, childA, fixtureB, childB);
    }
    static void Destroy(b2PairContact* contact, SmallBlockPool* pool)
    {
        // Only a base pointer arrives, so the virtual destructor runs the right class's cleanup.
        // The contact must come from the Create of the same T, or the block would go back with the
        // wrong size.
        contact->~b2PairContact();
        pool->Free(contact, sizeof(T));
    }

protected:
    using b2PairContact::b2PairContact;
    // These return the base type, and each class casts down according to its own fixture order,
    // which Make has already arranged.
    const b2Shape* ShapeA() const { return m_FixtureA->m_Shape; }
    const b2Shape* ShapeB() const { return m_FixtureB->m_Shape; }
};

// Declares a final class that inherits the constructors and leaves just ComputeManifold to be
// defined below. Passing Name to the template gives each class separate Create and Destroy
// functions.
#define QUELT_PAIR_CONTACT_CLASS(Name)                                                                       \
    class Name final : public PairContactClass<Name>                                                         \
    {                                                                                                        \
    public:                                                                                                  \
        using PairContactClass<Name>::PairContactClass;                                                      \
        void ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB) override; \
    };

// The shape named first belongs to fixture A, matching the argument order in FillRegister.
QUELT_PAIR_CONTACT_CLASS(b2CircleCirclePair)
QUELT_PAIR_CONTACT_CLASS(b2EdgeCirclePair)
QUELT_PAIR_CONTACT_CLASS(b2PolygonCirclePair)
QUELT_PAIR_CONTACT_CLASS(b2ChainCirclePair)
QUELT_PAIR_CONTACT_CLASS(b2CapsuleCirclePair)
QUELT_PAIR_CONTACT_CLASS(b2EdgePolygonPair)
QUELT_PAIR_CONTACT_CLASS(b2PolygonPolygonPair)
QUELT_PAIR_CONTACT_CLASS(b2ChainPolygonPair)
QUELT_PAIR_CONTACT_CLASS(b2EdgeCapsulePair)
QUELT_PAIR_CONTACT_CLASS(b2PolygonCapsulePair)
QUELT_PAIR_CONTACT_CLASS(b2ChainCapsulePair)
QUELT_PAIR_CONTACT_CLASS(b2CapsuleCapsulePair)
#undef QUELT_PAIR_CONTACT_CLASS

void b2CircleCirclePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2CollideCirclePair(manifold, static_cast<const b2CircleShape*>(ShapeA()), poseA,
        static_cast<const b2CircleShape*>(ShapeB()), poseB);
}

void b2EdgeCirclePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2CollideEdgeCircle(manifold, static_cast<const b2EdgeShape*>(ShapeA()), poseA,
        static_cast<const b2CircleShape*>(ShapeB()), poseB);
}

void b2PolygonCirclePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2CollidePolygonCircle(manifold, static_cast<const b2PolygonShape*>(ShapeA()), poseA,
        static_cast<const b2CircleShape*>(ShapeB()), poseB);
}

void b2ChainCirclePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2EdgeShape edge;
    // Only the chain side uses its child index. The edge is a temporary rebuilt on every call, so
    // nothing has to be kept in step with the chain.
    static_cast<const b2ChainShape*>(ShapeA())->MakeChildEdge(&edge, m_ChildA);
    b2CollideEdgeCircle(manifold, &edge, poseA, static_cast<const b2CircleShape*>(ShapeB()), poseB);
}

void b2CapsuleCirclePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2PolygonShape capsule = CapsulePolygon(ShapeA());
    b2CollidePolygonCircle(manifold, &capsule, poseA, static_cast<const b2CircleShape*>(ShapeB()), poseB);
}

void b2EdgePolygonPair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    // No radius test here: an edge against a polygon goes to the edge routine whatever the radii,
    // unlike a chain child.
    b2CollideEdgePolygon(manifold, static_cast<const b2EdgeShape*>(ShapeA()), poseA,
        static_cast<const b2PolygonShape*>(ShapeB()), poseB);
}

void b2PolygonPolygonPair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    const auto* polygonA = static_cast<const b2PolygonShape*>(ShapeA());
    const auto* polygonB = static_cast<const b2PolygonShape*>(ShapeB());
    // Both radii must be within the offset for the plain routine, and equality counts as within.
    // If the offset were 0.01, radii 0.01 and 0.01 would go there, while 0.01 and 0.05 would take
    // the rounded one.
    if (b2DefaultContactOffset >= polygonA->m_radius && b2DefaultContactOffset >= polygonB->m_radius)
        b2CollidePolygonPair(manifold, polygonA, poseA, polygonB, poseB);
    else
        b2CollideRoundedPolygonPair(manifold, polygonA, poseA, polygonB, poseB);
}

void b2ChainPolygonPair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    const auto* chain = static_cast<const b2ChainShape*>(ShapeA());
    const auto* polygon = static_cast<const b2PolygonShape*>(ShapeB());
    // The same test decides how the chain child is represented: as an edge when both shapes are
    // thin, otherwise as a two-point polygon carrying the chain's radius.
    if (b2DefaultContactOffset >= chain->m_radius && b2DefaultContactOffset >= polygon->m_radius)
    {
        b2EdgeShape edge;
        chain->MakeChildEdge(&edge, m_ChildA);
        b2CollideEdgePolygon(manifold, &edge, poseA, polygon, poseB);
        return;
    }
    b2PolygonShape segment = ChainChildPolygon(chain, m_ChildA);
    b2CollideRoundedPolygonPair(manifold, &segment, poseA, polygon, poseB);
}

void b2EdgeCapsulePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    const auto* edge = static_cast<const b2EdgeShape*>(ShapeA());
    // Just the edge's two end points and radius reach the rounded routine.
    b2PolygonShape segment = SegmentPolygon(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
    b2PolygonShape capsule = CapsulePolygon(ShapeB());
    b2CollideRoundedPolygonPair(manifold, &segment, poseA, &capsule, poseB);
}

void b2PolygonCapsulePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2PolygonShape capsule = CapsulePolygon(ShapeB());
    b2CollideRoundedPolygonPair(manifold, static_cast<const b2PolygonShape*>(ShapeA()), poseA, &capsule, poseB);
}

void b2ChainCapsulePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    // Pairs with a capsule on side B use the rounded routine without comparing radii to the
    // offset.
    b2PolygonShape segment = ChainChildPolygon(ShapeA(), m_ChildA);
    b2PolygonShape capsule = CapsulePolygon(ShapeB());
    b2CollideRoundedPolygonPair(manifold, &segment, poseA, &capsule, poseB);
}

void b2CapsuleCapsulePair::ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB)
{
    b2PolygonShape capsuleA = CapsulePolygon(ShapeA());
    b2PolygonShape capsuleB = CapsulePolygon(ShapeB());
    b2CollideRoundedPolygonPair(manifold, &capsuleA, poseA, &capsuleB, poseB);
}

// Static storage starts zeroed, so a combination that is never registered keeps a null create, and
// Make answers null for it.
b2PairContactRegisterEntry gRegister[kShapeTypeCount][kShapeTypeCount];
bool gRegisterFilled = false;

// Enters the class under both orders of its types. The mirror is skipped for equal types, because
// it would overwrite the same cell with primary false and make Make swap the fixtures needlessly.
template <typename T>
void RegisterPairType(b2ShapeType typeA, b2ShapeType typeB)
{
    gRegister[typeA][typeB] = {&T::Create, &T::Destroy, true};
    if (typeA != typeB)
        gRegister[typeB][typeA] = {&T::Create, &T::Destroy, false};
}

// Three of the twelve calls are same-type and fill one cell, the other nine fill two, so 21 of 25
// cells are set. The four left empty are the combinations of edge and chain with each other and
// themselves.
void FillRegister()
{
    RegisterPairType<b2CircleCirclePair>(kShapeCircle, kShapeCircle);
    RegisterPairType<b2EdgeCirclePair>(kShapeEdge, kShapeCircle);
    RegisterPairType<b2PolygonCirclePair>(kShapePolygon, kShapeCircle);
    RegisterPairType<b2ChainCirclePair>(kShapeChain, kShapeCircle);
    RegisterPairType<b2CapsuleCirclePair>(kShapeCapsule, kShapeCircle);
    RegisterPairType<b2EdgePolygonPair>(kShapeEdge, kShapePolygon);
    RegisterPairType<b2PolygonPolygonPair>(kShapePolygon, kShapePolygon);
    RegisterPairType<b2ChainPolygonPair>(kShapeChain, kShapePolygon);
    RegisterPairType<b2EdgeCapsulePair>(kShapeEdge, kShapeCapsule);
    RegisterPairType<b2PolygonCapsulePair>(kShapePolygon, kShapeCapsule);
    RegisterPairType<b2ChainCapsulePair>(kShapeChain, kShapeCapsule);
    RegisterPairType<b2CapsuleCapsulePair>(kShapeCapsule, kShapeCapsule);
    // Set after the last entry, so the flag stands for a complete table. No lock is involved, so
    // the first lookup must not overlap one on another thread.
    gRegisterFilled = true;
}
} // namespace

const b2PairContactRegisterEntry& GetPairContactRegisterEntry(b2ShapeType typeA, b2ShapeType typeB)
{
    if (!gRegisterFilled)
        FillRegister();
    // The types index the table directly and must lie below kShapeTypeCount. The reference stays
    // valid for the whole run, since the table is static.
    return gRegister[typeA][typeB];
}
} // namespace solver2d
