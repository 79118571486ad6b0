// CanvasRenderer: which setters flag what, the material slots and their bounds errors, the copy of
// the state into the main and pop entries, the sub-mesh limit, the list totals with culling and
// the pop instruction, the inactive rule, Clear, and the release of entries and geometry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Components/CanvasRenderer.h"

namespace
{
// Attaches renderers to a canvas by hand, so a test decides when an entry exists and when state is
// synced. GameObjects and renderers go into m_Objects of the base fixture, while the canvas,
// meshes and materials go into m_Assets and are destroyed here. m_Renderers lists the renderers a
// second time, just so that TearDown can release them before any asset goes.
class CanvasRendererTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        EnsureAllClassesRegistered();
        CanvasRenderer::InitializeClass();
        // Comes after the class setup above, so the handlers registered there are in the table
        // when it is built.
        GetMessageHandlerTable().Build();
        // A canvas on no GameObject: its entry list and fence, outside the UI manager's sets.
        m_Canvas = static_cast<Canvas*>(CreateObjectOfType(Canvas::GetClassTypeRecord()));
        // The canvas is the first asset and so is destroyed before the meshes. The renderers must
        // have given back their entries by then, since those live in this canvas's list.
        m_Assets.push_back(m_Canvas);
    }
    // Order matters: renderers release, then assets are destroyed, then the base fixture cleans
    // up. One test has already released a renderer by itself, so releasing twice has to be
    // harmless.
    void TearDown() override
    {
        // Renderers first: they hold references to the meshes' geometry.
        for (CanvasRenderer* renderer : m_Renderers)
            renderer->ReleaseBeforeDestroy();
        for (Object* object : m_Assets)
            DestroyObjectInstance(object);
        TransformTest::TearDown();
    }

    // An active GameObject named `name` under `parent`, with a renderer.
    CanvasRenderer& MakeRenderer(const char* name, Transform* parent = nullptr)
    {
        Transform& transform = MakeTransform(name, false);
        if (parent != nullptr)
            LinkChild(*parent, transform);
        CanvasRenderer* renderer = static_cast<CanvasRenderer*>(CreateObjectOfType(CanvasRenderer::GetClassTypeRecord()));
        m_Objects.push_back(renderer);
        m_Renderers.push_back(renderer);
        transform.GetGameObjectPtr()->AppendComponent(*renderer);
        return *renderer;
    }
    void Activate(Transform& root)
    {
        // The hierarchy is built for the given root, but the loop goes through every GameObject
        // made so far, including ones under other roots. Calling it again for a second root
        // therefore activates the first tree's objects once more.
        BuildTransformHierarchy(root);
        for (Object* object : m_Objects)
        {
            if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
                static_cast<GameObject*>(object)->Activate();
        }
    }
    Transform& TransformOf(CanvasRenderer& renderer) { return *renderer.GetGameObjectPtr()->GetTransform(); }

    // A mesh of `subMeshes` quads (4 vertices, 6 indices each), named "quads".
    Mesh& MakeMesh(uint32_t subMeshes)
    {
        // Positions repeat every four vertices as (0,0), (1,0), (0,1), (1,1), so the quads lie on
        // top of each other and the bounds are (0,0) to (1,1) for any number of sub-meshes. The
        // bounds checks in the tests rely on that.
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Assets.push_back(mesh);
        mesh->SetName("quads");
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < subMeshes * 4; ++i)
            positions.push_back(Vector3f(float(i % 2), float(i / 2 % 2), 0.0f));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        // The count is set before the indices, as SetIndices16 below addresses a sub-mesh by its
        // number.
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            // First vertex of this quad. Sub-mesh 1 has b = 4 and the indices 4, 5, 6, 6, 5, 7.
            const uint16_t b = uint16_t(s * 4);
            const uint16_t indices[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
            mesh->SetIndices16(indices, 6, s, kPrimitiveTriangles, true);
        }
        return *mesh;
    }
    Material& MakeMaterial()
    {
        Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        m_Assets.push_back(material);
        return *material;
    }
    void Attach(CanvasRenderer& renderer, bool pop = false)
    {
        renderer.AttachToCanvas(m_Canvas, pop);
    }
    // Looks the entry up through the handle the renderer keeps. The result is dereferenced
    // unchecked, so the renderer has to be attached first; the same goes for the pop entry.
    CanvasRenderEntry& MainEntry(CanvasRenderer& renderer) { return *List().GetEntry(renderer.GetRenderEntry()); }
    CanvasRenderEntry& PopEntry(CanvasRenderer& renderer) { return *List().GetEntry(renderer.GetPopEntry()); }
    CanvasRenderEntryList& List() { return m_Canvas->GetRenderEntryList(); }

    Canvas* m_Canvas = nullptr;
    std::vector<CanvasRenderer*> m_Renderers;
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(CanvasRendererTest, SettersFlagOnlyRealChangesAndColourAlways)
{
    struct Case
    {
        const char* name;
        std::function<void(CanvasRenderer&, Material&)> act;
        // The exact value is compared, so a setter that flags too much fails as well as one that
        // flags too little. The bit 0x800 is part of every non-zero value in the table, and the
        // remaining bits tell the kinds of change apart.
        uint16_t flags;
    };
    const Vector4f rect(1.0f, 2.0f, 3.0f, 4.0f);
    // The zero rows are calls that repeat the initial state, plus the pop instruction, which
    // changes a value without flagging it. Setting white on a white renderer still gives 0x840, so
    // colour is not compared, and the null mesh is flagged although there was none before.
    const std::vector<Case> cases = {
        {"same colour", [](CanvasRenderer& r, Material&) { r.SetColor(ColorRGBAf(1, 1, 1, 1)); }, 0x840},
        {"alpha", [](CanvasRenderer& r, Material&) { r.SetAlpha(0.5f); }, 0x840},
        {"cull unchanged", [](CanvasRenderer& r, Material&) { r.SetCull(false); }, 0},
        {"cull", [](CanvasRenderer& r, Material&) { r.SetCull(true); }, 0xa00},
        {"clip", [&](CanvasRenderer& r, Material&) { r.EnableRectClipping(rect); }, 0x810},
        {"unclip while off", [](CanvasRenderer& r, Material&) { r.DisableRectClipping(); }, 0},
        {"same material count", [](CanvasRenderer& r, Material&) { r.SetMaterialCount(0); }, 0},
        {"material count", [](CanvasRenderer& r, Material&) { r.SetMaterialCount(2); }, 0x808},
        {"material", [](CanvasRenderer& r, Material& m) { r.SetMaterialCount(1); r.SetMaterial(&m, 0); }, 0x808},
        {"no texture again", [](CanvasRenderer& r, Material&) { r.SetTexture(nullptr); r.SetAlphaTexture(nullptr); }, 0},
        {"mesh", [](CanvasRenderer& r, Material&) { r.SetMesh(nullptr); }, 0x825},
        {"pop instruction", [](CanvasRenderer& r, Material&) { r.SetHasPopInstruction(true); }, 0},
        {"canvas group", [](CanvasRenderer& r, Material&) { r.OnCanvasGroupChanged(); }, 0x880},
    };
    Material& material = MakeMaterial();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh renderer per case keeps flags from adding up across rows. It is neither
        // activated nor attached, so the setters flag their changes without needing a canvas
        // entry.
        CanvasRenderer& renderer = MakeRenderer(c.name);
        c.act(renderer, material);
        EXPECT_EQ(renderer.GetDirtyFlags(), c.flags);
    }
}

TEST_F(CanvasRendererTest, RepeatedValuesLeaveASyncedRendererClean)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    // Both activation and an attached entry are needed here, since otherwise the sync below would
    // leave the flags standing and the zero check would fail.
    Activate(TransformOf(renderer));
    Attach(renderer);
    Material& material = MakeMaterial();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(&material, 0);
    renderer.EnableRectClipping(Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    renderer.SyncDirtyState();
    renderer.SetMaterial(&material, 0);
    renderer.EnableRectClipping(Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    // Just the last component differs, which shows that the whole rectangle is compared.
    renderer.EnableRectClipping(Vector4f(1.0f, 2.0f, 3.0f, 4.5f));
    EXPECT_EQ(renderer.GetDirtyFlags(), 0x810);
    renderer.SyncDirtyState();
    // Emptying a filled slot is a real change, unlike setting null where the slot is already
    // empty.
    renderer.SetMaterial(nullptr, 0);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0x808);
}

TEST_F(CanvasRendererTest, MaterialSlotsRefuseIndexesOutsideTheArray)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    Material& material = MakeMaterial();
    using Getter = Material* (CanvasRenderer::*)(int32_t) const;
    using Setter = void (CanvasRenderer::*)(Material*, int32_t);
    using Counter = void (CanvasRenderer::*)(int32_t);
    // Main and pop slots have the same interface, so member function pointers let one loop run the
    // same checks on both.
    struct Slots
    {
        const char* name;
        Getter get;
        Setter set;
        Counter count;
    };
    for (const Slots& s : {Slots {"main", &CanvasRenderer::GetMaterial, &CanvasRenderer::SetMaterial, &CanvasRenderer::SetMaterialCount},
             Slots {"pop", &CanvasRenderer::GetPopMaterial, &CanvasRenderer::SetPopMaterial, &CanvasRenderer::SetPopMaterialCount}})
    {
        SCOPED_TRACE(s.name);
        (renderer.*s.count)(2);
        {
            // Each capture has its own scope, so messages from one step cannot be counted in the
            // next.
            LogCapture capture;
            // Slot 1 exists but is empty, while 2 and -1 lie outside the array. The getter answers
            // null in all three cases, so callers cannot tell an empty slot from a bad index by
            // the result.
            EXPECT_EQ((renderer.*s.get)(1), nullptr);
            EXPECT_EQ((renderer.*s.get)(2), nullptr);
            EXPECT_EQ((renderer.*s.get)(-1), nullptr);
            EXPECT_TRUE(capture.Entries().empty()) << "out-of-range getters are silent";
        }
        // With two slots, 2 is the first index past the end. The negative index must be caught
        // separately from it, or it would address memory before the array.
        for (int32_t index : {2, -1})
        {
            LogCapture capture;
            (renderer.*s.set)(&material, index);
            EXPECT_EQ(capture.CountContaining("Failed setting material. Index is out of bounds."), 1u);
        }
        (renderer.*s.set)(&material, 1);
        // The rejected calls wrote nothing: the material appears in slot 1 alone and slot 0 is
        // still null.
        EXPECT_EQ((renderer.*s.get)(1), &material);
        EXPECT_EQ((renderer.*s.get)(0), nullptr);
        {
            LogCapture capture;
            (renderer.*s.count)(-3);
            // A negative count is reported once and the array is left as it was, which the checks
            // after it confirm for the slot and for the count.
            EXPECT_EQ(capture.Entries().size(), 1u);
        }
        EXPECT_EQ((renderer.*s.get)(1), &material) << "a negative count changes nothing";
    }
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(renderer.GetPopMaterialCount(), 2);
}

TEST_F(CanvasRendererTest, SyncCopiesTheStateIntoBothEntries)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    Transform& transform = TransformOf(renderer);
    Activate(transform);
    // The renderer moves along x and the canvas matrix along y, so the bounds below show whether
    // both transforms were applied.
    transform.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    List().m_CanvasMatrix.SetTranslate(Vector3f(0.0f, 5.0f, 0.0f));
    // Depths read as -1 until the renderer has an entry in a canvas.
    EXPECT_EQ(renderer.GetRelativeDepth(), -1);
    EXPECT_EQ(renderer.GetAbsoluteDepth(), -1);

    Mesh& mesh = MakeMesh(5);
    Material& a = MakeMaterial();
    Material& b = MakeMaterial();
    renderer.SetMesh(&mesh);
    // Fewer materials than sub-meshes, with slot 1 left empty, so the draw count and the ID of an
    // unset slot can both be checked.
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(&a, 0);
    renderer.SetMaterial(&b, 2);
    renderer.SetPopMaterialCount(1);
    renderer.SetPopMaterial(&b, 0);
    renderer.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    renderer.EnableRectClipping(Vector4f(1.0f, 2.0f, 30.0f, 40.0f));
    Attach(renderer);
    // Set before the pop entry is attached and before the sync, which reads it when it works out
    // the list totals.
    renderer.SetHasPopInstruction(true);
    Attach(renderer, true);
    // Attaching may leave flags on the list. They are cleared so that the geometry flag checked
    // below comes from the sync.
    List().m_Flags = 0;
    renderer.SyncDirtyState();

    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    EXPECT_NE(List().m_Flags & CanvasRenderEntryList::kGeometryChanged, 0);
    EXPECT_EQ(renderer.GetRelativeDepth(), 0);
    CanvasRenderEntry& main = MainEntry(renderer);
    CanvasRenderEntry& pop = PopEntry(renderer);
    // The draw count is the smaller of material count and sub-mesh count. The pop entry uses its
    // own material array and so gets 1 from the same mesh.
    EXPECT_EQ(main.m_DrawCount, 3) << "three materials over five sub-meshes";
    EXPECT_EQ(pop.m_DrawCount, 1);
    EXPECT_EQ(main.m_MaterialIDs[0], a.GetInstanceID());
    // An empty slot still takes up its draw and is written as ID 0, so later materials keep their
    // sub-mesh.
    EXPECT_EQ(main.m_MaterialIDs[1], 0);
    EXPECT_EQ(main.m_MaterialIDs[2], b.GetInstanceID());
    EXPECT_EQ(pop.m_MaterialIDs[0], b.GetInstanceID());
    // The pop entry was attached after the main one and follows it in the order.
    EXPECT_EQ(pop.m_OrderIndex, 1);
    // Apart from materials and draw count, both entries receive the same state: geometry, colour,
    // clipping and bounds.
    for (CanvasRenderEntry* entry : {&main, &pop})
    {
        EXPECT_EQ(entry->m_SharedGeometry, renderer.GetSharedGeometry());
        EXPECT_EQ(entry->m_Color, ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
        EXPECT_TRUE(entry->m_ClipEnabled);
        EXPECT_EQ(entry->m_ClipRect.z, 30.0f);
        // The canvas matrix after the local-to-world one: (10, 5) for the mesh's (0, 0).
        EXPECT_EQ(entry->m_CanvasBounds.m_Min, Vector3f(10.0f, 5.0f, 0.0f));
        EXPECT_EQ(entry->m_CanvasBounds.m_Max, Vector3f(11.0f, 6.0f, 0.0f));
    }
    // The entries hold references of their own, so the geometry stays alive for them even if the
    // renderer lets go first.
    EXPECT_EQ(renderer.GetSharedGeometry()->GetRefCount(), 4) << "mesh, renderer and both entries";
    // The totals go by the sub-meshes of the mesh and not by what is drawn: 5 * 4 = 20 vertices,
    // doubled to 40, although the entries draw three and one sub-meshes. The indices come to 5 * 6
    // * 2 = 60.
    EXPECT_EQ(List().m_VertexTotal, 5 * 4 * 2) << "the pop instruction doubles the counts";
    EXPECT_EQ(List().m_IndexTotal, 5 * 6 * 2);

    // Later changes reach the entries only through a sync.
    renderer.SetColor(ColorRGBAf(0, 0, 0, 1));
    renderer.DisableRectClipping();
    // The reference taken earlier still reads the old colour, because the setter touches the
    // renderer and its flags but not the entry.
    EXPECT_EQ(main.m_Color.r, 0.5f);
    renderer.SyncDirtyState();
    EXPECT_EQ(main.m_Color, ColorRGBAf(0, 0, 0, 1));
    EXPECT_FALSE(pop.m_ClipEnabled);
}

TEST_F(CanvasRendererTest, MeshesBeyondEightSubMeshesWarnAndDrawEight)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    Activate(TransformOf(renderer));
    Mesh& mesh = MakeMesh(9);
    // Nine materials make sure that the limit of eight, and not a short material array, decides
    // the draw count.
    renderer.SetMaterialCount(9);
    Attach(renderer);
    {
        LogCapture capture;
        renderer.SetMesh(&mesh);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Mesh 'quads' has more than the 8 submeshes. Extra submeshes will be ignored.");
        // The message carries the mesh's ID and not the renderer's, so the log entry leads to the
        // asset that is too large.
        EXPECT_EQ(entries[0].instanceID, mesh.GetInstanceID());
    }
    renderer.SyncDirtyState();
    EXPECT_EQ(MainEntry(renderer).m_DrawCount, 8);
    // Extra sub-meshes are left out of the totals too: 32 vertices rather than 36, and 48 indices
    // rather than 54.
    EXPECT_EQ(List().m_VertexTotal, 8 * 4);
    EXPECT_EQ(List().m_IndexTotal, 8 * 6);

    LogCapture capture;
    // Exactly eight sub-meshes are still within the limit and give no warning.
    renderer.SetMesh(&MakeMesh(8));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(CanvasRendererTest, TotalsFollowCullingAndLeaveWithTheRenderer)
{
    Transform& root = MakeTransform("root", false);
    CanvasRenderer& first = MakeRenderer("first", &root);
    CanvasRenderer& second = MakeRenderer("second", &root);
    Activate(root);
    Mesh& mesh = MakeMesh(2);
    // Two quads give each renderer 8 vertices and 12 indices, so the list holds 16 and 24 once
    // both are synced. They share one mesh, yet each adds its full share.
    for (CanvasRenderer* renderer : {&first, &second})
    {
        renderer->SetMesh(&mesh);
        Attach(*renderer);
        renderer->SyncDirtyState();
    }
    EXPECT_EQ(List().m_VertexTotal, 16);
    // A culled renderer keeps its entry. Its share is taken out of the totals during the sync, and
    // put back the same way when culling ends, so the totals are not counted up twice.
    first.SetCull(true);
    first.SyncDirtyState();
    EXPECT_TRUE(MainEntry(first).m_Culled);
    EXPECT_EQ(List().m_VertexTotal, 8);
    EXPECT_EQ(List().m_IndexTotal, 12);
    first.SetCull(false);
    first.SyncDirtyState();
    EXPECT_EQ(List().m_VertexTotal, 16);
    EXPECT_EQ(List().m_IndexTotal, 24);

    // This raw pointer stays usable after the release because the mesh still holds its own
    // reference.
    SharedMeshGeometry* geometry = first.GetSharedGeometry();
    // One reference for the mesh, one for each of the two renderers and one for each of their
    // entries make 5.
    EXPECT_EQ(geometry->GetRefCount(), 5);
    // No sync follows: releasing takes the entry out of the list and lowers the totals at once.
    first.ReleaseBeforeDestroy();
    EXPECT_FALSE(first.GetRenderEntry().HasEntry());
    EXPECT_EQ(List().m_VertexTotal, 8) << "only the other renderer's share stays";
    EXPECT_EQ(geometry->GetRefCount(), 3) << "the renderer and its entry let go";
}

TEST_F(CanvasRendererTest, InactiveRenderersWaitUnlessClearedOrLoaded)
{
    Transform& root = MakeTransform("root", false);
    CanvasRenderer& renderer = MakeRenderer("r", &root);
    BuildTransformHierarchy(root);
    // Never activated: the GameObject is inactive.
    Attach(renderer);
    renderer.SetColor(ColorRGBAf(0, 1, 0, 1));
    renderer.SyncDirtyState();
    // The entry still has its initial white, because a sync on an inactive renderer copies nothing
    // and keeps the flags for later.
    EXPECT_EQ(MainEntry(renderer).m_Color, ColorRGBAf(1, 1, 1, 1));
    EXPECT_NE(renderer.GetDirtyFlags(), 0) << "the flags wait";

    // After Clear the next sync goes through although the GameObject is still inactive, so a
    // cleared renderer does not leave old content in the canvas. The entry was white already, and
    // it is the flags falling to 0 that show the sync ran.
    renderer.Clear();
    renderer.SyncDirtyState();
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    EXPECT_EQ(MainEntry(renderer).m_Color, ColorRGBAf(1, 1, 1, 1)) << "Clear made the colour white again";

    CanvasRenderer& detached = MakeRenderer("detached", &root);
    detached.SetColor(ColorRGBAf(0, 0, 1, 1));
    detached.SyncDirtyState();
    // The flags must survive, so that the colour set before attaching is not lost once an entry
    // exists.
    EXPECT_EQ(detached.GetDirtyFlags(), 0x840) << "without entry nothing is copied";
}

TEST_F(CanvasRendererTest, ClearKeepsPopMaterialsClippingAndCulling)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    Activate(TransformOf(renderer));
    Material& material = MakeMaterial();
    Mesh& mesh = MakeMesh(1);
    renderer.SetMesh(&mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(&material, 0);
    renderer.SetPopMaterialCount(1);
    renderer.SetPopMaterial(&material, 0);
    renderer.EnableRectClipping(Vector4f(0, 0, 5, 5));
    renderer.SetCull(true);
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    Attach(renderer);
    // Syncing first brings the flags to 0, so the value checked after Clear is made by Clear
    // alone.
    renderer.SyncDirtyState();

    renderer.Clear();
    // The value joins the flags that the setter table shows for colour (0x840), materials (0x808)
    // and mesh (0x825), which give 0x86d, with 0x400 added. The 0x10 and 0x200 seen there for
    // clipping and culling are missing, in line with both being kept.
    EXPECT_EQ(renderer.GetDirtyFlags(), 0xc6d);
    EXPECT_EQ(renderer.GetSharedGeometry(), nullptr);
    // Without geometry the bounds are marked invalid and not set to an empty box at the origin.
    EXPECT_FALSE(renderer.GetLocalBounds().IsValid());
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    EXPECT_EQ(renderer.GetColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(renderer.GetPopMaterial(0), &material);
    EXPECT_TRUE(renderer.HasRectClipping());
    EXPECT_TRUE(renderer.GetCull());
    renderer.SyncDirtyState();
    EXPECT_EQ(MainEntry(renderer).m_SharedGeometry, nullptr);
    EXPECT_EQ(MainEntry(renderer).m_DrawCount, 0);
    EXPECT_EQ(MainEntry(renderer).m_MaterialIDs[0], 0);
    // The renderer let go of the geometry in Clear and the entry in the sync after it, which
    // leaves the mesh's own reference.
    EXPECT_EQ(mesh.GetGeometry().GetRefCount(), 1);
}

TEST_F(CanvasRendererTest, InheritedAlphaIsReadAgainWhenAGroupAboveChanges)
{
    Transform& root = MakeTransform("root", false);
    CanvasRenderer& renderer = MakeRenderer("r", &root);
    CanvasGroup* group = static_cast<CanvasGroup*>(CreateObjectOfType(CanvasGroup::GetClassTypeRecord()));
    m_Objects.push_back(group);
    // The group sits on the parent, so the renderer can learn of a change just through the message
    // sent down the subtree.
    root.GetGameObjectPtr()->AppendComponent(*group);
    Activate(root);
    Attach(renderer);
    renderer.SyncDirtyState();
    EXPECT_EQ(MainEntry(renderer).m_InheritedAlpha, 1.0f);

    group->SetAlpha(0.25f);
    // The value is masked because the announcement may come with other bits, as 0x880 does in the
    // setter table. The message carries no alpha: the new value is read during the next sync.
    EXPECT_EQ(renderer.GetDirtyFlags() & kCanvasDirtyInheritedAlpha, kCanvasDirtyInheritedAlpha) << "the message reached the renderer";
    renderer.SyncDirtyState();
    EXPECT_EQ(MainEntry(renderer).m_InheritedAlpha, 0.25f);
}

TEST_F(CanvasRendererTest, TransformChangesReachTheEntryOnlyWhileListening)
{
    Transform& root = MakeTransform("root", false);
    Transform& other = MakeTransform("other", false);
    CanvasRenderer& renderer = MakeRenderer("r", &root);
    Activate(root);
    Activate(other);
    // Changes left over from building and activating the trees are worked off first, so the
    // renderer does not count as moved before the test moves it.
    CanvasRenderer::ProcessTransformChanges();
    renderer.ApplyLoadedState(0);
    renderer.SetMesh(&MakeMesh(1));
    Attach(renderer);
    // Also clears the flags from the mesh and the attachment, which share bits with the mask
    // checked below.
    renderer.SyncDirtyState();
    EXPECT_FALSE(renderer.GetHasMoved());

    TransformOf(renderer).SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The move is visible here without a call to ProcessTransformChanges in between.
    EXPECT_TRUE(renderer.GetHasMoved());
    // Comparing with the full mask demands all of its bits, where a test for non-zero would accept
    // any one of them.
    EXPECT_EQ(renderer.GetDirtyFlags() & 0x813, 0x813);
    renderer.SyncDirtyState();
    // The mesh starts at x = 0, so the renderer's world position of 3 is the lower bound.
    EXPECT_EQ(MainEntry(renderer).m_CanvasBounds.m_Min.x, 3.0f);

    // Attaching and syncing may have set flags already. With the field at 0, the order flag below
    // can come from the re-parenting alone.
    List().m_Flags = 0;
    TransformOf(renderer).SetParent(&other, 0);
    // The list's flags are read straight from a field, which does not bring pending changes up to
    // date, so they have to be processed by hand first.
    CanvasRenderer::ProcessTransformChanges();
    EXPECT_NE(List().m_Flags & CanvasRenderEntryList::kOrderChanged, 0) << "a re-parented renderer re-sorts its list";
    // Uses up the flags from the re-parenting, so those checked after the deactivation belong to
    // the move to x = 4.
    renderer.SyncDirtyState();

    // Deactivated: the change before it is kept, later ones are not heard.
    TransformOf(renderer).SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    // The component is deactivated directly, with the move still pending. That move has to be
    // taken in before listening stops, or the entry would keep its old place.
    renderer.Deactivate(0);
    EXPECT_EQ(renderer.GetDirtyFlags() & 0x813, 0x813);
    renderer.SyncDirtyState();
    // Clear followed by a sync removes what the earlier move left behind, so the last check
    // concerns the move to x = 5 alone.
    renderer.Clear();
    renderer.SyncDirtyState();
    TransformOf(renderer).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(renderer.GetHasMoved());
}

TEST_F(CanvasRendererTest, TexturesGiveTheirIDTexelSizeAndAlphaOnlyFlag)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    Activate(TransformOf(renderer));
    Attach(renderer);
    // Textures take their IDs from the device.
    InstalledTracingGfxDevice device;
    // These textures stay out of m_Assets because TearDown runs after the local device is gone.
    // They are destroyed at the end of the test, while the device still exists.
    std::vector<Texture2D*> textures;
    auto makeTexture = [&](int32_t width, int32_t height, int32_t format) -> Texture2D& {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        textures.push_back(texture);
        // EXPECT and not ASSERT, because ASSERT returns without a value and the lambda has to
        // return a texture.
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, format, 0, 1, -1, 0));
        return *texture;
    };
    Texture2D& colour = makeTexture(64, 32, kTexFormatRGBA32);
    Texture2D& alpha = makeTexture(8, 8, kTexFormatAlpha8);
    // Uses up the flags from attaching, so the next check sees what SetTexture adds and nothing
    // else.
    renderer.SyncDirtyState();

    renderer.SetTexture(&colour);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0x808);
    renderer.SyncDirtyState();
    // The sync writes into the existing entry, so this one reference shows the new values after
    // each of the later syncs.
    const CanvasRenderEntry& entry = MainEntry(renderer);
    EXPECT_EQ(entry.m_TextureID, int32_t(colour.GetTextureID()));
    // One over width and height come first, then the size itself: 1/64, 1/32, 64, 32.
    EXPECT_EQ(entry.m_TexelSize, Vector4f(1.0f / 64.0f, 1.0f / 32.0f, 64.0f, 32.0f));
    EXPECT_FALSE(entry.m_AlphaOnlyTexture);

    renderer.SetTexture(&colour);
    EXPECT_EQ(renderer.GetDirtyFlags(), 0) << "the same texture again";
    // The textures swap roles: the Alpha8 one becomes the main texture and sets the alpha-only
    // flag, while the colour one serves as alpha texture and has no part in that flag.
    renderer.SetTexture(&alpha);
    renderer.SetAlphaTexture(&colour);
    renderer.SyncDirtyState();
    EXPECT_TRUE(entry.m_AlphaOnlyTexture);
    EXPECT_EQ(entry.m_AlphaTextureID, int32_t(colour.GetTextureID()));

    // Removing the texture resets everything derived from it. A flag left at true would make the
    // entry treat a missing texture as alpha-only.
    renderer.SetTexture(nullptr);
    renderer.SyncDirtyState();
    EXPECT_EQ(entry.m_TextureID, 0);
    EXPECT_EQ(entry.m_TexelSize, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(entry.m_AlphaOnlyTexture);
    for (Texture2D* texture : textures)
        DestroyObjectInstance(texture);
}

TEST_F(CanvasRendererTest, TheStoredFormIsTheComponentsAlone)
{
    CanvasRenderer& renderer = MakeRenderer("r");
    // Colour and material count are moved off their defaults to show that runtime state does not
    // add fields to the stored form.
    renderer.SetColor(ColorRGBAf(0, 0, 0, 0));
    renderer.SetMaterialCount(3);
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &renderer, int32_t(sizeof(CanvasRenderer)));
    build.TransferRoot(renderer, "CanvasRenderer");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The one field is the link to the GameObject. Colour, materials, mesh and clipping are not
    // stored, so they have to be set again after loading.
    EXPECT_EQ(names, (std::vector<std::string> {"m_GameObject"}));
}
