// The renderer's shared stored form: the binary layout (spelled field by field), the bit
// truncation of the packed fields, the clamp of a stored static-batch range, the round trip, the
// type tree, the type-checked read of a layout without a field or with converted ones, and the remap order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"

namespace
{
/// Every stored field of a renderer without GameObject, as the record spells them.
struct SpelledRendererFields
{
    // The initial values are those of a freshly constructed renderer. The default-record test
    // compares a record spelled from them with what a new renderer writes, so a changed
    // constructor default has to be changed here too. Tests set only the fields they care about
    // and leave the rest to match.
    uint8_t enabled = 1;
    uint8_t castShadows = 1;
    uint8_t receiveShadows = 1;
    uint8_t dynamicOccludee = 1;
    uint8_t motionVectors = 1;
    uint8_t lightProbeUsage = 1;
    uint8_t reflectionProbeUsage = 1;
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t lightmapIndexDynamic = 0xFFFF;
    float tilingOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float tilingOffsetDynamic[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // Instance IDs in list order. The count is not stored separately here; it is taken from the
    // vector's size when the record is spelled.
    std::vector<int32_t> materials;
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;
    int32_t staticBatchRoot = 0;
    int32_t probeAnchor = 0;
    int32_t lightProbeVolumeOverride = 0;
    int32_t sortingLayerID = 0;
    int16_t sortingLayer = 0;
    int16_t sortingOrder = 0;
};

/// A reference of an in-memory transfer: the instance ID, then a zero path ID.
void SpellRendererReference(StoredBytes& bytes, int32_t instanceID)
{
    // A reference takes 4 + 8 = 12 bytes, even when it is null. The cast sets the width of the
    // second value: a plain 0 would be an int and not the eight-byte path ID.
    bytes.I32(instanceID).Value(int64_t(0));
}

// Spells the record by hand, without the renderer's own transfer code, so that a mistake in that
// code cannot appear on both sides of a comparison. The order, the width of each value and the
// padding steps are all part of the layout under test.
std::vector<uint8_t> SpellRendererRecord(const SpelledRendererFields& f)
{
    StoredBytes bytes(false);
    SpellRendererReference(bytes, 0); // m_GameObject
    bytes.U8(f.enabled).U8(f.castShadows).U8(f.receiveShadows).U8(f.dynamicOccludee).U8(f.motionVectors);
    // Seven one-byte flags follow the 12-byte reference and end at offset 19. The padding adds one
    // byte, so that the lightmap indices start at offset 20.
    bytes.U8(f.lightProbeUsage).U8(f.reflectionProbeUsage).Pad();
    bytes.Value(f.lightmapIndex).Value(f.lightmapIndexDynamic);
    for (float value : f.tilingOffset)
        bytes.Value(value);
    for (float value : f.tilingOffsetDynamic)
        bytes.Value(value);
    // The count sits at offset 12 + 8 + 4 + 32 = 56. An empty list is these four bytes alone, and
    // each material adds 12 more.
    bytes.I32(int32_t(f.materials.size()));
    for (int32_t material : f.materials)
        SpellRendererReference(bytes, material);
    // Adds no bytes here, since a four-byte count and 12-byte references always end on a multiple
    // of four. It marks the place where the layout has an align step, as do the two paddings
    // below.
    bytes.Pad();
    bytes.Value(f.firstSubMesh).Value(f.subMeshCount);
    SpellRendererReference(bytes, f.staticBatchRoot);
    SpellRendererReference(bytes, f.probeAnchor);
    SpellRendererReference(bytes, f.lightProbeVolumeOverride);
    bytes.Pad();
    bytes.I32(f.sortingLayerID).Value(f.sortingLayer).Value(f.sortingOrder).Pad();
    return bytes.Bytes();
}

// One line per node: type, name, meta flags (when any), byte size.
void DescribeRendererLayout(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // Walks depth first, a parent before its children, and indents by one space per level. The
    // order of the lines therefore shows both the field order and the nesting, and a plain
    // comparison of string lists checks the whole tree.
    const TypeTreeNode& data = node.GetNode();
    char flags[32] = "";
    // A node without flags gets no flag column, so "UInt8 m_CastShadows 1" is a type, a name and a
    // byte size, not a flag of 1.
    if (data.m_MetaFlag != 0)
        std::snprintf(flags, sizeof(flags), " 0x%x", data.m_MetaFlag);
    // The size is printed as a signed number because nodes of variable size hold -1, such as the
    // root, the material list and its array.
    lines.push_back(std::string(size_t(depth), ' ') + node.Type() + " " + node.Name() + flags + " " +
        std::to_string(data.m_ByteSize));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        DescribeRendererLayout(child, depth + 1, lines);
}

/// A renderer layout of a file written before "m_DynamicOccludee" existed.
struct StoredRendererWithoutOccludee
{
    StoredReference<GameObjectReferenceNames> gameObject;
    bool enabled = false;
    uint8_t castShadows = 0;
    uint8_t receiveShadows = 0;
    uint8_t motionVectors = 0;
    uint8_t lightProbeUsage = 0;
    uint8_t reflectionProbeUsage = 0;
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t lightmapIndexDynamic = 0xFFFF;
    Vector4f tilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f tilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    dynamic_array<RendererMaterialReference> materials;
    StaticBatchInfo staticBatchInfo;
    StoredReference<TransformReferenceNames> staticBatchRoot;
    StoredReference<TransformReferenceNames> probeAnchor;
    StoredReference<GameObjectReferenceNames> lightProbeVolumeOverride;
    int32_t sortingLayerID = 0;
    int16_t sortingLayer = 0;
    int16_t sortingOrder = 0;

    // The layout passes itself off as the renderer's type. The type-checked read is given the same
    // name, "Renderer", for the object it fills.
    static const char* GetTypeString() { return "Renderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(castShadows, "m_CastShadows");
        transfer.Transfer(receiveShadows, "m_ReceiveShadows");
        // Without the occludee byte this field is stored at offset 15, where the current layout
        // has "m_DynamicOccludee", and not at 16. A read by position would take the motion vector
        // value for the occludee flag, so this layout can only be read by matching fields through
        // its type tree.
        transfer.Transfer(motionVectors, "m_MotionVectors");
        transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
        transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
        // Six flag bytes end at offset 18 and are padded to 20, so the fields from the lightmap
        // indices on have the same offsets as in the current layout.
        transfer.Align();
        transfer.Transfer(lightmapIndex, "m_LightmapIndex");
        transfer.Transfer(lightmapIndexDynamic, "m_LightmapIndexDynamic");
        transfer.Transfer(tilingOffset, "m_LightmapTilingOffset");
        transfer.Transfer(tilingOffsetDynamic, "m_LightmapTilingOffsetDynamic");
        transfer.Transfer(materials, "m_Materials");
        transfer.Align();
        transfer.Transfer(staticBatchInfo, "m_StaticBatchInfo");
        transfer.Transfer(staticBatchRoot, "m_StaticBatchRoot");
        transfer.Transfer(probeAnchor, "m_ProbeAnchor");
        transfer.Transfer(lightProbeVolumeOverride, "m_LightProbeVolumeOverride");
        transfer.Align();
        transfer.Transfer(sortingLayerID, "m_SortingLayerID");
        transfer.Transfer(sortingLayer, "m_SortingLayer");
        transfer.Transfer(sortingOrder, "m_SortingOrder");
        transfer.Align();
    }
};
} // namespace

class RendererStoredFormTest : public RendererTest
{
protected:
    // Reads a complete record into a new renderer and checks that exactly all of its bytes were
    // used, which catches a skipped field or padding step even when the values look right. The
    // checks are EXPECT and not ASSERT, because ASSERT can only be used in a function returning
    // void; after a failure the caller still gets the renderer.
    SceneTestRenderer* ReadRenderer(const std::vector<uint8_t>& bytes)
    {
        SceneTestRenderer* renderer = Make<SceneTestRenderer>();
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *renderer);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(result.endPosition, bytes.size());
        return renderer;
    }
};

TEST_F(RendererStoredFormTest, ADefaultRendererWritesTheSpelledRecordWithAFourByteEmptyMaterialList)
{
    // Ties the spelled defaults to the constructor's. The size check below is a second,
    // independent count: 108 bytes in all, with the material list giving only its four-byte count.
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*renderer);
    EXPECT_EQ(written, SpellRendererRecord(SpelledRendererFields{}));
    // Reference, 7 flag bytes and padding, lightmaps, the count alone, range, references, sorting.
    EXPECT_EQ(written.size(), size_t(12 + 8 + 4 + 32 + 4 + 4 + 36 + 8));
}

TEST_F(RendererStoredFormTest, EveryFieldSurvivesARoundTrip)
{
    // Each value set here differs from the default, so a field that the read skips shows up as a
    // failed check and cannot pass by luck.
    SpelledRendererFields fields;
    fields.enabled = 0;
    fields.castShadows = 2;
    fields.receiveShadows = 0;
    fields.dynamicOccludee = 0;
    fields.motionVectors = 2;
    fields.lightProbeUsage = 3;
    fields.reflectionProbeUsage = 2;
    fields.lightmapIndex = 4;
    // One below the default 0xFFFF and above the signed 16-bit range. The getter must return
    // 65534; reading the field as signed would give -2.
    fields.lightmapIndexDynamic = 65534;
    fields.tilingOffset[2] = 0.5f;
    fields.tilingOffsetDynamic[0] = 3.0f;
    fields.materials = {-20, -22, -24};
    fields.firstSubMesh = 6;
    // Equal to the number of materials, so the clamp leaves it alone and the record can be written
    // back unchanged. The first submesh, 6, may exceed the material count: only the length of the
    // range is limited.
    fields.subMeshCount = 3;
    fields.staticBatchRoot = -30;
    fields.probeAnchor = -32;
    fields.lightProbeVolumeOverride = -34;
    fields.sortingLayerID = 77;
    fields.sortingLayer = -2;
    fields.sortingOrder = -300;
    const std::vector<uint8_t> bytes = SpellRendererRecord(fields);
    SceneTestRenderer* renderer = ReadRenderer(bytes);

    EXPECT_FALSE(renderer->GetEnabled());
    EXPECT_EQ(renderer->GetShadowCastingMode(), 2u);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_FALSE(renderer->GetDynamicOccludee());
    EXPECT_EQ(renderer->GetMotionVectorGenerationMode(), 2u);
    EXPECT_EQ(renderer->GetLightProbeUsage(), 3u);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 2u);
    EXPECT_EQ(renderer->GetLightmapIndex(0), 4);
    EXPECT_EQ(renderer->GetLightmapIndex(1), 65534);
    // Index 0 selects the static lightmap's fields and index 1 the dynamic one's. Array elements 2
    // and 0 of the spelled record are the vector's z and x.
    EXPECT_EQ(renderer->GetLightmapScaleOffset(0).z, 0.5f);
    EXPECT_EQ(renderer->GetLightmapScaleOffset(1).x, 3.0f);
    ASSERT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterial(2), -24);
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 6);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 3);
    EXPECT_EQ(renderer->GetStaticBatchRoot(), -30);
    EXPECT_EQ(renderer->GetProbeAnchor(), -32);
    EXPECT_EQ(renderer->GetLightProbeVolumeOverride(), -34);
    EXPECT_EQ(renderer->GetStoredSortingLayerID(), 77);
    EXPECT_EQ(renderer->GetSortingLayer(), -2);
    EXPECT_EQ(renderer->GetSortingOrder(), -300);
    // The renderer type in the same byte as the shadow mode is untouched.
    EXPECT_EQ(renderer->GetRendererType(), uint32_t(kRendererTypeNone));

    // Writing the renderer back must give the same bytes, which also covers the fields without a
    // check above, such as the remaining tiling components and the null GameObject reference.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*renderer), bytes);
}

TEST_F(RendererStoredFormTest, PackedFieldsKeepOnlyTheirOwnBits)
{
    // Each case stores one raw byte in one field, leaves the others at their defaults, and names
    // the value the getter must give after truncation.
    struct Case
    {
        const char* field;
        uint8_t SpelledRendererFields::*member;
        uint8_t stored;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        uint32_t (*read)(const Renderer&);
        uint32_t expected;
    };
    // The stored bytes have bits set above the field's own width. With two bits, 5 (binary 101)
    // becomes 1, 6 (110) becomes 2 and 0xFF becomes 3. With one bit, 2 and 0xFE both become 0: a
    // flag takes the lowest bit and is not simply true for any nonzero byte.
    const Case cases[] = {
        {"m_CastShadows", &SpelledRendererFields::castShadows, 5,
            [](const Renderer& r) { return r.GetShadowCastingMode(); }, 1},
        {"m_ReceiveShadows", &SpelledRendererFields::receiveShadows, 2,
            [](const Renderer& r) { return uint32_t(r.GetReceiveShadows()); }, 0},
        {"m_DynamicOccludee", &SpelledRendererFields::dynamicOccludee, 0xFE,
            [](const Renderer& r) { return uint32_t(r.GetDynamicOccludee()); }, 0},
        {"m_MotionVectors", &SpelledRendererFields::motionVectors, 0xFF,
            [](const Renderer& r) { return r.GetMotionVectorGenerationMode(); }, 3},
        {"m_LightProbeUsage", &SpelledRendererFields::lightProbeUsage, 6,
            [](const Renderer& r) { return r.GetLightProbeUsage(); }, 2},
        {"m_ReflectionProbeUsage", &SpelledRendererFields::reflectionProbeUsage, 0x81,
            [](const Renderer& r) { return r.GetReflectionProbeUsage(); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        SpelledRendererFields fields;
        // Parsed as fields.*(c.member), because the dot binds tighter than the pointer-to-member
        // operator. The record is built anew for each case, so no earlier case's value remains in
        // it.
        fields.*c.member = c.stored;
        SceneTestRenderer* renderer = ReadRenderer(SpellRendererRecord(fields));
        EXPECT_EQ(c.read(*renderer), c.expected);
        // The neighbours in the shared flag bytes keep their values.
        EXPECT_EQ(renderer->GetRendererType(), uint32_t(kRendererTypeNone));
        EXPECT_FALSE(renderer->IsVisibleInScene());
        // The write gives the truncated value, not the byte that was read: a stored 5 comes back
        // as 1. As the rest of the expected record holds defaults, comparing all of it also shows
        // whether the surplus bits spilled into another stored field.
        SpelledRendererFields truncated;
        truncated.*c.member = uint8_t(c.expected);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*renderer), SpellRendererRecord(truncated));
    }
}

TEST_F(RendererStoredFormTest, AStoredStaticBatchRangeIsClampedToTheMaterialCount)
{
    SpelledRendererFields fields;
    fields.materials = {-40, -42};
    fields.firstSubMesh = 1;
    // Nine submeshes for two materials: the count is cut to 2 while the first submesh stays 1, so
    // the range covers submeshes 1 and 2.
    fields.subMeshCount = 9;
    SceneTestRenderer* renderer = ReadRenderer(SpellRendererRecord(fields));
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 1);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 2);
    // Material index 5 lies beyond the range and gets its last submesh, 1 + 2 - 1 = 2, not 1 + 5 =
    // 6.
    EXPECT_EQ(renderer->GetSubMeshForMaterial(5), 2);
}

TEST_F(RendererStoredFormTest, TruncatedRecordsAreRefusedWithoutReadingPastThem)
{
    SpelledRendererFields fields;
    fields.materials = {-50};
    const std::vector<uint8_t> bytes = SpellRendererRecord(fields);
    // The full record is 108 + 12 = 120 bytes and the lengths run 0, 3, 6 up to 117, so every cut
    // lacks at least three bytes and must be refused. A step of three puts cuts inside fields and
    // padding as well as on four-byte boundaries.
    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        SCOPED_TRACE(length);
        SceneTestRenderer* renderer = Make<SceneTestRenderer>();
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, *renderer).outOfRange);
        // A refused read may already have filled part of the renderer. Depending on where the cut
        // falls the one material is there or not, but there must never be more than the record
        // names.
        EXPECT_LE(renderer->GetMaterialCount(), 1);
    }
    // A material count far beyond the bytes left.
    std::vector<uint8_t> huge = SpellRendererRecord(SpelledRendererFields{});
    // Offset of the material count: the reference, the padded flags, the two lightmap indices and
    // the two tiling vectors, 56 bytes together. It has to follow any change to the fields before
    // the list.
    const size_t countOffset = 12 + 8 + 4 + 32;
    // Sets the highest byte of the little-endian count, giving 0x40000000. That is still positive
    // as a signed number, so a test for negative counts does not catch it. At 12 bytes each the
    // list would need 3 * 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so the size must be
    // compared without overflow.
    huge[countOffset + 3] = 0x40;
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(huge, *renderer).outOfRange);
    // The refused count must not leave a resized list behind.
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
}

TEST_F(RendererStoredFormTest, TheTypeTreeListsTheNineteenFieldsWithTheirFlags)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    TypeTree tree;
    BuildStoredTree(tree, *renderer, "Renderer");
    std::vector<std::string> lines;
    DescribeRendererLayout(tree.Root(), 0, lines);
    // Alignment is recorded on the node before each align step; the composite fields carry their
    // flags on their own node only.
    const std::vector<std::string> expected = {
        "Renderer Base 0x8000 -1",
        " PPtr<GameObject> m_GameObject 0x41 12",
        "  int m_FileID 0x41 4",
        "  SInt64 m_PathID 0x41 8",
        " bool m_Enabled 0x1 1",
        " UInt8 m_CastShadows 1",
        " UInt8 m_ReceiveShadows 0x100 1",
        " UInt8 m_DynamicOccludee 0x100 1",
        " UInt8 m_MotionVectors 1",
        " UInt8 m_LightProbeUsage 1",
        " UInt8 m_ReflectionProbeUsage 0x4000 1",
        " UInt16 m_LightmapIndex 0x800001 2",
        " UInt16 m_LightmapIndexDynamic 0x800001 2",
        " Vector4f m_LightmapTilingOffset 0xa00001 16",
        "  float x 4",
        "  float y 4",
        "  float z 4",
        "  float w 4",
        " Vector4f m_LightmapTilingOffsetDynamic 0xa00001 16",
        "  float x 4",
        "  float y 4",
        "  float z 4",
        "  float w 4",
        " vector m_Materials 0xc000 -1",
        "  Array Array 0x4000 -1",
        "   int size 4",
        "   PPtr<Material> data 12",
        "    int m_FileID 0x1 4",
        "    SInt64 m_PathID 0x1 8",
        " StaticBatchInfo m_StaticBatchInfo 0x1 4",
        "  UInt16 firstSubMesh 2",
        "  UInt16 subMeshCount 2",
        " PPtr<Transform> m_StaticBatchRoot 0x1 12",
        "  int m_FileID 0x1 4",
        "  SInt64 m_PathID 0x1 8",
        " PPtr<Transform> m_ProbeAnchor 12",
        "  int m_FileID 0x1 4",
        "  SInt64 m_PathID 0x1 8",
        " PPtr<GameObject> m_LightProbeVolumeOverride 0x4000 12",
        "  int m_FileID 0x1 4",
        "  SInt64 m_PathID 0x1 8",
        " int m_SortingLayerID 0x800001 4",
        " SInt16 m_SortingLayer 0x1 2",
        " SInt16 m_SortingOrder 0x4001 2",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(RendererStoredFormTest, ATypeCheckedReadKeepsTheDefaultOfAMissingField)
{
    StoredRendererWithoutOccludee old;
    old.enabled = true;
    // Does not fit the two bits of the field, so this read must truncate just as the plain binary
    // read does: 5 becomes 1.
    old.castShadows = 5;
    old.receiveShadows = 0;
    old.motionVectors = 2;
    old.sortingOrder = 12;
    old.materials.push_back(RendererMaterialReference{-60});
    const StoredObject stored = StoreObject(old);

    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *renderer, 0, nullptr, "Renderer");
    EXPECT_FALSE(result.outOfRange);
    // The stored motion vector value 2 lies where the current layout has this flag. Its lowest bit
    // is 0, so a read by position would turn the flag off; that it is still on shows that fields
    // are matched by name.
    EXPECT_TRUE(renderer->GetDynamicOccludee()) << "absent: the constructor default stays";
    EXPECT_EQ(renderer->GetShadowCastingMode(), 1u) << "two bits of 5";
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetMotionVectorGenerationMode(), 2u);
    EXPECT_EQ(renderer->GetSortingOrder(), 12);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterial(0), -60);

    // The current layout reads back as written.
    SceneTestRenderer* source = Make<SceneTestRenderer>();
    // Both values differ from the defaults, so the final comparison fails if the type-checked read
    // leaves the new renderer as it was constructed.
    source->SetDynamicOccludee(false);
    source->SetSortingOrder(-5);
    TypeTree tree;
    BuildStoredTree(tree, *source, "Renderer");
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    SceneTestRenderer* again = Make<SceneTestRenderer>();
    EXPECT_FALSE(ReadTypeChecked(tree, bytes, *again, 0, nullptr, "Renderer").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*again), bytes);
}

/// A renderer layout whose shadow fields were stored as "int" and that has no material list.
struct StoredRendererWithWideShadowFields
{
    StoredReference<GameObjectReferenceNames> gameObject;
    // Four bytes each, where the renderer's own type tree has a one-byte UInt8 for both, so the
    // read has to convert them.
    int32_t castShadows = 0;
    int32_t receiveShadows = 0;
    StaticBatchInfo staticBatchInfo;
    int16_t sortingOrder = 0;

    static const char* GetTypeString() { return "Renderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(castShadows, "m_CastShadows");
        transfer.Transfer(receiveShadows, "m_ReceiveShadows");
        transfer.Transfer(staticBatchInfo, "m_StaticBatchInfo");
        transfer.Transfer(sortingOrder, "m_SortingOrder");
        // The fields end at 12 + 4 + 4 + 4 + 2 = 26 bytes, and this step fills the record up to
        // 28.
        transfer.Align();
    }
};

TEST_F(RendererStoredFormTest, ConvertedFlagFieldsKeepTheirOwnBitsAndAMissingMaterialListKeepsTheClamp)
{
    // Comes before the read, which relies on conversion from the stored int to the renderer's
    // UInt8.
    RegisterBuiltinTypeConverters();
    StoredRendererWithWideShadowFields old;
    old.castShadows = 6;
    // Binary 11, whose lowest bit is set, so the flag becomes true. A stored 2 would give false,
    // as in the packed field test.
    old.receiveShadows = 3;
    old.staticBatchInfo.firstSubMesh = 1;
    old.staticBatchInfo.subMeshCount = 9;
    old.sortingOrder = -3;
    const StoredObject stored = StoreObject(old);

    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    const int32_t materials[] = {-80, -82};
    // The renderer gets its state before the read, because the record says nothing about these
    // materials, motion vectors or reflection probes. The values differ from the defaults, so a
    // read that resets them is noticed.
    renderer->SetMaterialArray(materials, 2);
    renderer->SetMotionVectorGenerationMode(2);
    renderer->SetReflectionProbeUsage(3);
    // Starts as false so that the true expected below can only come from the stored 3.
    renderer->SetReceiveShadows(false);
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *renderer, 0, nullptr, "Renderer");
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(renderer->GetShadowCastingMode(), 2u) << "two bits of 6";
    EXPECT_TRUE(renderer->GetReceiveShadows()) << "one bit of 3";
    // The bits that share the converted fields' bytes stay as they were.
    EXPECT_EQ(renderer->GetMotionVectorGenerationMode(), 2u);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 3u);
    EXPECT_TRUE(renderer->GetDynamicOccludee());
    ASSERT_EQ(renderer->GetMaterialCount(), 2) << "absent: the list stays";
    EXPECT_EQ(renderer->GetMaterial(1), -82);
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 1);
    // The record has no list to clamp against, so the limit is the two materials set beforehand: 9
    // becomes 2. The clamp must therefore work even when no material list was read.
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 2) << "held to the materials it kept";
    EXPECT_EQ(renderer->GetSortingOrder(), -3);
}

TEST_F(RendererStoredFormTest, TheRemapVisitsTheReferencesInFieldOrder)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    const int32_t materials[] = {-70, -72};
    renderer->SetMaterialArray(materials, 2);
    renderer->SetStaticBatchRoot(-74);
    renderer->SetProbeAnchor(-76);
    renderer->SetLightProbeVolumeOverride(-78);
    // The visiting pass must run first. It leaves the references alone, so the second pass sees
    // the same IDs; in the opposite order the later pass would see -170 and so on, and the
    // expected list would not match.
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        // Built anew for each pass, so that the recorded IDs and flags belong to that pass alone.
        TableRemap remap({{-70, -170}, {-72, -172}, {-74, -174}, {-76, -176}, {-78, -178}});
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&remap);
        renderer->TransferReferenceRemap(transfer);
        // The leading 0 is the null GameObject reference: it is visited too, although the table
        // has no entry for it. Then come the two materials, the static-batch root, the probe
        // anchor and the light probe volume override, in the order of the stored record.
        EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{0, -70, -72, -74, -76, -78}));
        // Stops the test here if the count is wrong, since the checks below index into the list.
        // Entry 0 is the GameObject, 1 and 2 the materials, 3 the static-batch root and 4 the
        // probe anchor.
        ASSERT_EQ(remap.m_MetaFlags.size(), 6u);
        EXPECT_EQ(remap.m_MetaFlags[1] & 0x1u, 0u);
        EXPECT_EQ(remap.m_MetaFlags[3] & 0x1u, 0x1u) << "the static-batch root is hidden";
        EXPECT_EQ(remap.m_MetaFlags[4] & 0x1u, 0u);
        // Only the write-back pass changes the renderer, -72 to -172 for instance; the visiting
        // pass gets the same replacements from the table but must leave the stored IDs in place.
        EXPECT_EQ(renderer->GetMaterial(1), writeBack ? -172 : -72);
        EXPECT_EQ(renderer->GetStaticBatchRoot(), writeBack ? -174 : -74);
        EXPECT_EQ(renderer->GetLightProbeVolumeOverride(), writeBack ? -178 : -78);
    }
}
