#pragma once
// One touching pair of solver fixture children as an effector sees it: one side is a fixture of a
// collider the effector serves, the other the party it acts on. The solver's normal runs from the
// contact's first fixture to its second; a kind that reads it negates it when the effector's side
// is the second, so that for the kind it always runs from the effector's shape to the other.
#include <cstdint>

class Collider2D;
namespace solver2d
{
class b2Body;
class b2Fixture;
class b2PairContact;
} // namespace solver2d

struct EffectorContact
{
    /// The body of the effector's collider (the ground body for one without a Rigidbody2D).
    solver2d::b2Body* effectorBody;
    Collider2D* effectorCollider;
    solver2d::b2Fixture* effectorFixture;
    int32_t effectorChild;
    solver2d::b2Body* otherBody;
    Collider2D* otherCollider;
    solver2d::b2Fixture* otherFixture;
    int32_t otherChild;
    solver2d::b2PairContact* contact;
    /// The effector's fixture is the contact's first.
    bool effectorIsA;
};
