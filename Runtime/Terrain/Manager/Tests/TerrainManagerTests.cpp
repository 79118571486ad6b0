/*
 * Drives the terrain manager, largely through its TerrainModuleInterface, and checks the traces a
 * call leaves: the active list, the renderer sets of terrains, the colliders kept by a heightmap
 * and the per-camera map of intermediate renderers. The fixture adds a camera and a cull helper to
 * TerrainComponentTest, whose helpers make assets and terrains. Physics is watched by recording
 * doubles swapped in through global setters, so a test has to put the earlier module back. Where a
 * call must refuse foreign objects, m_Time is the valid object that is not terrain data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Terrain/Component/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Terrain/Rendering/TerrainMaterialSet.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
class TerrainManagerTest : public TerrainComponentTest
{
protected:
    /// A camera high above (0, 0, 0) looking down at the terrains, every layer and scene.
    ScriptableCullingParameters Camera(int32_t cameraID) const
    {
        ScriptableCullingParameters culling {};
        // Above the centre of a 64-unit terrain at the origin: x and z are both 32. The masks
        // below have every bit set, so a test narrows them itself when it wants a terrain skipped.
        culling.m_Culling.m_Position = Vector3f(32.0f, 80.0f, 32.0f);
        culling.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
        culling.m_Culling.m_CullingMask = ~0u;
        culling.m_Culling.m_SceneMask = ~0ull;
        culling.m_NearClip = 0.3f;
        culling.m_PixelRect = Rectf(0.0f, 0.0f, 640.0f, 480.0f);
        // The same ID later finds and erases the camera's entry in the intermediate renderer map.
        culling.m_CameraKey = CameraKey(cameraID);
        return culling;
    }
    // Drops the camera's intermediate renderers after the cull, so the next cull with this camera
    // starts without an entry. Tests that look at what was drawn call CullAllTerrains themselves
    // and erase the entry once they are done.
    void Cull(const ScriptableCullingParameters& camera)
    {
        GetTerrainModuleInterface().CullAllTerrains(camera, camera.m_Culling);
        GetIntermediateRendererCameraMap().Erase(camera.m_CameraKey.m_CameraInstanceID);
    }
};
} // namespace

TEST_F(TerrainManagerTest, TheModuleInterfaceIsTheManagerWhileItRuns)
{
    EXPECT_EQ(&GetTerrainModuleInterface(), GetTerrainManager());
    EXPECT_TRUE(GetTerrainModuleInterface().IsModulePresent());
}

TEST_F(TerrainManagerTest, TheActiveListKeepsTheOrderOfRegistrationWithoutDuplicates)
{
    TerrainManager& manager = *GetTerrainManager();
    EXPECT_EQ(manager.GetActiveTerrain(), nullptr);
    TerrainData* data = MakeAsset(33, 64.0f);
    Terrain* a = MakeTerrain(data);
    Terrain* b = MakeTerrain(data);
    Terrain* c = MakeTerrain(data);
    // MakeTerrain has already listed b, so this second add must neither grow the list nor move b.
    manager.AddTerrain(*b);
    ASSERT_EQ(manager.GetActiveTerrainList().size(), 3u);
    EXPECT_EQ(manager.GetActiveTerrain(), a);
    a->SetEnabled(false);
    // The terrain is disabled and then removed explicitly; the two together may take out just one
    // entry, leaving b and c in order.
    manager.RemoveTerrain(*a);
    ASSERT_EQ(manager.GetActiveTerrainList().size(), 2u);
    EXPECT_EQ(manager.GetActiveTerrainList()[0], b);
    EXPECT_EQ(manager.GetActiveTerrainList()[1], c);
    a->SetEnabled(true);
    // Enabling counts as a new registration: a was first and now comes last, after b and c.
    EXPECT_EQ(manager.GetActiveTerrainList()[2], a);
}

TEST_F(TerrainManagerTest, SampledTerrainDataHeightsStayOnTheHeightmap)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    TerrainModuleInterface& manager = *GetTerrainManager();
    // The sampled position is the terrain's corner. With a size of 64 it covers x from 10 to 74
    // and z from 20 to 84, and its y of 5 is added to the heights.
    const Vector3f at(10.0f, 5.0f, 20.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Vector3f point;
        bool found;
        float normalisedX, normalisedZ;
    };
    // Normalised coordinates are (point - corner) / 64: the middle gives (42 - 10) / 64 = 0.5 and
    // (52 - 20) / 64 = 0.5. Both ends of the range belong to the terrain. NaN needs its own rows
    // because every ordered comparison with it is false, so a test for "outside" alone would let
    // it through.
    const Case cases[] = {
        {"the near corner", Vector3f(10.0f, 0.0f, 20.0f), true, 0.0f, 0.0f},
        {"the far edges", Vector3f(74.0f, 0.0f, 84.0f), true, 1.0f, 1.0f},
        {"the middle", Vector3f(42.0f, 0.0f, 52.0f), true, 0.5f, 0.5f},
        {"just outside", Vector3f(74.01f, 0.0f, 30.0f), false, 0, 0},
        {"behind", Vector3f(9.0f, 0.0f, 30.0f), false, 0, 0},
        {"a NaN x", Vector3f(nan, 0.0f, 30.0f), false, 0, 0},
        {"a NaN z", Vector3f(30.0f, 0.0f, nan), false, 0, 0},
        {"an infinite x", Vector3f(inf, 0.0f, 30.0f), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A value no sample here yields; a refused call has to leave it untouched, which the
        // comparison below checks as well.
        float height = -7.0f;
        EXPECT_EQ(manager.SampleTerrainDataHeight(data, at, c.point, height), c.found);
        const float expected =
            c.found ? data->GetHeightmap().GetInterpolatedHeight(c.normalisedX, c.normalisedZ) + 5.0f : -7.0f;
        EXPECT_EQ(height, expected);
    }
    float height = -7.0f;
    // A null object and one of another class are both refused, again without writing the height.
    EXPECT_FALSE(manager.SampleTerrainDataHeight(nullptr, at, at, height));
    EXPECT_FALSE(manager.SampleTerrainDataHeight(m_Time, at, at, height));
    EXPECT_EQ(height, -7.0f);
}

TEST_F(TerrainManagerTest, ACullSelectsLinksAndDrawsEveryTerrainTheCameraSees)
{
    // Bumps on the left terrain, so that its patch levels fall off with the distance from a low
    // camera.
    TerrainData* data = MakeAsset(129, 128.0f);
    // Rows run along z, so sample (x, z) sits at z * 129 + x. The formula keeps the heights
    // between 0.3 and 0.7.
    std::vector<float> bumps(129 * 129);
    for (int32_t z = 0; z < 129; ++z)
        for (int32_t x = 0; x < 129; ++x)
            bumps[size_t(z) * 129 + size_t(x)] = 0.5f + 0.2f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.6f);
    data->GetHeightmap().SetHeights(0, 0, 129, 129, bumps.data(), false);
    Terrain& left = *MakeTerrain(data);
    // A plane: on its own its root patch would do.
    Terrain& right = *MakeTerrain(MakeAsset(129, 128.0f), Vector3f(128.0f, 0.0f, 0.0f));
    // Shares the left terrain's asset but sits on layer 5, which the camera's mask leaves out
    // below.
    Terrain& hidden = *MakeTerrain(data, Vector3f(0.0f, 0.0f, 128.0f), 5);
    // The arguments start with the left neighbour and have the right one third. The link is
    // declared from both sides, so each terrain names the other.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    const int32_t camera = MakeCameraID();
    ScriptableCullingParameters culling = Camera(camera);
    // Low over the left terrain, a little way in from the shared border.
    culling.m_Culling.m_Position = Vector3f(112.0f, 75.0f, 8.0f);
    culling.m_Culling.m_CullingMask = ~(1u << 5);
    // Gives the hidden terrain a pending change, so that the check after the cull can tell a kept
    // change from one that was never there.
    hidden.OnTerrainChanged(kTerrainHeightsChanged);

    LogCapture log;
    // Called directly because the Cull helper would erase the drawn renderers that are inspected
    // below.
    GetTerrainModuleInterface().CullAllTerrains(culling, culling.m_Culling);
    EXPECT_EQ(log.CountContaining("neighbor"), 0u);
    ASSERT_EQ(left.GetRendererSets().size(), 1u);
    ASSERT_EQ(right.GetRendererSets().size(), 1u);
    // A terrain on a layer the camera skips waits: no renderers, its changes kept.
    EXPECT_TRUE(hidden.GetRendererSets().empty());
    EXPECT_EQ(hidden.GetPendingChanges(), kTerrainHeightsChanged);
    // Drawn patches went to the camera's intermediate renderers.
    IntermediateRenderers* drawn = GetIntermediateRendererCameraMap().Find(camera);
    ASSERT_NE(drawn, nullptr);
    EXPECT_GT(drawn->GetCount(), 0u);
    // Linked borders: no drawn patch of one terrain is more than one level from its neighbour's,
    // and a finer patch beside a coarser one of the other terrain stitches its edge to it.
    const TerrainRenderer& a = *left.GetRendererSets()[0].patches;
    const TerrainRenderer& b = *right.GetRendererSets()[0].patches;
    // Counts the finer-beside-coarser pairs met, so the loops cannot pass without having tested
    // one.
    int32_t stitched = 0;
    for (const QuadTreeNode& node : a.GetNodes())
    {
        // Keeps the drawn nodes that touch the right border. Shifting by the level turns node
        // coordinates into leaf patches: with 3 levels the border lies at 1 << 3 = 8, and a level
        // 1 node with x = 3 reaches it, as (3 + 1) << 1 = 8.
        if (node.state != kQuadTreeNodeDrawn || (node.x + 1) << node.level != (1 << a.GetLevels()))
            continue;
        for (const QuadTreeNode& other : b.GetNodes())
        {
            // Keeps the right terrain's drawn nodes on its left border whose z range overlaps the
            // node's. Ranges are half open: a level 0 node with z = 3 covers 3 to 4, so a level 1
            // node with z = 1 (2 to 4) overlaps it, while one with z = 2 (4 to 6) merely touches
            // it and is skipped.
            if (other.state != kQuadTreeNodeDrawn || other.x != 0 ||
                (other.z << other.level) >= ((node.z + 1) << node.level) ||
                ((other.z + 1) << other.level) <= (node.z << node.level))
                continue;
            EXPECT_LE(std::abs(other.level - node.level), 1);
            // A higher level is a coarser patch. The finer side does the stitching, and a cleared
            // direction bit in its edge mask marks the edge that is adapted to the coarser
            // neighbour.
            if (other.level > node.level)
            {
                EXPECT_EQ(node.edgeMask & (1 << TerrainRenderer::kDirectionRight), 0) << node.z;
                ++stitched;
            }
        }
    }
    EXPECT_GT(stitched, 0) << "the camera sees the border at two levels";
    // The map is global, so the entry would outlive this test.
    GetIntermediateRendererCameraMap().Erase(camera);
}

TEST_F(TerrainManagerTest, ANeighbourOfAnotherResolutionIsWarnedAboutOnEveryCullAndNotLinked)
{
    Terrain& centre = *MakeTerrain(MakeAsset(65, 64.0f));
    // Covers the same 64 units as the centre terrain with fewer samples, so resolution is the one
    // thing that rules the link out.
    Terrain& coarse = *MakeTerrain(MakeAsset(33, 64.0f), Vector3f(-64.0f, 0.0f, 0.0f));
    Terrain& top = *MakeTerrain(MakeAsset(65, 64.0f), Vector3f(0.0f, 0.0f, 64.0f));
    centre.SetNeighbors(&coarse, &top, nullptr, nullptr);
    const ScriptableCullingParameters camera = Camera(MakeCameraID());
    // The second pass shows that the warning comes again with each cull and is not given just
    // once.
    for (int frame = 0; frame < 2; ++frame)
    {
        // A fresh capture for each pass keeps the count to a single cull.
        LogCapture log;
        Cull(camera);
        // The shaders the test world lacks are reported too: only the neighbour warnings count.
        std::vector<CapturedLogEntry> warnings;
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message.find("neighbor") != std::string::npos)
                warnings.push_back(entry);
        // Two neighbours are set but one warning is expected: the top terrain has the matching 65
        // samples.
        ASSERT_EQ(warnings.size(), 1u) << frame;
        EXPECT_EQ(warnings[0].message,
            "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.");
        EXPECT_EQ(warnings[0].type, kLogTypeWarning);
        // The warning is attached to the terrain that names the neighbour, not to the neighbour
        // itself.
        EXPECT_EQ(warnings[0].instanceID, centre.GetInstanceID());
    }
}

TEST_F(TerrainManagerTest, EditorRenderFlagsWithoutTheHeightmapDrawNoPatchesButKeepTheRenderers)
{
    Terrain& terrain = *MakeTerrain(MakeAsset(33, 64.0f));
    const int32_t camera = MakeCameraID();
    struct Case
    {
        int32_t flags;
        bool drawHeightmap;
        bool draws;
    };
    // The heightmap flag and the draw switch must both be on. The first two cases each lack one of
    // them; the last has both and is the one that draws.
    for (const Case& c : {Case{0, true, false}, Case{Terrain::kRenderHeightmap, false, false},
             Case{Terrain::kRenderHeightmap, true, true}})
    {
        SCOPED_TRACE(c.flags);
        terrain.SetEditorRenderFlags(c.flags);
        terrain.SetDrawHeightmap(c.drawHeightmap);
        GetTerrainModuleInterface().CullAllTerrains(Camera(camera), Camera(camera).m_Culling);
        // Checked in every case: the renderer set exists even where no patch is drawn.
        ASSERT_EQ(terrain.GetRendererSets().size(), 1u);
        // The camera gets an entry in the map when something is drawn for it, so a missing entry
        // stands for no patches.
        EXPECT_EQ(GetIntermediateRendererCameraMap().Find(camera) != nullptr, c.draws);
        // Without this, a case that draws would leave its entry for a later one to find.
        GetIntermediateRendererCameraMap().Erase(camera);
    }
}

TEST_F(TerrainManagerTest, AMovedTerrainGetsNewRenderersAtItsNewPlace)
{
    Terrain& terrain = *MakeTerrain(MakeAsset(33, 64.0f));
    const ScriptableCullingParameters camera = Camera(MakeCameraID());
    Cull(camera);
    ASSERT_EQ(terrain.GetRendererSets().size(), 1u);
    const TerrainRenderer* first = terrain.GetRendererSets()[0].patches;
    Cull(camera);
    // With nothing changed between the two culls, the same renderer object is used again.
    EXPECT_EQ(terrain.GetRendererSets()[0].patches, first);
    terrain.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Cull(camera);
    ASSERT_EQ(terrain.GetRendererSets().size(), 1u);
    // The position is compared instead of the pointer, since an allocator may hand a freed address
    // out again.
    EXPECT_EQ(terrain.GetRendererSets()[0].patches->GetPosition().x, 5.0f);
}

TEST_F(TerrainManagerTest, ShiftedLightmapIndicesLeaveTheReservedOnesAndThoseBelowTheEnd)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    struct Case
    {
        int32_t baked, realtime;
        int32_t shiftedBaked, shiftedRealtime;
    };
    // Traced with the shift below: baked 10 becomes 8 and baked 5 becomes 3, while 4 is under the
    // start of 5 and stays. Real-time 9 becomes 8, while 5 and 3 are under 6. The first row holds
    // reserved indices: 65534 is far above the start and still does not move, and 65535 reads back
    // as -1.
    const Case cases[] = {
        {65534, 65535, 65534, -1}, {10, 3, 8, 3}, {4, 9, 4, 8}, {5, 5, 3, 5},
    };
    std::vector<Terrain*> terrains;
    for (const Case& c : cases)
    {
        Terrain* terrain = MakeTerrain(data);
        // Slot 0 holds the baked index and slot 1 the real-time one.
        terrain->SetLightmapIndex(c.baked, 0);
        terrain->SetLightmapIndex(c.realtime, 1);
        terrains.push_back(terrain);
    }
    // Baked: at least 5 moves down 2; real-time: at least 6 moves down 1.
    GetTerrainModuleInterface().ShiftTerrainLightmapIndices(5, -2, 6, -1);
    for (size_t i = 0; i < terrains.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(terrains[i]->GetLightmapIndex(0), cases[i].shiftedBaked);
        EXPECT_EQ(terrains[i]->GetLightmapIndex(1), cases[i].shiftedRealtime);
    }
}

namespace
{
/// Every call the terrain module makes of terrain colliders, by collider.
class RecordingTerrainPhysics final : public TerrainPhysicsModuleInterface
{
public:
    // The previous module is read in the initialiser list, before the body installs this object;
    // the other way round it would record itself.
    RecordingTerrainPhysics() : m_Previous(&GetTerrainPhysicsModuleInterface()) { SetTerrainPhysicsModuleInterface(this); }
    // The getter gives a reference even when no module runs. In that case null is put back, so
    // that the absent module is not installed as if it were a real one.
    ~RecordingTerrainPhysics() override { SetTerrainPhysicsModuleInterface(m_Previous->IsModulePresent() ? m_Previous : nullptr); }
    bool IsModulePresent() const override { return true; }
    // Records the request and makes no component, so the caller has to cope with a null collider.
    Component* CreateTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        created.push_back({&gameObject, terrainData});
        return nullptr;
    }
    void RefreshHeightFieldGeometry(Component& collider) override { refreshed.push_back(&collider); }
    void RecreateTerrainColliderShape(Component& collider) override { recreated.push_back(&collider); }

    std::vector<std::pair<GameObject*, Object*>> created;
    // Colliders told to take up edited samples of an existing field, as opposed to the recreated
    // ones, which rebuild their shape.
    std::vector<Component*> refreshed;
    std::vector<Component*> recreated;

private:
    TerrainPhysicsModuleInterface* m_Previous;
};

// Copies the list into a standard vector, so that tests can compare contents and order in one
// expectation.
std::vector<Component*> CollidersOf(const TerrainData& data)
{
    const dynamic_array<Component*>& colliders = data.GetHeightmap().GetColliders();
    return std::vector<Component*>(colliders.begin(), colliders.end());
}
} // namespace

// The heightmap keeps the colliders built on it, the latest first, and calls each back when its
// field is made again or its size or thickness changes; other objects are no terrain data.
TEST_F(TerrainManagerTest, TheHeightmapKeepsItsCollidersAndRebuildsTheirShapes)
{
    RecordingTerrainPhysics physics;
    TerrainModuleInterface& manager = *GetTerrainManager();
    TerrainData* data = MakeAsset(33, 64.0f);
    // Linking takes any component, so terrains without data serve as the colliders here.
    Terrain* first = MakeTerrain(nullptr);
    Terrain* second = MakeTerrain(nullptr);
    manager.LinkTerrainCollider(*data, *first);
    manager.LinkTerrainCollider(*data, *second);
    // Linking first again moves it to the front: the list goes from {first} to {second, first} to
    // {first, second}. Ignoring the repeat would leave second in front, and adding blindly would
    // list first twice.
    manager.LinkTerrainCollider(*data, *first);
    // The object is not terrain data, so the call must have no effect.
    manager.LinkTerrainCollider(*m_Time, *second);
    EXPECT_EQ(CollidersOf(*data), (std::vector<Component*>{first, second}));

    struct Change
    {
        const char* what;
        void (*apply)(Heightmap&);
        // The expected number of shape rebuilds: one for each of the two linked colliders, or none
        // when nothing changes.
        size_t calls;
    };
    // The rows run in order on one heightmap and build on each other: the second sets the
    // thickness to 3, which is why the third, setting 3 again, rebuilds nothing.
    const Change changes[] = {
        {"a new size", [](Heightmap& h) { h.SetSize(Vector3f(32.0f, 50.0f, 32.0f)); }, 2},
        {"a new thickness", [](Heightmap& h) { h.SetThickness(3.0f); }, 2},
        {"the same thickness", [](Heightmap& h) { h.SetThickness(3.0f); }, 0},
        {"a new resolution", [](Heightmap& h) { h.SetResolution(65); }, 2},
        {"a field made after loading", [](Heightmap& h) { h.CreatePhysicsHeightFieldAndUpdateColliders(); }, 2},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        // Forgets the calls of the previous row, so the count belongs to this change alone.
        physics.recreated.clear();
        change.apply(data->GetHeightmap());
        ASSERT_EQ(physics.recreated.size(), change.calls);
        if (change.calls != 0)
        {
            EXPECT_EQ(physics.recreated, (std::vector<Component*>{first, second}));
        }
    }

    manager.UnlinkTerrainCollider(*data, *first);
    // Unlinking a collider that is no longer in the list does nothing, and second stays linked.
    manager.UnlinkTerrainCollider(*data, *first);
    EXPECT_EQ(CollidersOf(*data), std::vector<Component*>{second});
    physics.recreated.clear();
    // The value has to differ from the 3 set above, as an unchanged thickness calls no collider.
    data->GetHeightmap().SetThickness(4.0f);
    EXPECT_EQ(physics.recreated, std::vector<Component*>{second});

    Vector3f size, scale;
    ASSERT_TRUE(manager.GetHeightmapSize(*data, size));
    EXPECT_EQ(size, data->GetHeightmap().GetSize());
    ASSERT_TRUE(manager.GetHeightmapScale(*data, scale));
    EXPECT_EQ(scale, data->GetHeightmap().GetScale());
    EXPECT_FALSE(manager.GetHeightmapSize(*m_Time, size));
    EXPECT_FALSE(manager.GetHeightmapScale(*m_Time, scale));
    EXPECT_EQ(manager.GetPhysicsHeightField(*m_Time), nullptr);
    EXPECT_TRUE(physics.refreshed.empty()) << "no field exists to take edited samples";
}

// With a height field made, an edit reaches the field's samples and then every collider, which
// takes the edited samples up; a new field has every collider rebuild its shape.
TEST_F(TerrainManagerTest, HeightEditsReachTheFieldAndThenEveryCollider)
{
    // Stands for the physics module: it records the fields made, the sample edits and the releases
    // without doing any physics.
    struct RecordingPhysics final : PhysicsModuleInterface
    {
        bool IsModulePresent() const override { return true; }
        PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDescription& description) override
        {
            created.push_back(description.rows);
            // The heightmap needs a non-null handle to treat the field as made. This one points at
            // a member of the recorder, is never dereferenced here and is valid just as long as
            // the recorder lives.
            return reinterpret_cast<PhysicsHeightField*>(&fieldStorage);
        }
        void ModifyHeightFieldSamples(PhysicsHeightField*, int32_t row, int32_t column,
            const PhysicsHeightFieldDescription& description) override
        {
            modified.push_back({row, column, int32_t(description.rows), int32_t(description.columns)});
        }
        void ReleaseHeightField(PhysicsHeightField*) override { ++released; }
        int fieldStorage = 0;
        std::vector<uint32_t> created;
        std::vector<std::vector<int32_t>> modified;
        int released = 0;
    };
    RecordingPhysics physics;
    // Has to be taken before the recorder is installed, or it would refer to the recorder.
    PhysicsModuleInterface& previousPhysics = GetPhysicsModuleInterface();
    SetPhysicsModuleInterface(&physics);
    {
        // The inner scope ends the terrain physics recorder before the physics module below is put
        // back.
        RecordingTerrainPhysics terrainPhysics;
        TerrainModuleInterface& manager = *GetTerrainManager();
        TerrainData* data = MakeAsset(33, 64.0f);
        Terrain* collider = MakeTerrain(nullptr);
        // Asking for the field creates it; the single entry of 33 rows matches the asset's
        // resolution.
        ASSERT_NE(manager.GetPhysicsHeightField(*data), nullptr);
        EXPECT_EQ(physics.created, std::vector<uint32_t>{33});
        manager.LinkTerrainCollider(*data, *collider);

        const std::vector<float> heights(4 * 3, 0.75f);
        data->GetHeightmap().SetHeights(5, 6, 4, 3, heights.data(), false);
        // The edit passes through with its order kept: start 5 and 6 arrive as row and column, and
        // the extent 4 by 3 as rows and columns. Only the edited block is sent, not the whole
        // field.
        EXPECT_EQ(physics.modified, (std::vector<std::vector<int32_t>>{{5, 6, 4, 3}}));
        EXPECT_EQ(terrainPhysics.refreshed, std::vector<Component*>{collider});
        // An edit of samples refreshes the collider and must not rebuild its shape; the thickness
        // change below does the opposite.
        EXPECT_TRUE(terrainPhysics.recreated.empty());

        data->GetHeightmap().SetThickness(2.0f);
        EXPECT_EQ(physics.created.size(), 2u) << "the field is made again";
        EXPECT_EQ(terrainPhysics.recreated, std::vector<Component*>{collider});
        // Releases the field while the recorder is still installed, since the handle points into
        // it.
        data->GetHeightmap().ReleasePhysicsHeightField();
    }
    SetPhysicsModuleInterface(previousPhysics.IsModulePresent() ? &previousPhysics : nullptr);
}

// The trees as the collider reads them: positions, scales and prototypes in order, and each
// prototype's prefab.
TEST_F(TerrainManagerTest, TheCollidersSeeTheTreesAndTheirPrefabs)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    TreeDatabase& trees = data->GetTreeDatabase();
    GameObject* prefab = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
    // Two prototypes, of which just the first gets a prefab; the second shows how an empty one is
    // reported.
    trees.GetTreePrototypes().resize_initialized(2);
    trees.GetTreePrototypes()[0].prefab.m_InstanceID = prefab->GetInstanceID();
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.5f, 0.75f);
    tree.widthScale = 2.0f;
    tree.heightScale = 3.0f;
    tree.index = 1;
    trees.GetInstances().push_back(tree);

    TerrainModuleInterface& manager = *GetTerrainManager();
    dynamic_array<TerrainTreeInstanceInfo> instances(kMemTempAlloc);
    manager.GetTreeInstances(*data, instances);
    // The array still holds the tree from the call above. A foreign object must neither add to it
    // nor clear it, hence the size of 1.
    manager.GetTreeInstances(*m_Time, instances);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].position[0], 0.25f);
    EXPECT_EQ(instances[0].position[1], 0.5f);
    EXPECT_EQ(instances[0].position[2], 0.75f);
    EXPECT_EQ(instances[0].widthScale, 2.0f);
    EXPECT_EQ(instances[0].heightScale, 3.0f);
    EXPECT_EQ(instances[0].prototypeIndex, 1);
    dynamic_array<int32_t> prefabs(kMemTempAlloc);
    manager.GetTreePrototypePrefabs(*data, prefabs);
    ASSERT_EQ(prefabs.size(), 2u);
    EXPECT_EQ(prefabs[0], prefab->GetInstanceID());
    // A prototype without a prefab keeps its place as 0, so that prototypeIndex still matches the
    // position in this array.
    EXPECT_EQ(prefabs[1], 0);
}

// A new terrain GameObject shows the given asset (nothing for another object) and gets its
// collider from the terrain physics module when that runs.
TEST_F(TerrainManagerTest, CreateTerrainGameObjectMakesATerrainWithItsAssetAndCollider)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    TerrainModuleInterface& manager = *GetTerrainManager();
    struct Case
    {
        const char* what;
        Object* asset;
        bool physics;
        int32_t shown;
    };
    // The last column is the terrain data ID the new terrain should report: 0 for null and for an
    // object that is not terrain data. Creation itself succeeds in all four rows.
    const Case cases[] = {
        {"an asset", data, false, data->GetInstanceID()},
        {"none", nullptr, false, 0},
        {"an object of another class", m_Time, false, 0},
        {"an asset with terrain physics", data, true, data->GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Installed for the row that asks for it, and taken out again by the destructor at the end
        // of that pass.
        std::optional<RecordingTerrainPhysics> physics;
        if (c.physics)
            physics.emplace();
        GameObject* created = manager.CreateTerrainGameObject(c.asset);
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->GetName(), "Terrain");
        EXPECT_NE(created->GetTransform(), nullptr);
        const auto* terrain = static_cast<Terrain*>(FindComponentOfType(*created, *Terrain::GetClassTypeRecord()));
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->GetTerrainDataID(), c.shown);
        EXPECT_TRUE(terrain->GetEnabled());
        // The active terrain is the first in the list, so this holds only because each pass
        // destroys its object before the next one starts.
        EXPECT_EQ(GetTerrainManager()->GetActiveTerrain(), terrain) << "listed at once";
        if (physics)
        {
            // Exactly one collider is asked for, on the new object and with the asset passed in.
            ASSERT_EQ(physics->created.size(), 1u);
            EXPECT_EQ(physics->created[0].first, created);
            EXPECT_EQ(physics->created[0].second, c.asset);
        }
        DestroyGameObject(*created);
    }
    EXPECT_TRUE(GetTerrainManager()->GetActiveTerrainList().empty());
}

// Every terrain that is not an asset forgets its lightmaps, active or not.
TEST_F(TerrainManagerTest, ClearingLightmapSettingsResetsEveryLiveTerrainThatIsNoAsset)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    Terrain* active = MakeTerrain(data);
    Terrain* inactive = MakeTerrain(data);
    // Disabling takes the terrain off the active list, so a reset that walked that list alone
    // would miss it.
    inactive->SetEnabled(false);
    Terrain* persistent = MakeTerrain(data);
    // The persistent flag is what makes this terrain count as an asset.
    persistent->SetIsPersistent(true);
    for (Terrain* terrain : {active, inactive, persistent})
    {
        terrain->SetLightmapIndex(3, 0);
        terrain->SetLightmapIndex(4, 1);
        terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.25f), 0);
        terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.25f), 1);
    }
    GetTerrainManager()->ClearAllLightmapSettings();
    for (Terrain* terrain : {active, inactive})
    {
        EXPECT_EQ(terrain->GetLightmapIndex(0), -1);
        EXPECT_EQ(terrain->GetLightmapIndex(1), -1);
        // The reset value is a scale of 1 and an offset of 0, which leaves lightmap coordinates as
        // they are.
        EXPECT_EQ(terrain->GetStoredLightmapScaleOffset(0), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
        EXPECT_EQ(terrain->GetStoredLightmapScaleOffset(1), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    }
    EXPECT_EQ(persistent->GetLightmapIndex(0), 3);
    EXPECT_EQ(persistent->GetLightmapIndex(1), 4);
    persistent->SetIsPersistent(false);
}

// What the GI meta pass reads of a terrain: its base-map material once the terrain has its
// materials, the base map's property and the quad; nothing of other objects.
TEST_F(TerrainManagerTest, TheGIGettersAnswerTheTerrainsMaterialPropertyAndQuad)
{
    TerrainModuleInterface& manager = *GetTerrainManager();
    Terrain& terrain = *MakeTerrain(MakeAsset(33, 64.0f));
    // Makes the material set without a cull; the getter below only hands out what the terrain
    // already has.
    terrain.UpdateMaterials();
    ASSERT_NE(terrain.GetMaterialSet(), nullptr);
    EXPECT_EQ(manager.GetBaseMapMaterial(terrain), terrain.GetMaterialSet()->GetBaseMapMaterial());
    // Starts from -1 and is filled in by the interning call, so the manager's property is compared
    // with the index that the name itself gets.
    int32_t mainTex = -1;
    InternPropertyName(mainTex, "_MainTex");
    EXPECT_EQ(manager.GetBaseMapTextureProperty(), mainTex);
    Mesh* quad = manager.GetTerrainGIQuadMesh(terrain);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad, terrain.GetGIQuadMesh());

    Terrain& other = *MakeTerrain(nullptr);
    other.SetEnabled(false);
    EXPECT_EQ(manager.GetBaseMapMaterial(other), nullptr) << "no material set outside the manager";
    // A transform is a component but no terrain, so both getters have to check the class before
    // they read anything.
    EXPECT_EQ(manager.GetBaseMapMaterial(*m_GameObjects.back()->GetTransform()), nullptr);
    EXPECT_EQ(manager.GetTerrainGIQuadMesh(*m_GameObjects.back()->GetTransform()), nullptr);
}

// Patch meshes of terrain data at a position, as the patch renderer makes them; nothing for
// other objects.
TEST_F(TerrainManagerTest, PatchMeshesAreMadeForTerrainDataOnly)
{
    TerrainModuleInterface& manager = *GetTerrainManager();
    TerrainData* data = MakeAsset(65, 64.0f);
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    // Refused calls return false and leave the array empty.
    EXPECT_FALSE(manager.CreateTerrainPatchMeshes(m_Time, Vector3f(), meshes));
    EXPECT_FALSE(manager.CreateTerrainPatchMeshes(nullptr, Vector3f(), meshes));
    EXPECT_TRUE(meshes.empty());
    ASSERT_TRUE(manager.CreateTerrainPatchMeshes(data, Vector3f(5.0f, 0.0f, 0.0f), meshes));
    dynamic_array<Mesh*> direct(kMemTempAlloc);
    // The reference result comes from a renderer built directly with the same asset and position.
    TerrainRenderer(data->GetInstanceID(), Vector3f(5.0f, 0.0f, 0.0f)).CreatePatchMeshes(direct);
    EXPECT_EQ(meshes.size(), direct.size());
    // 65 samples a side make 64 cells, split into 4 by 4 patches of 16 cells each.
    EXPECT_EQ(meshes.size(), 16u);
    // The meshes are left to the caller, and both calls made their own, so both sets go onto the
    // fixture's object list.
    for (Mesh* mesh : meshes)
        m_Objects.push_back(mesh);
    for (Mesh* mesh : direct)
        m_Objects.push_back(mesh);
}
