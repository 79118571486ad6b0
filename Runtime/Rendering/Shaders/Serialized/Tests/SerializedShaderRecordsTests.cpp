// The stored shader records: what a new record holds, deep copies, tag maps written by tag text,
// render states (fixed and property-named values, the version-1 upgrade), properties read without
// their default texture, and a whole parsed form through every kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Rendering/Shaders/Serialized/Tests/SerializedRecordTestSupport.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// A record as the root of a stored object.
template<class Record>
struct RecordRoot
{
    // Held by value, so the root owns a full copy and a read fills this copy, never the caller's
    // record.
    Record record;

    // Passes on the record's own type name, so a tree or stored object built from this root is
    // labelled as the bare record would be.
    static const char* GetTypeString() { return Record::GetTypeString(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Calls the record's Transfer directly instead of transferring it as a named field. The
        // record's fields therefore sit right under the root node, and paths such as "m_State"
        // need no leading "record" step.
        record.Transfer(transfer);
    }
};

// Gives the bytes that the binary writer makes of the record in this machine's byte order. Tests
// compare them with hand-built bytes or feed them back to a read.
template<class Record>
std::vector<uint8_t> StoredRecordBytes(const Record& record)
{
    // Transfer is a non-const method shared by reading and writing, so the const record is copied
    // into a root that may be changed.
    RecordRoot<Record> root {record};
    return WriteStoredBytes<BinaryStreamWriteTransfer>(root);
}

// Reads into a newly made record, so a field the read leaves alone shows its default. It uses
// EXPECT and not ASSERT, because Google Test's ASSERT macros return without a value and cannot
// stand in a function that returns one.
template<class Record>
Record ReadStoredRecord(const std::vector<uint8_t>& stored)
{
    RecordRoot<Record> root;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, root);
    EXPECT_FALSE(result.outOfRange);
    // The read must stop exactly at the last byte. A reader that disagrees with the writer on a
    // field's width or padding fails here even when the fields happen to look right.
    EXPECT_EQ(result.endPosition, stored.size());
    return root.record;
}

// Builds one pass with a fixed depth test, a property-named cull mode, a tag, and two programs
// that hold one sub-program each. The copy test and the round-trip test index into these exact
// positions, so a change here must be followed there.
SerializedPass MakeTestPass()
{
    SerializedPass pass;
    pass.m_Name = "FORWARD";
    pass.m_State.m_Name = "state";
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    // Sets only the property id and leaves the fixed number at its default, so the state holds
    // both kinds of value: zTest is a plain 4, culling is named.
    pass.m_State.culling.name = PropertyNameToId("_Cull");
    pass.m_State.m_Tags.tags[GetShaderTagID("LightMode")] = GetShaderTagID("ForwardBase");
    // Bits 1 and 2 give 6 and match the two entries of m_Programs filled below, at indices 1 and
    // 2.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    SerializedSubProgram vertex;
    vertex.m_GpuProgramType = 6;
    vertex.AddVectorParam("_Color", 0, 0, 0, 4);
    // The order of these calls matters. The vector added before the buffer lands in the
    // sub-program's own m_VectorParams, while the matrix added after it lands in this buffer's
    // m_ValueParams.
    vertex.AddConstantBuffer("RecordsTestBuffer", 64);
    vertex.AddMatrixParam("quelt_RecordsTestMatrix", 0, 0, 0, 4);
    vertex.m_KeywordBits.Enable(GetShaderKeywordIndex("RECORDS_TEST_KEYWORD"));
    pass.m_Programs[1].m_SubPrograms.push_back(vertex);
    SerializedSubProgram fragment;
    fragment.AddTextureParam("_MainTex", 0, 0, 2);
    pass.m_Programs[2].m_SubPrograms.push_back(fragment);
    return pass;
}
}

// Checks default construction alone, with no read involved. Other tests lean on these values,
// since a field missing from stored bytes is expected to keep them.
TEST(SerializedShaderRecords, NewRecordsHoldTheirDefaults)
{
    const SerializedProperty property;
    EXPECT_EQ(property.m_DefTexture.m_TexDim, 1);
    EXPECT_TRUE(property.m_DefTexture.m_DefaultName.empty());
    EXPECT_EQ(property.m_Type, 0);

    // One times source plus zero times destination, all four channels, no property anywhere.
    const SerializedShaderState state;
    for (const SerializedShaderRTBlendState& blend : state.rtBlend)
    {
        EXPECT_EQ(blend.srcBlend.val, 1.0f);
        EXPECT_EQ(blend.destBlend.val, 0.0f);
        EXPECT_EQ(blend.srcBlendAlpha.val, 1.0f);
        EXPECT_EQ(blend.destBlendAlpha.val, 0.0f);
        EXPECT_EQ(blend.colMask.val, 15.0f);
        // A name of -1 means that no property drives the value and the number in val counts.
        EXPECT_EQ(blend.colMask.name, -1);
    }
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
    EXPECT_EQ(state.zTest.val, 0.0f);
    EXPECT_FALSE(state.rtSeparateBlend);

    const SerializedPass pass;
    EXPECT_EQ(pass.m_Type, kSerializedPassNormal);
    EXPECT_EQ(pass.m_ProgramMask, 0u);
    EXPECT_TRUE(pass.m_NameIndices.empty());

    // Destroy has to accept null without crashing, so this call has no result to check.
    SerializedShader::Destroy(nullptr);
    // Create hands out a raw pointer that must go back through Destroy. The checks between are
    // EXPECTs, which carry on after a failure, so the shader is still destroyed.
    SerializedShader* shader = SerializedShader::Create();
    EXPECT_TRUE(shader->m_SubShaders.empty());
    EXPECT_FALSE(shader->m_DisableNoSubshadersMessage);
    SerializedShader::Destroy(shader);
}

// Changes the copy at three depths (a field of a list element, a list nested in a list element,
// and a map) and then looks at the source. Storage shared at one of these depths would show the
// change there.
TEST(SerializedShaderRecords, ACopiedPassIsIndependentOfItsSource)
{
    const SerializedPass source = MakeTestPass();
    SerializedPass copy = source;
    copy.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_Index = 99;
    copy.m_Programs[1].m_SubPrograms[0].m_ConstantBuffers[0].m_ValueParams.clear();
    copy.m_State.m_Tags.tags.clear();
    EXPECT_EQ(source.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_Index, 0);
    EXPECT_EQ(source.m_Programs[1].m_SubPrograms[0].m_ConstantBuffers[0].m_ValueParams.size(), 1u);
    EXPECT_EQ(source.m_State.m_Tags.tags.size(), 1u);
    SerializedPass assigned;
    assigned = source;
    // The reference is a second name for the same object, so the next line is a self-assignment.
    // An assignment that cleared its target before copying would lose the lists checked below.
    const SerializedPass& itself = assigned;
    assigned = itself;
    EXPECT_EQ(assigned.m_Programs[2].m_SubPrograms[0].m_TextureParams.size(), 1u);
}

// Covers both directions of a tag map: the write order must not depend on tag ids, and a read must
// merge into what the map already holds.
TEST(SerializedShaderRecords, TagsAreWrittenInTheOrderOfTheirTexts)
{
    SerializedTagMap map;
    // Written by the texts the registry keeps (the well-known tag reads "QUEUE"), not by id.
    map.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    map.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    const std::vector<uint8_t> expected =
        StoredBytes(false)
            .I32(2)
            .Text(GetShaderTagName(GetShaderTagID("Queue")).c_str())
            .Text("Geometry")
            .Text("RenderType")
            .Text("Opaque")
            .Bytes();
    // Tags registered later take higher ids: the texts still decide the order.
    SerializedTagMap later;
    // Zeta is registered before Alpha, so it gets the lower id, as the assertion below confirms.
    // This holds only while no other code in the process registers these two texts first. Id 0 as
    // a value is written as the empty text.
    later.tags[GetShaderTagID("RecordsTestZeta")] = 0;
    later.tags[GetShaderTagID("RecordsTestAlpha")] = 0;
    ASSERT_LT(GetShaderTagID("RecordsTestZeta"), GetShaderTagID("RecordsTestAlpha"));
    EXPECT_EQ(StoredRecordBytes(later),
        StoredBytes(false).I32(2).Text("RecordsTestAlpha").Text("").Text("RecordsTestZeta").Text("").Bytes());
    // RenderType was put in the map first, yet Queue comes first in the bytes, because its text
    // begins with Q and the other with R.
    EXPECT_EQ(StoredRecordBytes(map), expected);

    // A read adds to what the map holds and overwrites the tags it stores; "" is no tag.
    RecordRoot<SerializedTagMap> read;
    read.record.tags[GetShaderTagID("Queue")] = GetShaderTagID("Transparent");
    read.record.tags[GetShaderTagID("IgnoreProjector")] = GetShaderTagID("True");
    const std::vector<uint8_t> stored = StoredBytes(false).I32(2).Text("").Text("x").Text("Queue").Text("Geometry").Bytes();
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, read).outOfRange);
    // Two tags were held and two are stored, with Queue in both: 2 + 2 - 1 = 3. The size is
    // checked before the lookups below, because indexing a map adds a missing key and would change
    // the count.
    EXPECT_EQ(read.record.tags.size(), 3u);
    EXPECT_EQ(read.record.tags[GetShaderTagID("Queue")], GetShaderTagID("Geometry"));
    EXPECT_EQ(read.record.tags[GetShaderTagID("IgnoreProjector")], GetShaderTagID("True"));
    EXPECT_EQ(read.record.tags[0], GetShaderTagID("x"));
}

// A value is stored as its number followed by a text. The text is the property's name, or
// "<noninit>" when the name is -1.
TEST(SerializedShaderRecords, FixedValuesAreStoredAsNoninitAndNamedOnesByTheirProperty)
{
    SerializedShaderFloatValue fixed(2.5f);
    EXPECT_EQ(StoredRecordBytes(fixed), StoredBytes(false).Value(2.5f).Text("<noninit>").Bytes());
    EXPECT_EQ(ReadStoredRecord<SerializedShaderFloatValue>(StoredRecordBytes(fixed)), fixed);

    const SerializedShaderFloatValue emptyNamed =
        ReadStoredRecord<SerializedShaderFloatValue>(StoredBytes(false).Value(1.0f).Text("").Bytes());
    // The empty text is a property name with an id of its own, so it must not be read as "no
    // property". Only "<noninit>" stands for -1.
    EXPECT_EQ(emptyNamed.name, PropertyNameToId(""));
    EXPECT_NE(emptyNamed.name, -1);

    SerializedShaderState state;
    state.zWrite.name = PropertyNameToId("_ZWrite");
    // Picks a target other than 0, so a write or read that handled only the first blend set would
    // break the comparison below.
    state.rtBlend[3].colMask = SerializedShaderFloatValue(7.0f);
    state.fogColor.name = PropertyNameToId("_FogColor");
    state.m_LOD = 200;
    state.lighting = true;
    state.rtSeparateBlend = true;
    state.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Vertex");
    EXPECT_EQ(ReadStoredRecord<SerializedShaderState>(StoredRecordBytes(state)), state);
}

namespace
{
// A version-1 render state: one blend set in the state node itself.
struct VersionOneState
{
    core::string m_Name {kMemString};
    // Source 5, destination 10 and mask 7 differ from the defaults of 1, 0 and 15, so a value that
    // was not carried over to the new layout shows up as a default.
    SerializedShaderFloatValue srcBlend {5.0f}, destBlend {10.0f}, srcBlendAlpha {1.0f}, destBlendAlpha {1.0f},
        blendOp {2.0f}, blendOpAlpha {0.0f}, colMask {7.0f};
    SerializedShaderFloatValue zTest {4.0f};
    // Differs from the default of -1, which lets the test tell a stored id from one that was never
    // read.
    int32_t gpuProgramID = 12;

    // Uses the current record's type name, because the tree built from this struct must pass for
    // an older form of that same record.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the tree node as version 1, while the current state writes version 2. That number
        // is what tells a reader that the blend values lie in the state node itself.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
    }
};

// A property stored before it had a default texture.
struct PropertyWithoutDefaultTexture
{
    core::string m_Name {"_Old", kMemString};
    int32_t m_Type = 4;

    // Again the current record's name, with only two of its fields transferred. The default
    // texture is absent from both the tree and the bytes.
    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Type, "m_Type");
    }
};
}

// Builds a tree and bytes from the old layouts and reads them type-checked into the current
// records. This shows both the version upgrade of the state and the plain case of a field that was
// never stored.
TEST(SerializedShaderRecords, AVersionOneStateReadsIntoRenderTargetZero)
{
    VersionOneState old;
    TypeTree tree(kMemTempAlloc);
    BuildRecordTree(old, tree, "SerializedShaderState");
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "other byte order" : "own byte order");
        const std::vector<uint8_t> stored = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(old)
                                                    : WriteStoredBytes<BinaryStreamWriteTransfer>(old);
        RecordRoot<SerializedShaderState> read;
        // Starts as true, against the default, so the false expected below can only come from the
        // read. One old blend set means there is no separate blending per target.
        read.record.rtSeparateBlend = true;
        // The swap option has to agree with the writer that made the bytes. The tree is the same
        // for both orders, since it describes fields and not byte order.
        ASSERT_TRUE(ReadRecordTypeChecked(tree, stored, read, "SerializedShaderState", swapped ? uint32_t(kTransferSwapByteOrder) : 0u));
        const SerializedShaderState& state = read.record;
        EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
        EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
        EXPECT_EQ(state.rtBlend[0].blendOp.val, 2.0f);
        EXPECT_EQ(state.rtBlend[0].colMask.val, 7.0f);
        EXPECT_EQ(state.rtBlend[0].colMask.name, -1);
        for (int target = 1; target < kSerializedRenderTargetCount; ++target)
            EXPECT_EQ(state.rtBlend[target], SerializedShaderRTBlendState());
        EXPECT_FALSE(state.rtSeparateBlend);
        EXPECT_EQ(state.zTest.val, 4.0f);
        EXPECT_EQ(state.gpuProgramID, 12);
        EXPECT_EQ(state.fogMode, -1);  // not stored: the default
    }

    PropertyWithoutDefaultTexture oldProperty;
    TypeTree propertyTree(kMemTempAlloc);
    BuildRecordTree(oldProperty, propertyTree, "SerializedProperty");
    RecordRoot<SerializedProperty> property;
    ASSERT_TRUE(ReadRecordTypeChecked(
        propertyTree, WriteStoredBytes<BinaryStreamWriteTransfer>(oldProperty), property, "SerializedProperty"));
    EXPECT_EQ(property.record.m_Name, "_Old");
    EXPECT_EQ(property.record.m_Type, 4);
    // The texture fields were not in the stored form, so they keep what a new property holds:
    // dimension 1 and an empty name.
    EXPECT_EQ(property.record.m_DefTexture.m_TexDim, 1);
    EXPECT_TRUE(property.record.m_DefTexture.m_DefaultName.empty());
}

// Stores one shader with nested lists, maps and both kinds of property, then reads it in three
// ways. All three results go through the same checks, and writing them again must give the bytes
// of the first write.
TEST(SerializedShaderRecords, AParsedFormRoundTripsThroughEveryReadKind)
{
    SerializedShader source;
    source.m_Name = "Test/Records";
    source.m_FallbackName = "Diffuse";
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_Attributes.push_back(core::string("HDR"));
    color.m_DefValue[0] = 1.0f;
    color.m_DefValue[3] = 0.5f;
    source.m_PropInfo.m_Props.push_back(color);
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    source.m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(MakeTestPass());
    // A second pass of another type and without sub-programs, so the list holds unlike elements
    // and an error in the length of the first shows up in the second.
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    grab.m_TextureName = "_Grabbed";
    subShader.m_Passes.push_back(grab);
    source.m_SubShaders.push_back(subShader);
    source.m_Dependencies.push_back(SerializedShaderDependency {core::string("BaseMap"), core::string("Test/Base")});
    source.m_DisableNoSubshadersMessage = true;

    const std::vector<uint8_t> stored = StoredRecordBytes(source);
    SerializedShader prototype;
    TypeTree tree(kMemTempAlloc);
    // The tree is built from an empty shader, not from the source. Type-checked reads of the
    // filled lists work only because the tree describes list elements even when there are none.
    RecordRoot<SerializedShader> treeRoot;
    BuildRecordTree(treeRoot, tree, "SerializedShader");
    // Kind 0 is the plain binary read, kind 1 the type-checked read in this machine's byte order,
    // and kind 2 the type-checked read of byte-swapped data.
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        RecordRoot<SerializedShader> read;
        if (kind == 0)
            read.record = ReadStoredRecord<SerializedShader>(stored);
        else if (kind == 1)
            ASSERT_TRUE(ReadRecordTypeChecked(tree, stored, read, "SerializedShader"));
        else
        {
            RecordRoot<SerializedShader> swappedSource {source};
            const std::vector<uint8_t> swapped = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(swappedSource);
            ASSERT_TRUE(ReadRecordTypeChecked(tree, swapped, read, "SerializedShader", kTransferSwapByteOrder));
        }
        const SerializedShader& shader = read.record;
        EXPECT_EQ(shader.m_Name, "Test/Records");
        EXPECT_EQ(shader.m_FallbackName, "Diffuse");
        EXPECT_EQ(shader.m_PropInfo, source.m_PropInfo);
        EXPECT_EQ(shader.m_Dependencies, source.m_Dependencies);
        EXPECT_TRUE(shader.m_DisableNoSubshadersMessage);
        // Sizes are asserted before indexing, so a short list ends the test with a message instead
        // of an access past its end.
        ASSERT_EQ(shader.m_SubShaders.size(), 1u);
        EXPECT_EQ(shader.m_SubShaders[0].m_LOD, 100);
        EXPECT_EQ(shader.m_SubShaders[0].m_Tags, subShader.m_Tags);
        ASSERT_EQ(shader.m_SubShaders[0].m_Passes.size(), 2u);
        const SerializedPass& pass = shader.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State, subShader.m_Passes[0].m_State);
        EXPECT_EQ(pass.m_Name, "FORWARD");
        // The readers filled the names and keyword bits back in from the name table.
        ASSERT_EQ(pass.m_Programs[1].m_SubPrograms.size(), 1u);
        // Program 1 holds the vertex sub-program from MakeTestPass. Ids are compared by turning
        // them back into text, which proves that the right name was found and not merely some id.
        const SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
        EXPECT_STREQ(GetPropertyNameString(vertex.m_VectorParams[0].m_NameID), "_Color");
        EXPECT_STREQ(GetPropertyNameString(vertex.m_ConstantBuffers[0].m_NameID), "RecordsTestBuffer");
        EXPECT_STREQ(GetPropertyNameString(vertex.m_ConstantBuffers[0].m_ValueParams[0].m_NameID), "quelt_RecordsTestMatrix");
        EXPECT_TRUE(vertex.m_KeywordBits.IsEnabled(GetShaderKeywordIndex("RECORDS_TEST_KEYWORD")));
        EXPECT_STREQ(GetPropertyNameString(pass.m_Programs[2].m_SubPrograms[0].m_TextureParams[0].m_NameID), "_MainTex");
        EXPECT_EQ(shader.m_SubShaders[0].m_Passes[1].m_TextureName, "_Grabbed");
        // And written again, the same bytes.
        EXPECT_EQ(StoredRecordBytes(shader), stored);
    }
}

// Walks a tree built from a shader whose lists are all empty and checks element types, versions
// and alignment flags. A stored layout change shows up here without any stored data.
TEST(SerializedShaderRecords, TheTypeTreeOfAnEmptyShaderDescribesEveryElement)
{
    RecordRoot<SerializedShader> root;
    TypeTree tree(kMemTempAlloc);
    BuildRecordTree(root, tree, "SerializedShader");
    const TypeTreeIterator base = tree.Root();
    const char* paths[] = {"m_PropInfo.m_Props", "m_SubShaders", "m_Dependencies"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        // A null element would mean that the builder skipped the element type because the list had
        // nothing in it.
        EXPECT_FALSE(FindTypeTreeNodeByPath(base, path).ContainerElement().IsNull());
    }
    // Steps from the sub-shader list to its element, then to that element's first field, the pass
    // list, and on to a pass. It relies on the pass list being the first field of a sub-shader; a
    // field put before it would break this walk.
    const TypeTreeIterator pass = FindTypeTreeNodeByPath(base, "m_SubShaders").ContainerElement().FirstChild().ContainerElement();
    ASSERT_FALSE(pass.IsNull());
    EXPECT_STREQ(pass.Type(), "SerializedPass");
    const TypeTreeIterator state = FindTypeTreeNodeByPath(pass, "m_State");
    // The counterpart of the version 1 that VersionOneState sets.
    EXPECT_EQ(state.GetNode().m_Version, 2);
    // The blend set of a render target is a named field of its own, not an element of an array.
    EXPECT_STREQ(FindTypeTreeNodeByPath(state, "rtBlend7").Type(), "SerializedShaderRTBlendState");
    const TypeTreeIterator subProgram = FindTypeTreeNodeByPath(pass, "progDomain.m_SubPrograms").ContainerElement();
    ASSERT_FALSE(subProgram.IsNull());
    EXPECT_EQ(subProgram.GetNode().m_Version, 2);
    EXPECT_TRUE(FindTypeTreeNodeByPath(pass, "progVertex").GetNode().m_Version == 1);

    // The two maps end aligned by their elements and carry no padding step of their own; the
    // lists do.
    for (const char* path : {"m_NameIndices", "m_Tags.tags", "m_State.m_Tags.tags"})
    {
        SCOPED_TRACE(path);
        const TypeTreeIterator map = FindTypeTreeNodeByPath(pass, path);
        ASSERT_FALSE(map.IsNull());
        EXPECT_STREQ(map.Type(), "map");
        EXPECT_EQ(map.GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
        // The first child is the array node inside the map. Both nodes are checked, since a flag
        // on either would ask for padding after the map and shift the fields that follow.
        EXPECT_EQ(map.FirstChild().GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
        EXPECT_FALSE(map.ContainerElement().IsNull());
    }
    const TypeTreeIterator passes = FindTypeTreeNodeByPath(base, "m_SubShaders").ContainerElement().FirstChild();
    // The flag sits on the array node inside the list, so the test looks one level below the
    // list's own node.
    EXPECT_NE(passes.FirstChild().GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
}

