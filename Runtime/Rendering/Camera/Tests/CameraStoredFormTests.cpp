// The camera's stored form: the fields of its type tree as a file records them, a byte-identical
// round trip of what the project's file writer stores, the old field name of the orthographic
// flag, the widening of version-1 culling masks and the reference remap of the target texture.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Tags/Tests/StoredVersionOneBitField.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
/// "type name flags" of every node below the root, depth-first, two spaces per level below the
/// first.
void DescribeCameraTree(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // Visits a node before its children, so the lines come in the order in which the fields are
    // stored. The root is not listed; its children have depth 0 and no indent.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        char flags[16];
        // Hexadecimal without a prefix, so "4101" in the expected list is 0x4101. Eight digits and
        // the terminator fit easily.
        std::snprintf(flags, sizeof(flags), "%x", child.GetNode().m_MetaFlag);
        lines.push_back(std::string(size_t(depth) * 2, ' ') + child.Type() + " " + child.Name() + " " + flags);
        DescribeCameraTree(child, depth + 1, lines);
    }
}

/// A camera with every stored field away from its reset value.
void SetEveryStoredCameraField(Camera& camera)
{
    // A field left at its reset value would look right in a fresh camera even if it had not been
    // read at all, which is why the round trip needs other values.
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    CameraComponentTestAccess::SetViewportRect(camera, Rectf(0.125f, 0.25f, 0.5f, 0.625f));
    CameraComponentTestAccess::SetClipPlanes(camera, 0.5f, 250.0f);
    CameraComponentTestAccess::SetProjection(camera, true, 35.0f, 7.5f);
    CameraComponentTestAccess::SetRawDepth(camera, -3.0f);
    // Uses bit 31, so a mask cut short or clamped as a signed number shows. Bit 5 is set too: if
    // current data were widened like a version-1 mask, this would read back as 0xFFFF1234.
    camera.SetCullingMask(0x80001234u);
    camera.SetRenderingPath(2);
    CameraComponentTestAccess::SetTargetDisplay(camera, 3);
    camera.SetStereoTargetEye(1);
    CameraComponentTestAccess::SetStoredFlags(camera, false, false, true);
    camera.SetUseOcclusionCulling(false);
    camera.SetStereoConvergence(12.5f);
    camera.SetStereoSeparation(0.064f);
}

/// A stored camera of older data: the orthographic flag under its old name and a version-1 mask.
struct StoredOldCamera
{
    bool orthographic = false;
    StoredVersionOneBitField mask;
    // The name of the real class, so the stored tree's root looks like a camera's; the test passes
    // the same name to the reader along with the rename registry.
    static const char* GetTypeString() { return "Camera"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Must stay spelled like this, spaces included: it is the old name that the rename
        // registry has to lead to the present field.
        transfer.Transfer(orthographic, "is ortho graphic");
        // Pads after the one-byte flag, so the mask starts on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(mask, "m_CullingMask");
    }
};
} // namespace

// Fixes the stored layout: names, types, flags, nesting and order. A plain binary read has no
// names to go by, so a field that is moved, added or given another type changes what existing
// bytes mean.
TEST_F(CameraTest, TheTypeTreeListsTheStoredFieldsWithTheirNamesTypesAndFlags)
{
    Camera* camera = MakeCamera();
    TypeTree tree;
    BuildCurrentTypeTree(*camera, tree);
    ASSERT_EQ(std::string(tree.Root().Type()), "Camera");
    EXPECT_EQ(tree.Root().GetNode().m_Version, Camera::kSerializedVersion);
    std::vector<std::string> lines;
    DescribeCameraTree(tree.Root(), 0, lines);
    const std::vector<std::string> expected = {
        "PPtr<GameObject> m_GameObject 41",
        "  int m_FileID 41",
        "  SInt64 m_PathID 41",
        "UInt8 m_Enabled 4101",
        "unsigned int m_ClearFlags 0",
        "ColorRGBA m_BackGroundColor 200000",
        "  float r 1",
        "  float g 1",
        "  float b 1",
        "  float a 1",
        "Rectf m_NormalizedViewPortRect 0",
        "  float x 0",
        "  float y 0",
        "  float width 0",
        "  float height 0",
        "float near clip plane 0",
        "float far clip plane 0",
        "float field of view 0",
        "bool orthographic 4000",
        "float orthographic size 0",
        "float m_Depth 0",
        "BitField m_CullingMask 0",
        "  unsigned int m_Bits 400001",
        "int m_RenderingPath 0",
        "PPtr<RenderTexture> m_TargetTexture 0",
        "  int m_FileID 1",
        "  SInt64 m_PathID 1",
        "int m_TargetDisplay 0",
        "int m_TargetEye 0",
        "bool m_HDR 0",
        "bool m_AllowMSAA 0",
        "bool m_ForceIntoRT 0",
        "bool m_OcclusionCulling 4000",
        "float m_StereoConvergence 0",
        "float m_StereoSeparation 0",
    };
    EXPECT_EQ(lines, expected);
}

// A camera goes through the file writer, is read back in two ways and is written again. The
// type-checked read follows the stored type tree, while the binary read takes the bytes in order
// without one; both must arrive at the same camera.
TEST_F(CameraTest, WhatTheFileWriterStoresReadsBackAndIsWrittenAgainByteForByte)
{
    Camera* source = MakeCamera();
    SetEveryStoredCameraField(*source);
    SerializedFileFixture fixture;
    const size_t index = fixture.AddObject(*source, 1);
    ASSERT_LT(index, fixture.objects.size());
    // This and `tree` refer into the fixture, so no object or type may be added to it while they
    // are in use.
    const std::vector<uint8_t>& stored = fixture.objects[index].data;
    ASSERT_FALSE(fixture.types.empty());
    const TypeTree& tree = fixture.types[0].tree;

    // The whole file is written too, so the fixture is what a build would load.
    EXPECT_FALSE(WriteSerializedFile(fixture).empty());

    for (const bool typeChecked : {true, false})
    {
        SCOPED_TRACE(typeChecked ? "type-checked read" : "binary read");
        FileReferenceScope references;
        // Made anew for each kind of read, so nothing read by the first can hide a gap in the
        // second.
        Camera* copy = MakeCamera();
        const StoredReadResult result = typeChecked
            ? ReadTypeChecked(tree, stored, *copy, kTransferFileReferences, GetFieldRenameRegistry(), "Camera")
            : ReadStoredBytes<BinaryStreamReadTransfer>(stored, *copy, kTransferFileReferences);
        EXPECT_FALSE(result.outOfRange);
        // A read that stopped early would not be out of range, so the end position is checked as
        // well.
        EXPECT_EQ(result.endPosition, stored.size());
        // Covers every stored field at once. The getters below catch what it cannot: a mistake
        // made alike in reading and writing, such as two fields exchanged in both.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy, kTransferFileReferences), stored);
        EXPECT_EQ(copy->GetClearFlags(), 2u);
        // Exact comparison is right here, since the float is stored and loaded without any
        // arithmetic.
        EXPECT_EQ(copy->GetNormalizedViewportRect().height, 0.625f);
        EXPECT_EQ(copy->GetFar(), 250.0f);
        EXPECT_TRUE(copy->GetOrthographic());
        EXPECT_EQ(copy->GetCullingMask(), 0x80001234u);
        EXPECT_EQ(copy->GetTargetDisplay(), 3);
        EXPECT_FALSE(copy->GetUseOcclusionCulling());
        EXPECT_EQ(copy->GetStereoSeparation(), 0.064f);
    }
}

TEST_F(CameraTest, OldStoredDataSetsTheOrthographicFlagAndWidensAVersionOneMaskWithTheUILayer)
{
    struct Case
    {
        uint32_t storedMask;
        uint32_t expectedMask;
    };
    // Bit 5, the UI layer, decides: with it the upper sixteen bits are filled in, so 0x20 becomes
    // 0x20 | 0xFFFF0000 = 0xFFFF0020. 0x10 lacks the bit and stays as it is, 0x21 shows that other
    // low bits are kept, and an empty mask stays empty.
    const Case cases[] = {
        {0x20u, 0xFFFF0020u},
        {0x10u, 0x10u},
        {0x21u, 0xFFFF0021u},
        {0u, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storedMask);
        StoredOldCamera old;
        old.orthographic = true;
        old.mask.m_Bits = c.storedMask;
        const StoredObject stored = StoreObject(old);
        Camera* camera = MakeCamera();
        // The flag has to start as false, or finding it true after the read would not show that
        // the old name was matched.
        ASSERT_FALSE(camera->GetOrthographic());
        // The old data brings its own type tree, and the reader matches the camera's fields
        // against that instead of assuming the present layout.
        const StoredReadResult result =
            ReadTypeChecked(stored.tree, stored.bytes, *camera, 0, GetFieldRenameRegistry(), "Camera");
        EXPECT_FALSE(result.outOfRange);
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_EQ(camera->GetCullingMask(), c.expectedMask);
        // Fields the old data lacks keep their values.
        EXPECT_EQ(camera->GetFar(), 1000.0f);
        EXPECT_EQ(camera->GetStereoConvergence(), 10.0f);
    }
}

TEST_F(CameraTest, ATruncatedStoredCameraIsRefusedWithoutReadingPastIt)
{
    Camera* source = MakeCamera();
    SetEveryStoredCameraField(*source);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // From no data at all to one byte too few. The last length cuts into m_StereoSeparation, the
    // final field, so the range has to be checked right up to the end.
    for (size_t length : {size_t(0), size_t(13), stored.size() / 2, stored.size() - 1})
    {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + long(length));
        Camera* copy = MakeCamera();
        // Just the refusal is tested; what the copy holds after a failed read is left open.
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, *copy).outOfRange);
    }
}

TEST_F(CameraTest, TheReferenceRemapVisitsTheTargetTextureAfterTheGameObjectAndWritesItBackWhenAsked)
{
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        Camera* camera = MakeCamera();
        CameraComponentTestAccess::SetTargetTextureID(*camera, -40);
        // Maps the texture's ID and nothing else, and records each ID it is asked about in m_Seen.
        TableRemap remap(std::map<int32_t, int32_t> {{-40, -140}});
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&remap);
        camera->TransferReferenceRemap(transfer);
        // The same in both modes. The 0 is the camera's empty GameObject reference, so a null
        // reference is visited as well, and ahead of the texture.
        EXPECT_EQ(remap.m_Seen, (std::vector<int32_t> {0, -40}));
        // The functor answers -140 both times; without write-back that answer is dropped and the
        // camera keeps -40.
        EXPECT_EQ(camera->GetTargetTextureID(), writeBack ? -140 : -40);
    }
}
