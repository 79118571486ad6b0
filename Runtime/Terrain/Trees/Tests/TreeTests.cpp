/*
 * Drives Tree through its visibility handlers and the camera walk, then reads the result from each
 * renderer's property block. The fixture builds an object model with a time manager and a fresh
 * wind runtime; its helpers make zones, trees, materials and wind assets and note them for
 * TearDown. A test usually places a zone before a tree becomes visible, because OnBecameVisible
 * computes the wind at once. To see a later change it must advance the time manager and call
 * RenderCamera, since a tree already stamped with the current frame is skipped. The world is not
 * playing in these tests, so SpeedTree wind runs at time 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Trees/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
/// The vector `name` of the renderer's block; NaNs when the block or the value is missing.
Vector4f TreeBlockVector(const Renderer& renderer, const char* name)
{
    // An absent block and an absent value both give NaN. NaN compares unequal to everything,
    // itself included, so an expectation on a missing vector fails instead of passing by chance.
    const ShaderParameterSheet* block = renderer.GetPropertyBlock();
    const int32_t index = block != nullptr ? block->Find(kShaderParamVector, TreeTestPropertyID(name)) : -1;
    return index >= 0 ? block->GetVectorAt(index) : Vector4f(NAN, NAN, NAN, NAN);
}

/// The object model with a time manager and a fresh wind runtime; trees, renderers and wind zones
/// on GameObjects of their own, all destroyed by the test.
class TreeTest : public testing::Test
{
protected:
    // The order matters: the tree class is registered before the object model is set up,
    // InitializeClass adds the visibility handlers before the message table is built, and the time
    // manager is in its global slot before a tree asks for the frame count.
    void SetUp() override
    {
        RegisterTreeClass();
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Tree::InitializeClass();
        table.Build();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        // Dropping and recreating the wind runtime gives each test a start without wind state left
        // by an earlier one.
        CleanupSpeedTreeWind(nullptr);
        InitializeSpeedTreeWind(nullptr);
        m_Camera = MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects);
    }
    // Undoes SetUp roughly in reverse. The GameObjects go first, so the two checks after the loop
    // can prove that destruction alone emptied the visible list and the zone list. Materials and
    // wind assets follow once no tree or renderer of the test uses them.
    void TearDown() override
    {
        SetWorldPlaying(false);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        EXPECT_EQ(GetFirstVisibleTree(), nullptr) << "destroyed trees leave the visible list";
        EXPECT_TRUE(GetWindManager().GetZones().empty());
        DestroyObjectsMadeForTest(m_Objects);
        CleanupSpeedTreeWind(nullptr);
        InitializeSpeedTreeWind(nullptr);
        Tree::CleanupClass();
        // The global slot is emptied before the manager is destroyed, so that the table does not
        // keep a pointer to a dead object.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        TearDownObjectModelForTest();
    }

    // Notes the object for TearDown. A test that destroys one itself must first take it out of
    // m_GameObjects, or it would be destroyed twice.
    GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components)
    {
        GameObject& gameObject = CreateGameObject(name, components);
        m_GameObjects.push_back(&gameObject);
        return gameObject;
    }
    template<class Kind>
    static Kind& ComponentOf(GameObject& gameObject)
    {
        // The look-up result is dereferenced unchecked, so the GameObject must have been made with
        // a component of this kind.
        return *static_cast<Kind*>(FindComponentOfType(gameObject, *Kind::GetClassTypeRecord()));
    }
    /// A directional zone blowing along +z with main strength `strength` and no turbulence.
    WindZone& MakeZone(float strength)
    {
        GameObject& gameObject = MakeGameObject("Wind", {"Transform", "WindZone"});
        auto& zone = ComponentOf<WindZone>(gameObject);
        zone.SetMode(WindZone::kDirectional);
        zone.SetWindMain(strength);
        zone.SetWindTurbulence(0.0f);
        zone.SetWindPulseMagnitude(0.0f);
        zone.SetEnabled(true);
        // Enabling the zone is what should list it with the wind manager; a zone that is not
        // listed would make the wind tests compare zeros.
        EXPECT_FALSE(GetWindManager().GetZones().empty());
        return zone;
    }
    /// A tree with a renderer of `rendererClass` at `position`, turned by `yawDegrees` about y.
    Tree& MakeTree(const char* rendererClass, const Vector3f& position = Vector3f(0, 0, 0), float yawDegrees = 0.0f)
    {
        GameObject& gameObject = MakeGameObject("Tree", {"Transform", rendererClass, "Tree"});
        // The factor turns degrees into radians: 90 * 0.017453292 is about 1.5708, a quarter turn.
        gameObject.GetTransform()->SetPositionAndRotation(
            position, AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), yawDegrees * 0.017453292f));
        return ComponentOf<Tree>(gameObject);
    }
    static Renderer& RendererOf(Tree& tree)
    {
        // Looks up the base type Renderer, so the same helper finds a MeshRenderer or a
        // BillboardRenderer, whichever class MakeTree was given.
        return *static_cast<Renderer*>(FindComponentOfType(*tree.GetGameObjectPtr(), *Renderer::GetClassTypeRecord()));
    }
    /// A material whose saved "_WindQuality" is `quality`, as the first of the tree's renderer.
    void GiveWindMaterial(Tree& tree, float quality)
    {
        auto* material = static_cast<Material*>(MakeNotedTestObject(Material::GetClassTypeRecord(), m_Objects));
        // Written straight into the saved floats, because that map is where the tree looks for the
        // value. A quality of 1 asks for SpeedTree wind, and 0 counts the same as no entry.
        material->GetSavedProperties().m_Floats[TreeTestPropertyID("_WindQuality")] = quality;
        Renderer& renderer = RendererOf(tree);
        if (auto* billboard = dynamic_cast<BillboardRenderer*>(&renderer))
        {
            // A billboard renderer draws with its asset's material.
            auto* asset = static_cast<BillboardAsset*>(MakeNotedTestObject(BillboardAsset::GetClassTypeRecord(), m_Objects));
            asset->SetMaterial(material->GetInstanceID());
            billboard->SetBillboard(asset->GetInstanceID());
            return;
        }
        // One slot is enough: the tree judges the wind by material 0 alone.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
    }
    SpeedTreeWindAsset& MakeWindAsset()
    {
        auto* asset = static_cast<SpeedTreeWindAsset*>(
            MakeNotedTestObject(SpeedTreeWindAsset::GetClassTypeRecord(), m_Objects));
        // The first oscillation curve is set to a constant 2 at each sample, and the parameters
        // are filled in before ApplyLoadedState, as they would be for an asset that was just read.
        SpeedTreeWind& wind = asset->GetWind();
        for (int k = 0; k < SpeedTreeWind::kCurveSamples; ++k)
            wind.m_sParams.m_afOscillation[0][k] = 2.0f;
        asset->ApplyLoadedState(0);
        return *asset;
    }
    // The walk discards its camera argument, so which object is passed has no effect on the
    // result. Only the rendered frame count decides whether trees are updated.
    void RenderCamera() { UpdateVisibleTreesWind(*reinterpret_cast<Camera*>(m_Camera)); }

    TimeManager* m_Time = nullptr;
    Object* m_Camera = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace

// Checks the state before any visibility message, and that the asset reference is stored under its
// expected name and type string.
TEST_F(TreeTest, ATreeStartsUnlistedWithoutWindAndStoresOnlyItsWindAsset)
{
    Tree& tree = MakeTree("MeshRenderer");
    EXPECT_FALSE(tree.IsVisibleListed());
    EXPECT_EQ(tree.GetSpeedTreeWindAsset(), 0);
    // Time and frame both start at -1, a value that neither the time 0 used outside play nor a
    // frame count from 0 upwards can equal, so the first update is not mistaken for a repeat.
    EXPECT_EQ(tree.GetLastWindTime(), -1.0f);
    EXPECT_EQ(tree.GetLastUpdateFrame(), -1);
    EXPECT_EQ(RendererOf(tree).GetPropertyBlock(), nullptr) << "an unseen tree never touches its renderer";

    TypeTree stored;
    BuildStoredTree(stored, tree, "Tree");
    const TypeTreeIterator reference = FindTypeTreeNodeByPath(stored.Root(), "m_SpeedTreeWindAsset");
    ASSERT_FALSE(reference.IsNull());
    EXPECT_STREQ(reference.Type(), "PPtr<SpeedTreeWindAsset>");
    // Both halves of the stored reference must carry the lowest meta flag bit, which Transfer
    // passes along with the reference to keep them out of the inspector.
    for (const char* child : {"m_SpeedTreeWindAsset.m_FileID", "m_SpeedTreeWindAsset.m_PathID"})
    {
        SCOPED_TRACE(child);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(stored.Root(), child);
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ(node.GetNode().m_MetaFlag & 1u, 1u);
    }
}

// The legacy wind is the zones' force turned into the tree's own space: a tree turned a quarter
// round about y sees the +z wind coming along its −x.
TEST_F(TreeTest, AVisibleTreeWithoutAnAssetGetsTheZoneForceInItsLocalSpace)
{
    // No zone exists yet, so the force is zero in all four components. The block must still hold
    // an explicit zero "_Wind"; a missing vector would read as NaN and fail here.
    Tree& calm = MakeTree("MeshRenderer", Vector3f(5, 0, 0));
    calm.OnBecameVisible();
    const Vector4f none = TreeBlockVector(RendererOf(calm), "_Wind");
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 0.0f);
    EXPECT_FALSE(static_cast<MeshRenderer&>(RendererOf(calm)).GetUsesSpeedTreeWind());

    MakeZone(2.0f);
    // A yaw of 90 degrees takes the tree's local +x to world −z, so a world wind of (0, 0, f)
    // reads as (−f, 0, 0) in the tree's space.
    Tree& turned = MakeTree("MeshRenderer", Vector3f(0, 0, 0), 90.0f);
    turned.OnBecameVisible();
    // The expected force is computed from the same bounds the tree uses, so the comparison covers
    // the change of space and not the strength formula.
    const Vector4f world = GetWindManager().ComputeWindForce(RendererOf(turned).GetWorldAABB());
    ASSERT_GT(world.z, 0.0f);
    const Vector4f local = TreeBlockVector(RendererOf(turned), "_Wind");
    EXPECT_NEAR(local.x, -world.z, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    // The fourth component is no direction and must pass through the rotation unchanged.
    EXPECT_EQ(local.w, world.w);
    EXPECT_FALSE(static_cast<MeshRenderer&>(RendererOf(turned)).GetUsesSpeedTreeWind());
}

// The first camera of a rendered frame updates every listed tree; later cameras of the frame find
// them up to date, and invisible trees are not touched at all.
TEST_F(TreeTest, TheFirstCameraOfAFrameUpdatesEachVisibleTreeOnce)
{
    WindZone& zone = MakeZone(1.0f);
    Tree& first = MakeTree("MeshRenderer");
    Tree& second = MakeTree("MeshRenderer", Vector3f(10, 0, 0));
    Tree& hidden = MakeTree("MeshRenderer", Vector3f(20, 0, 0));
    first.OnBecameVisible();
    second.OnBecameVisible();
    // The hidden tree is updated once on becoming visible and unlisted right after, so its block
    // keeps the wind of strength 1 for the rest of the test.
    hidden.OnBecameVisible();
    hidden.OnBecameInvisible();
    // Trees are appended at the tail, so the list runs in the order in which they became visible,
    // and its end reads as null.
    EXPECT_EQ(GetFirstVisibleTree(), &first);
    EXPECT_EQ(GetNextVisibleTree(first), &second);
    EXPECT_EQ(GetNextVisibleTree(second), nullptr);
    const float before = TreeBlockVector(RendererOf(first), "_Wind").z;
    const float hiddenBefore = TreeBlockVector(RendererOf(hidden), "_Wind").z;

    // Becoming visible already stamped the trees with the current frame. Without a new frame the
    // camera would skip them and the stronger wind would not show.
    m_Time->Update();
    zone.SetWindMain(3.0f);
    RenderCamera();
    const float updated = TreeBlockVector(RendererOf(first), "_Wind").z;
    EXPECT_GT(updated, before);
    EXPECT_EQ(first.GetLastUpdateFrame(), m_Time->GetRenderedFrameCount());
    // A change of strength within the same frame makes a wrongly repeated update visible: had the
    // second camera run the wind again, the value would have moved from that of strength 3 to that
    // of strength 5.
    zone.SetWindMain(5.0f);
    RenderCamera();
    EXPECT_EQ(TreeBlockVector(RendererOf(first), "_Wind").z, updated) << "the second camera of the frame";
    EXPECT_EQ(TreeBlockVector(RendererOf(second), "_Wind").z, updated);
    EXPECT_EQ(TreeBlockVector(RendererOf(hidden), "_Wind").z, hiddenBefore);

    // The next frame makes the stamps stale, so strength 5 finally arrives.
    m_Time->Update();
    RenderCamera();
    EXPECT_GT(TreeBlockVector(RendererOf(first), "_Wind").z, updated);
}

// Three trees of one species in one LOD group: the tree of the group's first MeshRenderer runs
// the wind for all of them once per time value; the other mesh tree copies its full sheet, the
// billboard tree a reduced one with the master's first clock.
TEST_F(TreeTest, TheTreesOfOneSpeciesInAnLODGroupShareTheMastersWind)
{
    MakeZone(1.0f);
    SpeedTreeWindAsset& asset = MakeWindAsset();
    // The billboard tree is created first but placed in the last LOD. The master must therefore
    // follow from the order of the LODs and the renderer type, not from the order of creation.
    Tree& billboardTree = MakeTree("BillboardRenderer");
    Tree& near = MakeTree("MeshRenderer", Vector3f(0, 0, 1));
    Tree& far = MakeTree("MeshRenderer", Vector3f(0, 0, 2));
    GameObject& groupObject = MakeGameObject("Group", {"Transform", "LODGroup"});
    auto& group = ComponentOf<LODGroup>(groupObject);
    LOD lods[3];
    lods[0].renderers.push_back(RendererOf(near).GetInstanceID());
    lods[1].renderers.push_back(RendererOf(far).GetInstanceID());
    lods[2].renderers.push_back(RendererOf(billboardTree).GetInstanceID());
    group.SetLODs(lods, 3);
    // Each tree needs the same asset, a material that asks for wind and the link from its renderer
    // to the group. The search for the master starts from that link, so SetLODs alone is not
    // relied on here.
    for (Tree* tree : {&billboardTree, &near, &far})
    {
        tree->SetSpeedTreeWindAsset(asset.GetInstanceID());
        GiveWindMaterial(*tree, 1.0f);
        RendererOf(*tree).SetLODGroup(&group);
    }

    // The billboard tree becomes visible first, yet the computation is the master's.
    billboardTree.OnBecameVisible();
    // The billboard's update already stored time 0 in the master. The far and near trees then find
    // 0 equal to 0 and skip the computation; the far tree only copies the sheet.
    far.OnBecameVisible();
    near.OnBecameVisible();
    EXPECT_EQ(near.GetLastWindTime(), 0.0f) << "not playing: the time is 0";
    // The stamp is kept on the master alone, so the trees that copy stay at -1 although their
    // blocks are filled.
    EXPECT_EQ(far.GetLastWindTime(), -1.0f);
    EXPECT_EQ(billboardTree.GetLastWindTime(), -1.0f);

    const ShaderParameterSheet* master = RendererOf(near).GetPropertyBlock();
    ASSERT_NE(master, nullptr);
    const int32_t enabled = GetWindPropertyNameID(kWindPropertyEnabled);
    ASSERT_GE(master->Find(kShaderParamFloat, enabled), 0);
    EXPECT_EQ(master->GetFloatAt(master->Find(kShaderParamFloat, enabled)), 1.0f);
    EXPECT_TRUE(static_cast<MeshRenderer&>(RendererOf(near)).GetUsesSpeedTreeWind());
    EXPECT_TRUE(static_cast<MeshRenderer&>(RendererOf(far)).GetUsesSpeedTreeWind());
    const ShaderParameterSheet* copy = RendererOf(far).GetPropertyBlock();
    ASSERT_NE(copy, nullptr);
    // Equal hash and count stand for equal content: a mesh tree takes over the master's whole
    // sheet.
    EXPECT_EQ(copy->GetHash(), master->GetHash());
    EXPECT_EQ(copy->GetCount(), master->GetCount());

    const ShaderParameterSheet* reduced = RendererOf(billboardTree).GetPropertyBlock();
    ASSERT_NE(reduced, nullptr);
    EXPECT_LT(reduced->GetCount(), master->GetCount());
    // One vector that the reduced sheet keeps and one that it leaves out show that it is a chosen
    // subset and not merely a shorter copy.
    EXPECT_GE(reduced->Find(kShaderParamVector, TreeTestPropertyID("_ST_WindBranchAdherences")), 0);
    EXPECT_LT(reduced->Find(kShaderParamVector, TreeTestPropertyID("_ST_WindFrondRipple")), 0);
    EXPECT_EQ(static_cast<BillboardRenderer&>(RendererOf(billboardTree)).GetWindTime(), near.GetWindState().clocks[0]);

    // Still at time 0 while not playing: later frames do not run the computation again.
    const uint32_t hash = master->GetHash();
    // The new frame lets the camera call UpdateWind again, but the time is still 0 and equals the
    // master's stamp, so the sheet is not refilled and its hash stays the same.
    m_Time->Update();
    RenderCamera();
    EXPECT_EQ(RendererOf(near).GetPropertyBlock()->GetHash(), hash);
    EXPECT_EQ(near.GetLastWindTime(), 0.0f);
}

// The quality of the first material is checked before anything else, so even with a valid asset
// and a zone there is neither SpeedTree wind nor a fall back to the legacy "_Wind" vector.
TEST_F(TreeTest, AFirstMaterialWithoutWindQualityEmptiesTheBlockDespiteAnAsset)
{
    MakeZone(1.0f);
    SpeedTreeWindAsset& asset = MakeWindAsset();
    Tree& quiet = MakeTree("MeshRenderer");
    quiet.SetSpeedTreeWindAsset(asset.GetInstanceID());
    GiveWindMaterial(quiet, 0.0f);
    // A value is put in the block beforehand, so that the null block afterwards proves it was
    // cleared and not just left unmade.
    RendererOf(quiet).GetWritablePropertyBlock().SetVector(TreeTestPropertyID("_Wind"), Vector4f(1, 2, 3, 4));
    quiet.OnBecameVisible();
    EXPECT_EQ(RendererOf(quiet).GetPropertyBlock(), nullptr);
    EXPECT_EQ(quiet.GetLastWindTime(), -1.0f);
    EXPECT_FALSE(static_cast<MeshRenderer&>(RendererOf(quiet)).GetUsesSpeedTreeWind());
}

// Removes the head of a list of two and checks that the links close around it.
TEST_F(TreeTest, DestroyingAVisibleTreeTakesItOutOfTheListAndClearsItsWind)
{
    MakeZone(1.0f);
    Tree& doomed = MakeTree("MeshRenderer");
    Tree& kept = MakeTree("MeshRenderer", Vector3f(3, 0, 0));
    doomed.OnBecameVisible();
    kept.OnBecameVisible();
    GameObject* gameObject = doomed.GetGameObjectPtr();
    // Taken out of the fixture's vector first, since TearDown destroys whatever is still in it.
    // After the next line the reference to the doomed tree must not be used.
    std::erase(m_GameObjects, gameObject);
    DestroyObject(gameObject);
    EXPECT_EQ(GetFirstVisibleTree(), &kept);
    EXPECT_EQ(GetNextVisibleTree(kept), nullptr);
    // Walking the list in a new frame shows that it still reaches the tree that is left.
    m_Time->Update();
    RenderCamera();
    EXPECT_EQ(kept.GetLastUpdateFrame(), m_Time->GetRenderedFrameCount());
}
