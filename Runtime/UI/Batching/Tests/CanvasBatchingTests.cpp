// The canvas's draw order and batches: the grid depths of overlapping and batchable items, strict
// runs for nested canvases and items out of the plane, sections and batches with their sheets, the
// vertex limit, colours, and which entries make no draw item; and the entry list's handles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Batching/CanvasDrawItem.h"
#include "Runtime/UI/Batching/CanvasDrawOrder.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

namespace
{
// Every non-zero material ID counts as loaded: the batching is tested apart from the registry.
bool AnyMaterialLoaded(int32_t materialID)
{
    // Zero stays unloaded, so an entry without a material can still be told apart from one whose
    // material counts as loaded.
    return materialID != 0;
}

// What Add needs to fill one entry. The defaults make two plain shapes batchable: same material
// and texture, opaque, unclipped and flat, so a test changes just the field it is about.
struct EntryShape
{
    float x0, y0, x1, y1;
    int32_t material = 1;
    int32_t texture = 10;
    uint32_t vertices = 4;
    // Half the thickness of the bounds: Add spans them from -z to z, so 0 keeps the entry in the
    // canvas plane.
    float z = 0.0f;
    bool nested = false;
    int32_t alphaTexture = 0;
    float alpha = 1.0f;
    bool clip = false;
    // Position and size, not two corners: (5, 6, 50, 60) reaches the sheet as the corners (5, 6)
    // and (55, 66).
    Vector4f clipRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    bool alphaOnly = false;
};

// Takes two opposite corners, not a corner and a size.
EntryShape Rect(float x0, float y0, float x1, float y1, int32_t material = 1, int32_t texture = 10)
{
    EntryShape shape {x0, y0, x1, y1};
    shape.material = material;
    shape.texture = texture;
    return shape;
}

// One canvas frame without the jobs: entries in hierarchy order, expanded, sorted and batched.
class CanvasBatching : public ::testing::Test
{
protected:
    // The mesh itself stays empty. The counts that the batching reads are set on each entry's
    // sub-mesh, so one geometry can serve entries of any size.
    void SetUp() override { m_Geometry = SharedMeshGeometry::Create(kMemGeometry); }
    // Drops the references of the sorted items, then those of the entries, so the count of 1
    // checked below proves that neither expansion nor sorting leaked one. Some tests also call
    // this by hand between cases; SetUp must follow, because the fixture's geometry is released
    // here and the framework runs TearDown once more at the end.
    void TearDown() override
    {
        for (CanvasDrawItem& item : m_Sorted)
            item.ReleaseGeometry();
        m_Sorted.clear();
        JobFence none;
        m_List.ClearEntries(none);
        m_Data.Clear(nullptr);
        EXPECT_EQ(m_Geometry->GetRefCount(), 1);
        m_Geometry->Release();
        // The hook is global, so the linear colour space set by one test would otherwise carry
        // over into the next.
        SetActiveColorSpaceHook(nullptr);
    }

    void Add(const EntryShape& shape)
    {
        // The list keeps pointers to its handles, so each handle is allocated on its own; handles
        // stored directly in the vector would move when it grows.
        m_Handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
        m_List.AddEntry(*m_Handles.back());
        CanvasRenderEntry& entry = *m_List.GetEntry(*m_Handles.back());
        entry.SetCanvasBounds(MinMaxAABB(Vector3f(shape.x0, shape.y0, shape.nested ? 0.0f : -shape.z),
            Vector3f(shape.x1, shape.y1, shape.z)));
        entry.m_NestedCanvas = shape.nested;
        // A nested canvas has no mesh of its own. It leaves here without geometry or material and
        // still becomes a draw item, which later forms its own section.
        if (shape.nested)
            return;
        // The entry stores a plain pointer, so its reference is taken by hand; ClearEntries gives
        // it back.
        m_Geometry->AddRef();
        entry.m_SharedGeometry = m_Geometry;
        entry.m_DrawCount = 1;
        entry.m_MaterialIDs[0] = shape.material;
        entry.m_TextureID = shape.texture;
        entry.m_AlphaTextureID = shape.alphaTexture;
        entry.m_SubMeshes[0].vertexCount = shape.vertices;
        // Six indices for each quad of four vertices: 4 vertices give 6 indices, 10,000 give
        // 15,000.
        entry.m_SubMeshes[0].indexCount = shape.vertices / 4 * 6;
        entry.m_Color.a = shape.alpha;
        entry.m_ClipEnabled = shape.clip;
        entry.m_ClipRect = shape.clipRect;
        entry.m_AlphaOnlyTexture = shape.alphaOnly;
    }

    // Expands every entry (dropping items without geometry, as the expansion job does), sorts with
    // the default cell size and builds the batches.
    void Batch(bool screenSpace = true, ColorRGBAf canvasColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f))
    {
        std::vector<CanvasDrawItem> items;
        for (const CanvasRenderEntry& entry : m_List.m_Entries)
        {
            // A draw count below 1 still gets one pass, so entries without sub-meshes, such as
            // nested canvases, reach ExpandRenderEntry, which decides whether they are drawn.
            for (int32_t s = 0; s < std::max(entry.m_DrawCount, 1); ++s)
            {
                CanvasDrawItem item;
                ExpandRenderEntry(item, entry, s, screenSpace, AnyMaterialLoaded);
                if (!item.m_HasGeometry)
                    continue;
                // Counts the kept items only, so the numbers have no gaps: when the second of
                // three entries is dropped, the third gets 1. Order and DepthOf speak of these
                // numbers, not of entry indices.
                item.m_OrderIndex = int32_t(items.size());
                items.push_back(item);
            }
        }
        // A test may batch more than once. The items of the previous run still hold geometry
        // references, which must go before assign overwrites them, or the count in TearDown would
        // be too high.
        for (CanvasDrawItem& item : m_Sorted)
            item.ReleaseGeometry();
        m_Sorted.assign(items.size(), CanvasDrawItem());
        // Starts at -1, which is no valid depth, so a slot that sorting failed to write shows up
        // in the comparisons.
        m_Depths.assign(items.size(), -1);
        SortDrawItems(items.data(), int32_t(items.size()), m_Sorted.data(), kDefaultCanvasSortingCellSize, m_Depths.data());
        m_GeometryItems.assign(items.size(), CanvasGeometryItem());
        // m_Data is not cleared between runs, which lets a second run find the sheets of the
        // first.
        BuildCanvasBatches(m_Data, m_Sorted.data(), m_GeometryItems.data(), int32_t(m_Sorted.size()), canvasColor);
    }

    // The hierarchy positions of the sorted items.
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> order;
        for (const CanvasDrawItem& item : m_Sorted)
            order.push_back(item.m_OrderIndex);
        return order;
    }
    // Depths are stored by sorted position, so the item is first looked up by its hierarchy
    // number. The result is -1 when no such item was kept.
    int32_t DepthOf(int32_t orderIndex) const
    {
        for (size_t i = 0; i < m_Sorted.size(); ++i)
        {
            if (m_Sorted[i].m_OrderIndex == orderIndex)
                return m_Depths[i];
        }
        return -1;
    }
    // The index is not checked, so the batch must exist; tests compare the used batch count before
    // they read a sheet.
    const ShaderParameterSheet& Sheet(int32_t batch) const { return *m_Data.m_Batches[size_t(batch)].m_Sheet; }
    Vector4f SheetVector(int32_t batch, int32_t name) const
    {
        const ShaderParameterSheet& sheet = Sheet(batch);
        // The result of Find is used directly, so the name must be present in the sheet as a
        // vector.
        return sheet.GetVectorAt(sheet.Find(kShaderParamVector, name));
    }
    TextureID SheetTexture(int32_t batch, int32_t name) const
    {
        const ShaderParameterSheet& sheet = Sheet(batch);
        return sheet.GetTextureEntryAt(sheet.FindTextureEntry(name)).textureID;
    }

    // Shared by all the entries of a test. The fixture holds one reference, each entry with a mesh
    // one more, and each expanded item with a mesh another.
    SharedMeshGeometry* m_Geometry = nullptr;
    CanvasRenderEntryList m_List;
    std::vector<std::unique_ptr<CanvasRenderEntryHandle>> m_Handles;
    std::vector<CanvasDrawItem> m_Sorted;
    std::vector<int32_t> m_Depths;
    std::vector<CanvasGeometryItem> m_GeometryItems;
    CanvasBatchData m_Data;
};
} // namespace

TEST_F(CanvasBatching, TwoEqualImagesSideBySideShareDepthZeroAndOneBatch)
{
    Add(Rect(0, 0, 100, 100));
    Add(Rect(100, 0, 200, 100));
    Batch();
    // The rectangles only touch at x = 100, and they could be batched even if they overlapped, so
    // nothing raises the second one's depth.
    EXPECT_EQ(m_Depths, (std::vector<int32_t> {0, 0}));
    ASSERT_EQ(m_Data.m_UsedBatchCount, 1);
    EXPECT_EQ(m_Data.m_Batches[0].m_VertexCount, 8);
    EXPECT_EQ(m_Data.m_Batches[0].m_IndexCount, 12);
    ASSERT_EQ(m_Data.m_Sections.size(), 1u);
    EXPECT_EQ(m_Data.m_Sections[0].m_BatchCount, 1);
    // The canvas bounds enclose both items: the right edge comes from the second.
    EXPECT_EQ(m_Data.m_Bounds.m_Max.x, 200.0f);
}

TEST_F(CanvasBatching, OverlapsOfOtherTexturesStackDepthsAndSplitBatches)
{
    // An image, a text of another texture over it, and a second image of the first texture over
    // the text: the second image must not be drawn with the first.
    Add(Rect(0, 0, 100, 100, 1, 10));
    Add(Rect(10, 10, 90, 90, 1, 20));
    // Could share a batch with the first by material and texture, but the text between them has
    // depth 1, so this one must go to depth 2.
    Add(Rect(20, 20, 80, 80, 1, 10));
    Batch();
    EXPECT_EQ(DepthOf(0), 0);
    EXPECT_EQ(DepthOf(1), 1);
    EXPECT_EQ(DepthOf(2), 2);
    EXPECT_EQ(Order(), (std::vector<int32_t> {0, 1, 2}));
    EXPECT_EQ(m_Data.m_UsedBatchCount, 3);

    // A batchable item over the first takes its depth and joins it although it lies on top.
    TearDown();
    SetUp();
    m_List.m_Entries.clear();
    Add(Rect(0, 0, 100, 100, 1, 10));
    // Overlaps the first from 50 to 100 on both axes. Within one batch the later item is still
    // drawn on top, so no new depth is needed.
    Add(Rect(50, 50, 150, 150, 1, 10));
    Batch();
    EXPECT_EQ(m_Depths, (std::vector<int32_t> {0, 0}));
    EXPECT_EQ(m_Data.m_UsedBatchCount, 1);
}

TEST_F(CanvasBatching, StrictRunsKeepTheirHierarchyPlace)
{
    struct Case
    {
        const char* name;
        EntryShape middle;
        std::vector<int32_t> sections;  // 1 for a nested-canvas section
    };
    EntryShape nested = Rect(300, 300, 400, 400);
    // Placed clear of the other two items, so only the strict run can give it a depth above 0.
    nested.nested = true;
    // Rotated out of the plane, of another material that would otherwise sort after the last.
    EntryShape rotated = Rect(300, 300, 400, 400, 2);
    // The bounds then run from -0.01 to 0.01, beyond the 0.001 up to which an entry counts as
    // coplanar.
    rotated.z = 0.01f;
    const Case cases[] = {
        {"a nested canvas", nested, {0, 1, 0}},
        {"an item out of the canvas plane", rotated, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_List.m_Entries.clear();
        Add(Rect(0, 0, 100, 100));
        Add(c.middle);
        // Far from both: alone it would take depth 0 and sort before the middle one.
        Add(Rect(600, 600, 700, 700));
        Batch();
        EXPECT_EQ(Order(), (std::vector<int32_t> {0, 1, 2}));
        EXPECT_EQ(DepthOf(0), 0);
        // The middle item overlaps nothing, yet gets depth 1, because a strict item starts after
        // all that came before it.
        EXPECT_EQ(DepthOf(1), 1);
        // The last item overlaps nothing either; it must still come after the strict one instead
        // of falling back to depth 0.
        EXPECT_GT(DepthOf(2), DepthOf(1));
        std::vector<int32_t> sections;
        for (const CanvasBatchSection& section : m_Data.m_Sections)
            sections.push_back(section.m_NestedCanvas ? 1 : 0);
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(m_Data.m_Sections.size(), 3u);
    }
}

TEST_F(CanvasBatching, BatchesJoinAcrossAlphaTexturesButNotAcrossClipping)
{
    struct Case
    {
        const char* name;
        EntryShape first;
        EntryShape second;
        int32_t batches;
    };
    EntryShape alphaA = Rect(0, 0, 100, 100);
    alphaA.alphaTexture = 7;
    EntryShape alphaB = Rect(100, 0, 200, 100);
    alphaB.alphaTexture = 8;
    EntryShape clipA = Rect(0, 0, 100, 100);
    clipA.clip = true;
    clipA.clipRect = Vector4f(0, 0, 50, 100);
    EntryShape clipNear = Rect(100, 0, 200, 100);
    clipNear.clip = true;
    clipNear.clipRect = Vector4f(0, 0, 50.0000005f, 100);
    EntryShape clipFar = clipNear;
    // Differs from the first clip rectangle by 0.01 in width alone, which is enough to split the
    // batch.
    clipFar.clipRect = Vector4f(0, 0, 50.01f, 100);
    EntryShape unclipped = Rect(100, 0, 200, 100);
    EntryShape alphaOnly = Rect(100, 0, 200, 100);
    alphaOnly.alphaOnly = true;
    const Case cases[] = {
        {"differing alpha textures", alphaA, alphaB, 1},
        {"clip rectangles within 0.000001", clipA, clipNear, 1},
        {"clip rectangles 0.01 apart", clipA, clipFar, 2},
        {"clipped and unclipped", clipA, unclipped, 2},
        {"alpha-only and colour textures", Rect(0, 0, 100, 100), alphaOnly, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_List.m_Entries.clear();
        Add(c.first);
        Add(c.second);
        Batch();
        EXPECT_EQ(m_Data.m_UsedBatchCount, c.batches);
        // Clipping and the kind of texture split batches, not sections: the two batches stay in
        // the same section.
        EXPECT_EQ(m_Data.m_Sections.size(), 1u);
    }
    // The joined batch binds the first item's alpha texture.
    TearDown();
    SetUp();
    m_List.m_Entries.clear();
    Add(alphaA);
    Add(alphaB);
    Batch();
    // Texture 7 belongs to the first item. The 8 of the second is not bound, since a batch has a
    // single sheet.
    EXPECT_EQ(SheetTexture(0, GetCanvasBatchPropertyNames().m_AlphaTex), 7u);
    EXPECT_EQ(SheetTexture(0, GetCanvasBatchPropertyNames().m_MainTex), 10u);
}

TEST_F(CanvasBatching, SheetsHoldTheClipAndSampleValuesOfTheirFirstItem)
{
    EntryShape clipped = Rect(0, 0, 100, 100, 1, 10);
    clipped.clip = true;
    clipped.clipRect = Vector4f(5, 6, 50, 60);
    EntryShape alphaOnly = Rect(200, 0, 300, 100, 1, 20);
    alphaOnly.alphaOnly = true;
    Add(clipped);
    Add(alphaOnly);
    Batch();
    // Asserted, not expected, because the checks below index both batches.
    ASSERT_EQ(m_Data.m_UsedBatchCount, 2);
    const CanvasBatchPropertyNames& names = GetCanvasBatchPropertyNames();
    const float inf = std::numeric_limits<float>::infinity();
    // Texture 10 sorts before 20 at the shared depth 0.
    EXPECT_EQ(Sheet(0).GetCount(), 6);
    const Vector4f clip = SheetVector(0, names.m_ClipRect);
    // Position plus size gives the far corner: 5 + 50 = 55 and 6 + 60 = 66.
    EXPECT_EQ(clip, Vector4f(5, 6, 55, 66));
    EXPECT_EQ(SheetVector(0, names.m_TextureSampleAdd), Vector4f(0, 0, 0, 0));
    // An item without clipping gets an unbounded rectangle, which contains every finite point.
    EXPECT_EQ(SheetVector(1, names.m_ClipRect), Vector4f(-inf, -inf, inf, inf));
    // For an alpha-only texture, 1 is added to the three colour channels and 0 to alpha, so the
    // sampled alpha stays as it is.
    EXPECT_EQ(SheetVector(1, names.m_TextureSampleAdd), Vector4f(1, 1, 1, 0));
    const ShaderParameterSheet& first = Sheet(0);
    EXPECT_EQ(first.GetFloatAt(first.Find(kShaderParamFloat, names.m_UseClipRect)), 1.0f);
}

TEST_F(CanvasBatching, SeventyThousandVerticesMakeTwoBatchesInOneSection)
{
    // Seven items of 10,000 vertices side by side: six fit 65535, the seventh starts a batch.
    for (int i = 0; i < 7; ++i)
    {
        EntryShape shape = Rect(float(i) * 100, 0, float(i) * 100 + 100, 100);
        // Six items make 60,000 vertices; a seventh would make 70,000, more than a batch may hold.
        shape.vertices = 10000;
        Add(shape);
    }
    Batch();
    ASSERT_EQ(m_Data.m_UsedBatchCount, 2);
    ASSERT_EQ(m_Data.m_Sections.size(), 1u);
    // The vertex limit starts a new batch but not a new section.
    EXPECT_EQ(m_Data.m_Sections[0].m_BatchCount, 2);
    EXPECT_EQ(m_Data.m_Batches[0].m_VertexCount, 60000);
    EXPECT_EQ(m_Data.m_Batches[1].m_VertexCount, 10000);
    EXPECT_EQ(m_Data.m_Batches[1].m_FirstVertex, 60000);
    // Bytes, not indices: 2 bytes for each of the 6 * 15,000 indices before the second batch,
    // 180,000 in all.
    EXPECT_EQ(m_Data.m_Batches[1].m_FirstIndexByte, 2 * 6 * 15000);
    // Each geometry item knows where its batch starts, so its indices are written relative to it.
    EXPECT_EQ(m_GeometryItems[6].m_BatchFirstVertex, 60000);
    EXPECT_EQ(m_GeometryItems[5].m_BatchFirstVertex, 0);
}

TEST_F(CanvasBatching, EntriesThatDrawNothingMakeNoDrawItem)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(CanvasRenderEntry&);
        bool screenSpace;
        bool drawn;
    };
    // Zero width drops an entry on screen but not in world space, so that change appears twice
    // with different results. A draw count of 1000 still draws slot 0, as the count does not make
    // an existing slot invalid.
    const Case cases[] = {
        {"a drawable entry", [](CanvasRenderEntry&) {}, true, true},
        {"colour alpha 0", [](CanvasRenderEntry& e) { e.m_Color.a = 0.0f; }, true, false},
        {"inherited alpha 0", [](CanvasRenderEntry& e) { e.m_InheritedAlpha = 0.0f; }, true, false},
        {"NaN alpha", [](CanvasRenderEntry& e) { e.m_Color.a = std::nanf(""); }, true, false},
        {"culled", [](CanvasRenderEntry& e) { e.m_Culled = true; }, true, false},
        {"zero width on screen", [](CanvasRenderEntry& e) { e.SetCanvasBounds(MinMaxAABB(Vector3f(5, 0, 0), Vector3f(5, 10, 0))); }, true, false},
        {"zero width in world space", [](CanvasRenderEntry& e) { e.SetCanvasBounds(MinMaxAABB(Vector3f(5, 0, 0), Vector3f(5, 10, 0))); }, false, true},
        {"no vertices", [](CanvasRenderEntry& e) { e.m_SubMeshes[0].vertexCount = 0; }, true, false},
        {"no indices", [](CanvasRenderEntry& e) { e.m_SubMeshes[0].indexCount = 0; }, true, false},
        {"no material", [](CanvasRenderEntry& e) { e.m_MaterialIDs[0] = 0; }, true, false},
        {"no draw count", [](CanvasRenderEntry& e) { e.m_DrawCount = 0; }, true, false},
        {"a draw count past the slots", [](CanvasRenderEntry& e) { e.m_DrawCount = 1000; }, true, true},
    };
    Add(Rect(0, 0, 10, 10));
    CanvasRenderEntry& entry = m_List.m_Entries[0];
    // Copying an entry takes no geometry reference: the undrawn cases below expect a count of 2,
    // one for the fixture and one for the entry in the list.
    const CanvasRenderEntry original = entry;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Restored before each change, so a case never sees the change of the one before it.
        entry = original;
        c.change(entry);
        CanvasDrawItem item;
        ExpandRenderEntry(item, entry, 0, c.screenSpace, AnyMaterialLoaded);
        EXPECT_EQ(item.m_HasGeometry, c.drawn);
        // A drawn item adds a third reference to those of the fixture and the entry; a rejected
        // one must not have taken any.
        EXPECT_EQ(m_Geometry->GetRefCount(), c.drawn ? 3 : 2);
        item.ReleaseGeometry();
        // Slots past the eighth are never read, whatever the draw count says.
        ExpandRenderEntry(item, entry, kCanvasMaxSubMeshes, c.screenSpace, AnyMaterialLoaded);
        EXPECT_FALSE(item.m_HasGeometry);
    }
    // Undoes the last case, so TearDown clears the entry as Add filled it.
    entry = original;
}

TEST_F(CanvasBatching, MaterialsCountOnlyWhileTheyAreLoaded)
{
    // The classes must be registered before an object can be created by its type record.
    EnsureAllClassesRegistered();
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    const int32_t id = material->GetInstanceID();
    EXPECT_TRUE(IsCanvasMaterialLoaded(id));
    DestroyObjectInstance(material);
    // The ID outlives the object, so an entry may still name a destroyed material; the lookup must
    // then fail.
    EXPECT_FALSE(IsCanvasMaterialLoaded(id));
    EXPECT_FALSE(IsCanvasMaterialLoaded(0));
}

TEST_F(CanvasBatching, ColoursAreQuantizedMultipliedAndLinearized)
{
    EntryShape shape = Rect(0, 0, 10, 10);
    shape.alpha = 0.5f;
    Add(shape);
    // Replaces the whole colour, including the alpha that Add set.
    m_List.m_Entries[0].m_Color = ColorRGBAf(0.5f, 1.0f, 0.02f, 0.5f);
    m_List.m_Entries[0].m_InheritedAlpha = 0.5f;
    // 0.3 quantizes to 77 / 255; channels above 1 clamp to 1.
    Batch(true, ColorRGBAf(0.3f, 2.0f, 1.0f, 1.0f));
    const ColorRGBAf gamma = m_GeometryItems[0].m_Color;
    // 0.3 * 255 = 76.5 rounds up to 77. Only the canvas colour is quantized; the item's 0.5 enters
    // the product as it is.
    EXPECT_FLOAT_EQ(gamma.r, 77.0f / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(gamma.g, 1.0f);
    EXPECT_FLOAT_EQ(gamma.b, 0.02f);
    // Item alpha 0.5 times inherited alpha 0.5 times canvas alpha 1.
    EXPECT_FLOAT_EQ(gamma.a, 0.25f);

    // From here on the active colour space is reported as linear; the inputs of the second run are
    // the same.
    SetActiveColorSpaceHook([] { return 1; });
    Batch(true, ColorRGBAf(0.3f, 2.0f, 1.0f, 1.0f));
    const ColorRGBAf linear = m_GeometryItems[0].m_Color;
    // Each colour is converted with the sRGB curve before the two are multiplied: about 0.0742 *
    // 0.2140 = 0.0159. Converting the gamma product instead would give a different red.
    const double canvasRed = std::pow((77.0 / 255.0 + 0.055) / 1.055, 2.4);
    const double itemRed = std::pow((0.5 + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(linear.r, canvasRed * itemRed, 1e-6);
    // 0.02 lies on the straight part of the sRGB curve, which divides by 12.92; the canvas blue of
    // 1 stays 1.
    EXPECT_NEAR(linear.b, 0.02 / 12.92, 1e-7);
    // Alpha is no colour and keeps its gamma-space value.
    EXPECT_FLOAT_EQ(linear.a, 0.25f);
}

TEST_F(CanvasBatching, SheetsAreReusedUnlessAnEarlierDrawStillHoldsThem)
{
    Add(Rect(0, 0, 10, 10));
    Batch();
    ShaderParameterSheet* first = m_Data.m_Batches[0].m_Sheet;
    Batch();
    // Nothing but the batch holds the sheet, so it can be overwritten in place.
    EXPECT_EQ(m_Data.m_Batches[0].m_Sheet, first);

    // A draw of the last frame holds the sheet: this frame's clip change goes to a new sheet.
    first->AddRef();
    m_List.m_Entries[0].m_ClipEnabled = true;
    m_List.m_Entries[0].m_ClipRect = Vector4f(1, 2, 3, 4);
    Batch();
    EXPECT_NE(m_Data.m_Batches[0].m_Sheet, first);
    // The batch has given up its reference, and the one taken above is left.
    EXPECT_EQ(first->GetRefCount(), 1);
    const int32_t useClip = GetCanvasBatchPropertyNames().m_UseClipRect;
    // The held sheet must still say unclipped, as the earlier draw would otherwise change after it
    // was issued.
    EXPECT_EQ(first->GetFloatAt(first->Find(kShaderParamFloat, useClip)), 0.0f);
    // Release returns true for the last reference, and the caller then destroys the sheet and
    // frees it under its memory label.
    if (first->Release())
    {
        first->~ShaderParameterSheet();
        FreeMemory(first, kMemShader);
    }
}

TEST_F(CanvasBatching, HostileBoundsNeitherHangNorOverflowTheGrid)
{
    // Far-apart items at a tiny cell size, bounds past the integer cells, infinite and NaN bounds.
    Add(Rect(0, 0, 1, 1));
    // At a cell size of 0.0001 this position is cell 10^13, far beyond a 32-bit integer. Adding 1
    // is lost in float precision, so the rectangle has no area.
    Add(Rect(1e9f, 1e9f, 1e9f + 1, 1e9f + 1));
    Add(Rect(-3e38f, -3e38f, 3e38f, 3e38f));
    Add(Rect(0, 0, std::numeric_limits<float>::infinity(), 10));
    Add(Rect(std::nanf(""), 0, 10, 10));
    std::vector<CanvasDrawItem> items;
    for (const CanvasRenderEntry& entry : m_List.m_Entries)
    {
        CanvasDrawItem item;
        // World space, because the screen-space test would reject the item without area. Items are
        // kept here without looking at m_HasGeometry, so all the entries reach the sort.
        ExpandRenderEntry(item, entry, 0, false, AnyMaterialLoaded);
        item.m_OrderIndex = int32_t(items.size());
        items.push_back(item);
    }
    std::vector<CanvasDrawItem> sorted(items.size());
    std::vector<int32_t> depths(items.size());
    // Calls the sort directly, since Batch always uses the default cell size.
    SortDrawItems(items.data(), int32_t(items.size()), sorted.data(), 0.0001f, depths.data());
    std::vector<bool> seen(items.size(), false);
    for (const CanvasDrawItem& item : sorted)
        seen[size_t(item.m_OrderIndex)] = true;
    // There are as many outputs as inputs, so seeing each number proves that no item was lost or
    // doubled.
    EXPECT_EQ(seen, std::vector<bool>(items.size(), true));
    // The huge item overlaps the first and the far one, of the same material and texture.
    EXPECT_EQ(depths[0], 0);
    for (CanvasDrawItem& item : sorted)
        item.ReleaseGeometry();
}

TEST(CanvasRenderEntryList, HandlesFollowTheirEntriesUntilTheListIsCleared)
{
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemGeometry);
    CanvasRenderEntryList list;
    CanvasRenderEntryHandle a, b;
    list.AddEntry(a);
    list.AddEntry(b);
    EXPECT_EQ(b.m_List, &list);
    EXPECT_EQ(b.m_EntryIndex, 1);
    EXPECT_EQ(b.m_HandleIndex, 1);
    EXPECT_EQ(list.m_Flags, CanvasRenderEntryList::kGeometryChanged | CanvasRenderEntryList::kOrderChanged);
    // This reference points into the entry list and holds only while no entry is added.
    const CanvasRenderEntry& fresh = *list.GetEntry(a);
    EXPECT_TRUE(fresh.m_Coplanar);
    EXPECT_EQ(fresh.m_Color.a, 1.0f);
    // A new entry has no bounds until SetCanvasBounds is called.
    EXPECT_FALSE(fresh.m_CanvasBounds.IsValid());
    geometry->AddRef();
    list.GetEntry(a)->m_SharedGeometry = geometry;
    geometry->AddRef();
    list.GetEntry(b)->m_SharedGeometry = geometry;

    // Removing frees the slot and the reference; the record stays until the list is rebuilt.
    list.m_Flags = 0;
    RemoveCanvasRenderEntry(a);
    EXPECT_EQ(a.m_List, nullptr);
    EXPECT_EQ(a.m_EntryIndex, -1);
    // The slot is emptied, not erased, so the second handle's index of 1 stays right.
    EXPECT_EQ(list.m_Handles[0], nullptr);
    EXPECT_EQ(list.m_Entries.size(), 2u);
    // The test's own reference and that of the second entry remain.
    EXPECT_EQ(geometry->GetRefCount(), 2);
    EXPECT_EQ(list.m_Flags, CanvasRenderEntryList::kGeometryChanged | CanvasRenderEntryList::kOrderChanged);
    // Removing a detached handle does nothing, so the geometry is not released twice.
    RemoveCanvasRenderEntry(a);
    EXPECT_EQ(geometry->GetRefCount(), 2);

    // A handle of another list is not one of this list's.
    CanvasRenderEntryList other;
    // GetEntry compares the handle's list with itself; the index alone would not tell the two
    // lists apart.
    EXPECT_EQ(other.GetEntry(b), nullptr);

    JobFence none;
    list.m_VertexTotal = 8;
    list.ClearEntries(none);
    EXPECT_EQ(b.m_List, nullptr);
    EXPECT_EQ(b.m_HandleIndex, -1);
    EXPECT_EQ(b.m_AbsoluteDepth, -1);
    EXPECT_TRUE(list.m_Entries.empty());
    EXPECT_EQ(list.m_VertexTotal, 0);
    EXPECT_EQ(list.m_Flags, 0);
    EXPECT_EQ(geometry->GetRefCount(), 1);

    // The bounds set the sorting rectangles and the plane test.
    CanvasRenderEntry entry;
    entry.SetCanvasBounds(MinMaxAABB(Vector3f(1, 2, -0.001f), Vector3f(3, 4, 0.001f)));
    // A holds the minimum and the negated maximum, B the maximum and the negated minimum.
    // Comparing one item's A with another's B component by component therefore tests overlap on
    // both axes with a single kind of comparison.
    EXPECT_EQ(entry.m_SortingRectA, Vector4f(1, 2, -3, -4));
    EXPECT_EQ(entry.m_SortingRectB, Vector4f(3, 4, -1, -2));
    EXPECT_TRUE(entry.m_Coplanar);
    // One side beyond 0.001 is enough to leave the plane; exactly 0.001, as above, still counts as
    // coplanar.
    entry.SetCanvasBounds(MinMaxAABB(Vector3f(1, 2, -0.0011f), Vector3f(3, 4, 0)));
    EXPECT_FALSE(entry.m_Coplanar);
    geometry->Release();
}
