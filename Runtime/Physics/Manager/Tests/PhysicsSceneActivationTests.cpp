// A scene being activated: its actors are held out of the kit's world while its objects come up
// (every body before any collider, as the load's buckets run them) and enter it together afterwards,
// in the order their GameObjects came into being.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
class PhysicsSceneActivationTest : public PhysicsModuleTest
{
protected:
    KitActor* ActorOf(GameObject& gameObject) const
    {
        if (Rigidbody* body = Get<Rigidbody>(gameObject))
            return body->GetActor();
        BoxCollider* box = Get<BoxCollider>(gameObject);
        return box != nullptr && box->GetShape() != nullptr ? box->GetShape()->GetActor() : nullptr;
    }
};

TEST_F(PhysicsSceneActivationTest, AnActivatingScenesActorsEnterTheWorldTogetherInTheOrderOfTheirGameObjects)
{
    KitScene& scene = *GetPhysicsScene();
    ApplyLoadedStateQueue objects(kMemTempAlloc);
    GetCallbackRegistry().sceneActivation.Invoke(1, objects, 0);
    EXPECT_TRUE(scene.IsHoldingInsertions());
    // The floor's GameObject is made first, its collider wakes after the box's body and collider.
    GameObject& floor = MakeGameObject("Floor", {}, Vector3f(0.0f, -0.5f, 0.0f));
    GameObject& box = MakeGameObject("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0.0f, 0.5f, 0.0f));
    floor.AddComponentByName("BoxCollider", nullptr);
    KitActor* floorActor = ActorOf(floor);
    KitActor* boxActor = ActorOf(box);
    ASSERT_NE(floorActor, nullptr);
    ASSERT_NE(boxActor, nullptr);
    EXPECT_EQ(boxActor->GetScene(), &scene);
    EXPECT_FALSE(boxActor->IsInWorld());
    EXPECT_FALSE(floorActor->IsInWorld());

    GetCallbackRegistry().sceneActivated.Invoke(1, objects, 0);
    EXPECT_FALSE(scene.IsHoldingInsertions());
    EXPECT_TRUE(boxActor->IsInWorld());
    EXPECT_TRUE(floorActor->IsInWorld());
    const btCollisionObjectArray& world = scene.GetWorld()->world->getCollisionObjectArray();
    ASSERT_EQ(world.size(), 2);
    EXPECT_EQ(world[0], floorActor->GetBulletObject());
    EXPECT_EQ(world[1], boxActor->GetBulletObject());

    // Outside an activation actors enter at once.
    GameObject& late = MakeGameObject("Late", {"Rigidbody", "BoxCollider"}, Vector3f(3.0f, 0.5f, 0.0f));
    EXPECT_TRUE(ActorOf(late)->IsInWorld());
}
} // namespace
