// The terrain collider on the terrain stand-in: where its height field sits and how it is scaled
// (seen by rays against the test's own heights), the terrain data switch, the trigger refusal,
// "OnTerrainChanged", the heightmap's collider list and its edits, the stored form, the tree grid
// size and the module's service.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitHeightField.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/RaycastHit.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"
#include "Runtime/Physics/Terrain/TerrainPhysicsModule.h"
#include "Runtime/Physics/Terrain/Tests/TerrainStandIn.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
class TerrainColliderTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        // Read before anything is created. If the fixture starts the service it also frees it, and
        // if the service was already running it is in both counts, so the two readings must match
        // either way.
        m_TerrainPhysicsBytes = GetMemoryLabelLiveBytes(kMemTerrainPhysics);
        PhysicsModuleTest::SetUp();
        // A test of the engine's start-up may have left the module's service running.
        m_OwnService = !GetTerrainPhysicsModuleInterface().IsModulePresent();
        if (m_OwnService)
            CreateTerrainPhysicsModuleInterface();
        m_Terrain = new TerrainModuleStandIn();
    }
    void TearDown() override
    {
        // The stand-in's height fields go first; the shapes built on them hold their own
        // references until their GameObjects go.
        delete m_Terrain;
        PhysicsModuleTest::TearDown();
        // Only a service that this fixture started is taken down; one found running stays for
        // whoever started it. It goes after the base TearDown, in the reverse order of SetUp.
        if (m_OwnService)
            DestroyTerrainPhysicsModuleInterface();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTerrainPhysics), m_TerrainPhysicsBytes);
    }

    // A terrain data object on the stand-in: width × height samples at `level`.
    Object& TerrainData(uint32_t width, uint32_t height, const Vector3f& scale, int16_t level)
    {
        GameObject& object = MakeGameObject("terrain data", {});
        m_Terrain->Add(object, width, height, scale, level);
        return object;
    }
    TerrainCollider& Terrain(Object& data, const Vector3f& position = Vector3f(), const Quaternionf& rotation = Quaternionf(),
        const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject& gameObject = MakeGameObject("terrain", {"TerrainCollider"}, position, scale);
        // The pose is complete before the terrain data is set, because SetTerrainData is what
        // builds the shape here.
        gameObject.GetTransform()->SetRotation(rotation);
        TerrainCollider& collider = *Get<TerrainCollider>(gameObject);
        collider.SetTerrainData(data.GetInstanceID());
        return collider;
    }
    // Casts straight down from y = 1000 over 5000 units, so it covers heights down to -4000. A
    // miss returns -1e9, which no surface in these tests can reach, so callers can compare with it
    // exactly.
    float RayDown(float x, float z)
    {
        PhysicsRay ray;
        ray.origin = Vector3f(x, 1000.0f, z);
        ray.direction = Vector3f(0.0f, -1.0f, 0.0f);
        RaycastHit hit;
        return m_Manager->GetQuery().Raycast(ray, hit, 5000.0f, 0xFFFFFFFFu, 2) ? hit.point.y : -1e9f;
    }

    TerrainModuleStandIn* m_Terrain = nullptr;
    int64_t m_TerrainPhysicsBytes = 0;
    bool m_OwnService = false;
};

// The Transform carries a turn and a scale on purpose: only its position may reach the height
// field, while size and spacing come from the terrain data's own scale.
TEST_F(TerrainColliderTest, AColliderOnATurnedScaledObjectSitsAtItsPositionUnturnedAndUnscaled)
{
    Object& data = TerrainData(33, 17, Vector3f(2.0f, 600.0f, 3.0f), 8192);
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.7f);
    TerrainCollider& collider = Terrain(data, Vector3f(5.0f, 1.0f, -2.0f), turned, Vector3f(3.0f, 2.0f, 0.5f));
    ASSERT_NE(collider.GetShape(), nullptr);
    const KitGeometry& geometry = collider.GetShape()->GetGeometry();
    EXPECT_EQ(geometry.type, kKitGeometryHeightField);
    // A sample of 32766 stands for the full height of 600, so one sample unit is 600 / 32766,
    // about 0.0183. Rows run along x and columns along z, which is why they take the scale's x and
    // z.
    EXPECT_FLOAT_EQ(geometry.heightScale, 600.0f / 32766.0f);
    EXPECT_EQ(geometry.rowScale, 2.0f);
    EXPECT_EQ(geometry.columnScale, 3.0f);
    const KitTransform pose = collider.GetShape()->GetActor()->GetGlobalPose();
    EXPECT_NEAR(pose.p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(pose.p.y, 1.0f, 1e-5f);
    EXPECT_NEAR(pose.p.z, -2.0f, 1e-5f);
    // A quaternion and its negative are the same rotation, so the absolute value is tested. The
    // 0.7 radian turn would give cos(0.35), about 0.94, and fail.
    EXPECT_NEAR(std::fabs(pose.q.w), 1.0f, 1e-6f);
    // The size counts intervals, not samples: (33 - 1) × 2 = 64 along x and (17 - 1) × 3 = 48
    // along z.
    const Vector3f inverse = collider.GetInverseTerrainSize();
    EXPECT_FLOAT_EQ(inverse.x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(inverse.y, 1.0f / 600.0f);
    EXPECT_FLOAT_EQ(inverse.z, 1.0f / 48.0f);

    // The field spans x 5..69 and z −2..46 at 1 + 8192 × 600 / 32766, whatever the Transform says.
    const float surface = 1.0f + 8192.0f * 600.0f / 32766.0f;
    // The first two points lie half a unit inside opposite corners of the field and the third in
    // its interior, so a wrong spacing, turn or offset makes at least one ray miss.
    for (const Vector3f& at : {Vector3f(5.5f, 0, -1.5f), Vector3f(68.5f, 0, 45.5f), Vector3f(30.0f, 0, 20.0f)})
    {
        SCOPED_TRACE(testing::Message() << at.x << ", " << at.z);
        EXPECT_NEAR(RayDown(at.x, at.z), surface, 1e-3f);
    }
    // Half a unit outside the edge at x = 5; the next ray passes the edge at z = 46 by as much.
    EXPECT_EQ(RayDown(4.5f, 0.0f), -1e9f);
    EXPECT_EQ(RayDown(30.0f, 46.5f), -1e9f);

    // Moving the GameObject moves the field with it, still unturned.
    collider.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(-5.0f, 0.0f, 0.0f));
    // The test calls the collider's handler itself after the move.
    collider.TransformChanged();
    // The field now starts at (-5, 0), so this point is half a unit inside two edges. The
    // position's y went from 1 to 0, which lowers the surface by 1.
    EXPECT_NEAR(RayDown(-4.5f, 0.5f), surface - 1.0f, 1e-3f);
}

// Follows one collider through its terrain data changes, checking both its shape and the
// heightmap's collider list, which have to change together.
TEST_F(TerrainColliderTest, BeforeTheFirstShapeTheInverseSizeIsOneAndTheSameDataChangesNothing)
{
    GameObject& gameObject = MakeGameObject("terrain", {"TerrainCollider"});
    TerrainCollider& collider = *Get<TerrainCollider>(gameObject);
    EXPECT_EQ(collider.GetShape(), nullptr) << "no terrain data";
    // With no size known yet the inverse is one on each axis, not zero or infinite.
    EXPECT_EQ(collider.GetInverseTerrainSize().x, 1.0f);
    EXPECT_EQ(collider.GetInverseTerrainSize().y, 1.0f);
    EXPECT_EQ(collider.GetInverseTerrainSize().z, 1.0f);

    Object& first = TerrainData(9, 9, Vector3f(1.0f, 100.0f, 1.0f), 0);
    Object& second = TerrainData(5, 5, Vector3f(1.0f, 100.0f, 1.0f), 0);
    collider.SetTerrainData(first.GetInstanceID());
    const KitShape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(m_Terrain->Find(first)->colliders.size(), 1u) << "the heightmap lists the collider";
    collider.SetTerrainData(first.GetInstanceID());
    // The same pointer shows that setting the data it already has does not rebuild the shape.
    EXPECT_EQ(collider.GetShape(), shape);
    collider.SetTerrainData(second.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    // Five rows can only come from the second terrain data, since the first has nine.
    EXPECT_EQ(collider.GetShape()->GetGeometry().heightField->GetNbRows(), 5u);
    // Changing data must also take the collider off the old heightmap's list, or edits there would
    // still call it back.
    EXPECT_TRUE(m_Terrain->Find(first)->colliders.empty());
    EXPECT_EQ(m_Terrain->Find(second)->colliders.size(), 1u);

    // Disabled or without data: no shape, out of the list.
    collider.SetEnabled(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(m_Terrain->Find(second)->colliders.empty());
    collider.SetEnabled(true);
    EXPECT_NE(collider.GetShape(), nullptr);
    // An ID of 0 means no terrain data, so the shape goes even though the collider is enabled.
    collider.SetTerrainData(0);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

// A terrain collider refuses to become a trigger: the setter logs a message and leaves both the
// stored flag and the shape's flags as they were.
TEST_F(TerrainColliderTest, TurningTheTriggerOnWarnsAndTheColliderStaysSolid)
{
    TerrainCollider& collider = Terrain(TerrainData(5, 5, Vector3f(1, 10, 1), 100));
    // Opened after the collider is built, so the total of one entry at the end counts only what
    // the two setter calls log.
    LogCapture capture;
    collider.SetIsTrigger(true);
    EXPECT_EQ(capture.CountContaining("TerrainColliders can no longer act as triggers since Quelt 5.0"), 1u);
    EXPECT_FALSE(collider.GetIsTrigger());
    ASSERT_NE(collider.GetShape(), nullptr);
    // The stored flag alone would not prove it: the shape's own flags must show a simulated shape
    // and no trigger.
    EXPECT_EQ(collider.GetShape()->GetFlags() & kKitShapeTrigger, 0);
    EXPECT_NE(collider.GetShape()->GetFlags() & kKitShapeSimulation, 0);
    collider.SetIsTrigger(false);
    EXPECT_EQ(capture.Entries().size(), 1u) << "turning it off says nothing";
}

// The collider's handler registered as the engine's start-up registers it.
class TerrainColliderMessageTest : public TerrainColliderTest
{
protected:
    // The order matters: the table is initialised with the type registry, the class then adds its
    // handlers, and Build comes last, once the handlers are in. Without this the messages sent
    // below would not reach the collider.
    void SetUp() override
    {
        TerrainColliderTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        TerrainCollider::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        // The objects go while the table is still built; clearing it afterwards leaves no handlers
        // behind for other tests.
        TerrainColliderTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
};

// The message carries a flag value, and the collider reacts to exactly 256 by dropping its shape.
TEST_F(TerrainColliderMessageTest, OnlyTheFlagThatTheDataGoesAwayDestroysTheShape)
{
    Object& data = TerrainData(5, 5, Vector3f(1, 10, 1), 100);
    TerrainCollider& collider = Terrain(data);
    ASSERT_NE(collider.GetShape(), nullptr);
    // 257 is 256 + 1: it has the same bit set, yet the shape must stay. The handler therefore
    // compares the whole value and does not test a bit.
    for (int32_t flags : {1, 257, 512})
    {
        MessageData message = MessageData::Make(g_OnTerrainChangedMessage.m_ParameterType, flags);
        collider.GetGameObjectPtr()->SendMessageToComponents(g_OnTerrainChangedMessage, message);
        EXPECT_NE(collider.GetShape(), nullptr) << flags;
    }
    MessageData message = MessageData::Make(g_OnTerrainChangedMessage.m_ParameterType, int32_t(256));
    collider.GetGameObjectPtr()->SendMessageToComponents(g_OnTerrainChangedMessage, message);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Dropping the shape also takes the collider off the heightmap's list.
    EXPECT_TRUE(m_Terrain->Find(data)->colliders.empty());
}

// Older data names the tree flag "m_CreateTreeColliders".
struct StoredOldTerrainColliderFields
{
    // False on purpose: a new collider starts with tree colliders on, so only the stored value can
    // turn them off in the test.
    bool createTreeColliders = false;
    // Names the real class, so the stored data passes for a TerrainCollider when it is read back.
    static const char* GetTypeString() { return "TerrainCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(createTreeColliders, "m_CreateTreeColliders");
    }
};

TEST_F(TerrainColliderMessageTest, OldDataWithTheTreeFlagOffLoadsWithTreeCollidersOff)
{
    StoredOldTerrainColliderFields fields;
    StoredObject stored = StoreObject(fields);
    GameObject& gameObject = MakeGameObject("terrain", {"TerrainCollider"});
    TerrainCollider& collider = *Get<TerrainCollider>(gameObject);
    // Guards the test itself: if the flag were already off, the check after the read would prove
    // nothing.
    ASSERT_TRUE(collider.GetEnableTreeColliders());
    // The rename registry is what leads the old field name to the collider's present tree flag.
    ReadTypeChecked(stored.tree, stored.bytes, collider, 0, GetFieldRenameRegistry(), "TerrainCollider");
    EXPECT_FALSE(collider.GetEnableTreeColliders());
}

// Two ways to update a collider are checked: an edit of the samples, which refreshes the geometry
// in place, and a change of scale, which needs the shape built again.
TEST_F(TerrainColliderTest, EditedHeightsAndARebuiltFieldReachTheListedColliders)
{
    // A height scale of 32766 makes one sample unit one world unit (32766 / 32766 = 1), so the
    // rays can be compared with the sample values 2 and 7 directly.
    Object& data = TerrainData(9, 9, Vector3f(1.0f, 32766.0f, 1.0f), 2);
    TerrainCollider& collider = Terrain(data);
    EXPECT_NEAR(RayDown(4.5f, 4.5f), 2.0f, 1e-3f);
    m_Terrain->EditHeights(data, 0, 0, 9, 9, 7);
    EXPECT_NEAR(RayDown(4.5f, 4.5f), 7.0f, 1e-3f) << "the shape took the edited samples";
    // Written straight into the record, so nothing tells the collider; the service call below does
    // that.
    m_Terrain->Find(data)->scale = Vector3f(2.0f, 32766.0f, 2.0f);
    GetTerrainPhysicsModuleInterface().RecreateTerrainColliderShape(collider);
    // At a spacing of 1 the field ended at 8, and at 2 it ends at 16. A hit at 15.5 is therefore
    // possible only on the rebuilt shape; the height stays 7 because the y scale did not change.
    EXPECT_NEAR(RayDown(15.5f, 15.5f), 7.0f, 1e-3f) << "rebuilt at the new scale";
}

TEST_F(TerrainColliderTest, TheServiceAddsAColliderPointedAtItsData)
{
    Object& data = TerrainData(5, 5, Vector3f(1, 10, 1), 100);
    // Starts without a collider, so the one found afterwards must be the one that the service
    // added.
    GameObject& gameObject = MakeGameObject("new terrain", {});
    Component* added = GetTerrainPhysicsModuleInterface().CreateTerrainCollider(gameObject, &data);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Get<TerrainCollider>(gameObject), added);
    // The service takes the data as an object, while the collider keeps its instance ID.
    EXPECT_EQ(static_cast<TerrainCollider*>(added)->GetTerrainDataID(), data.GetInstanceID());
    EXPECT_NE(static_cast<TerrainCollider*>(added)->GetShape(), nullptr);
}

// Tree colliders: prefabs on the scene's objects, trees on the stand-in's terrain data.
class TerrainTreeCollidersTest : public TerrainColliderTest
{
protected:
    // A tree prefab on layer 9: a box (size 1, 2, 1, centre (0, 1, 0)) on its root, a disabled
    // sphere on a child, a capsule on an inactive child and a mesh collider on the root.
    GameObject& Prefab()
    {
        GameObject& root = MakeGameObject("tree", {"BoxCollider", "MeshCollider"});
        root.SetLayer(9);
        BoxCollider& box = *Get<BoxCollider>(root);
        box.SetSize(Vector3f(1.0f, 2.0f, 1.0f));
        // A centre at y = 1 with a height of 2 puts the bottom of the box at the prefab's origin,
        // so a tree scaled in height still stands on its base.
        box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
        GameObject& leaf = Child("leaf", "SphereCollider");
        EXPECT_TRUE(leaf.GetTransform()->SetParent(root.GetTransform(), Transform::kWorldPositionStays));
        // Disabled on an active object, whereas the capsule below is enabled on an inactive one:
        // two separate reasons for a collider to be left out of the trees.
        Get<SphereCollider>(leaf)->SetEnabled(false);
        GameObject& branch = Child("branch", "CapsuleCollider");
        EXPECT_TRUE(branch.GetTransform()->SetParent(root.GetTransform(), Transform::kWorldPositionStays));
        branch.SetActive(false);
        return root;
    }
    // A GameObject that its parent destroys.
    static GameObject& Child(const char* name, const char* component)
    {
        // Made with CreateGameObject and not MakeGameObject, because destroying the parent takes
        // it along.
        GameObject& child = CreateGameObject(name, {"Transform"});
        child.AddComponentByName(component, nullptr);
        return child;
    }
    // Positions are fractions of the terrain's size, so x = 0.5 on an 80 unit side lands at 40.
    // The y entry is left as the struct sets it.
    TerrainTreeInstanceInfo Tree(float x, float z, int32_t prototype, float width = 1.0f, float height = 1.0f)
    {
        TerrainTreeInstanceInfo tree;
        tree.position[0] = x;
        tree.position[2] = z;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.prototypeIndex = prototype;
        return tree;
    }
};

// Traces a single tree from its prefab's box to the shape on the cell's actor: size, offset,
// filter data, ray hits and lifetime.
TEST_F(TerrainTreeCollidersTest, TheBoxOfTheTreePrefabIsCopiedScaledToEveryTree)
{
    GameObject& prefab = Prefab();
    Object& data = TerrainData(9, 9, Vector3f(10.0f, 50.0f, 10.0f), 0);
    // Prefabs and trees must be in place before the collider gets its data, as the tree cells are
    // built along with the shape.
    m_Terrain->Find(data)->prefabs = {prefab.GetInstanceID()};
    m_Terrain->Find(data)->trees = {Tree(0.5f, 0.25f, 0, 2.0f, 3.0f)};
    // Opened before the collider is made, because the MeshCollider message is logged while the
    // trees are being built.
    LogCapture capture;
    TerrainCollider& collider = Terrain(data, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(capture.CountContaining("TerrainCollider: MeshCollider is not supported on terrain at the moment."), 1u);
    ASSERT_EQ(collider.GetNbTreeCells(), 1u);
    KitActor* cell = collider.GetTreeCellActor(0);
    ASSERT_NE(cell, nullptr);
    // The cell's actor sits at the terrain's position, and each tree's offset is kept in the local
    // pose of its shape.
    EXPECT_EQ(cell->GetGlobalPose().p.x, 1.0f);
    EXPECT_EQ(cell->GetGlobalPose().p.z, 3.0f);
    ASSERT_EQ(cell->GetNbShapes(), 1u) << "only the box: the sphere is disabled, the capsule's object inactive";
    const KitShape& shape = *cell->GetShape(0);
    EXPECT_EQ(shape.GetGeometryType(), kKitGeometryBox);
    // The half size (0.5, 1, 0.5) times the tree's width 2 and height 3 gives (1, 3, 1); width
    // applies to both x and z.
    EXPECT_NEAR(shape.GetGeometry().halfExtents.x, 1.0f, 1e-6f);
    EXPECT_NEAR(shape.GetGeometry().halfExtents.y, 3.0f, 1e-6f);
    EXPECT_NEAR(shape.GetGeometry().halfExtents.z, 1.0f, 1e-6f);
    // Offset (80 × 0.5, 0, 80 × 0.25) plus the centre scaled by (2, 3, 2).
    EXPECT_NEAR(shape.GetLocalPose().p.x, 40.0f, 1e-5f);
    EXPECT_NEAR(shape.GetLocalPose().p.y, 3.0f, 1e-5f);
    EXPECT_NEAR(shape.GetLocalPose().p.z, 20.0f, 1e-5f);
    const KitShape& ground = *collider.GetShape();
    // The tree's shape points back to the terrain collider, which is why the ray further down
    // reports that collider and not the prefab's box.
    EXPECT_EQ(shape.userData, &collider);
    EXPECT_EQ(shape.GetMaterial(), ground.GetMaterial());
    EXPECT_EQ(shape.GetFlags(), ground.GetFlags());
    // The low byte of word0 holds the layer and comes from the prefab (9); the remaining bits are
    // the ground's.
    EXPECT_EQ(shape.GetSimulationFilterData().word0, (ground.GetSimulationFilterData().word0 & ~0xFFu) | 9u);
    EXPECT_EQ(shape.GetSimulationFilterData().word1, ground.GetSimulationFilterData().word1);
    EXPECT_EQ(shape.GetQueryFilterData().word0 & 0xFFu, 9u);

    // A ray finds the tree's box on the terrain collider.
    PhysicsRay ray;
    // Aimed at the tree's middle in world space: the terrain's position (1, 3) plus the offset
    // (40, 20).
    ray.origin = Vector3f(41.0f, 100.0f, 23.0f);
    ray.direction = Vector3f(0.0f, -1.0f, 0.0f);
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->GetQuery().Raycast(ray, hit, 500.0f, 0xFFFFFFFFu, 2));
    // Terrain height 2, box centre 3 above it and half height 3 give a top at 8.
    EXPECT_NEAR(hit.point.y, 2.0f + 3.0f + 3.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &collider);

    // The cells follow the terrain and go with its shape.
    collider.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    collider.TransformChanged();
    EXPECT_EQ(cell->GetGlobalPose().p.x, 0.0f);
    collider.DestroyShape();
    EXPECT_EQ(collider.GetNbTreeCells(), 0u);
}

// Checks which cell a tree lands in, above all at and beyond the edges. On the 2 × 2 grid the cell
// index is row (z) × 2 + column (x), so (0.1, 0.1) is cell 0 and (1, 1) is cell 3.
TEST_F(TerrainTreeCollidersTest, TreesFallIntoTheirGridCellsAndTheFarEdgeStaysInTheLastOne)
{
    GameObject& prefab = Prefab();
    Object& data = TerrainData(9, 9, Vector3f(10.0f, 50.0f, 10.0f), 0);
    TerrainDataStandIn& stand = *m_Terrain->Find(data);
    // Prototype 0 has no prefab; 66 trees make a 2 × 2 grid.
    stand.prefabs = {0, prefab.GetInstanceID()};
    // These trees only raise the count far enough for a grid of side 2; their prototype has no
    // prefab, so they add no shapes.
    stand.trees.assign(62, Tree(0.1f, 0.1f, 0));
    stand.trees.push_back(Tree(1.0f, 1.0f, 1));
    stand.trees.push_back(Tree(0.9f, 0.1f, 0));
    // Outside the terrain on both axes and with a prototype index past the two prefabs: the
    // position is clamped and the prototype ignored, but the tree still opens cell 2.
    stand.trees.push_back(Tree(-0.5f, 7.0f, 5));
    // x = 1 times 2 columns is 2, one past the last column. Unclamped that would be cell 2, the
    // start of the next row; clamped to column 1 it is cell 1.
    stand.trees.push_back(Tree(1.0f, 0.0f, 1));
    TerrainCollider& collider = Terrain(data);
    ASSERT_EQ(collider.GetNbTreeCells(), 4u);
    ASSERT_NE(collider.GetTreeCellActor(0), nullptr);
    EXPECT_EQ(collider.GetTreeCellActor(0)->GetNbShapes(), 0u) << "trees without colliders still open their cell";
    ASSERT_NE(collider.GetTreeCellActor(1), nullptr);
    EXPECT_EQ(collider.GetTreeCellActor(1)->GetNbShapes(), 1u) << "(1, 0) ends its own row, not the next one";
    ASSERT_NE(collider.GetTreeCellActor(3), nullptr) << "(1, 1) is the last cell";
    EXPECT_EQ(collider.GetTreeCellActor(3)->GetNbShapes(), 1u);
    ASSERT_NE(collider.GetTreeCellActor(2), nullptr) << "(−0.5, 7) clamps onto the first column's last row";
    EXPECT_EQ(collider.GetTreeCellActor(2)->GetNbShapes(), 0u) << "an unknown prototype has no colliders";
}

// The two conditions are tested in turn, and the last step shows that the same collider does build
// its trees once both are met.
TEST_F(TerrainTreeCollidersTest, NoTreeCollidersWhenTheyAreOffOrTheWorldIsNotPlaying)
{
    GameObject& prefab = Prefab();
    Object& data = TerrainData(9, 9, Vector3f(10.0f, 50.0f, 10.0f), 0);
    m_Terrain->Find(data)->prefabs = {prefab.GetInstanceID()};
    m_Terrain->Find(data)->trees = {Tree(0.5f, 0.5f, 0)};
    GameObject& gameObject = MakeGameObject("terrain", {"TerrainCollider"});
    TerrainCollider& collider = *Get<TerrainCollider>(gameObject);
    // Switched off before the data is set, so the first shape is already built without trees.
    collider.SetEnableTreeColliders(false);
    collider.SetTerrainData(data.GetInstanceID());
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetNbTreeCells(), 0u);
    collider.SetEnableTreeColliders(true);
    SetWorldPlaying(false);
    collider.CreateIfActive();
    // Set back before the next check, as the world state is shared with the rest of the program.
    SetWorldPlaying(true);
    EXPECT_EQ(collider.GetNbTreeCells(), 0u);
    collider.CreateIfActive();
    EXPECT_EQ(collider.GetNbTreeCells(), 1u);
}

// The values fit the whole part of √(trees / 64) + 0.99999994. For 63 trees that is 0.992 + 1, so
// 1; for 10000 it is 12.5 + 1, so 13; for none it stays just below 1, so 0.
TEST(TerrainTreeGrid, TheGridSideFollowsTheTreeCount)
{
    struct Case
    {
        uint32_t trees;
        uint32_t side;
    };
    // 64 trees: √1 + 0.99999994 is exactly 2 in single precision.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{63, 1}, Case{64, 2}, Case{65, 2}, Case{256, 3}, Case{257, 3}, Case{10000, 13}})
        EXPECT_EQ(TerrainCollider::TreeGridSize(c.trees), c.side) << c.trees;
}
} // namespace
