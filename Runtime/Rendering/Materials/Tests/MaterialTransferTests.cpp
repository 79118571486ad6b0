// The Material's stored form in memory: the binary layout in both byte orders, the orders it is
// written in, first-wins reads of tags and property names, disabled passes by tag id, the shader
// defaults a never-built material saves on writing, the type tree, the type-checked reads of the
// current and the version-2 layouts, reference remapping, and refused bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/Tests/OldSheetMaterialRecord.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// Names interned (and tags registered) in the reverse of their text order, so that an order by
// id and the order by text differ.
struct MaterialStoreNames
{
    // Default member initializers run in declaration order, so declaring the late names before the
    // early ones is what gives "zzMatStoreFloat" a lower id than "aaMatStoreFloat". Reordering
    // these members would break the expectations below that list the late entry first.
    int32_t lateFloat = PropertyNameToId("zzMatStoreFloat");
    int32_t earlyFloat = PropertyNameToId("aaMatStoreFloat");
    int32_t color = PropertyNameToId("_MatStoreColor");
    int32_t texture = PropertyNameToId("_MatStoreTex");
    int32_t lateTag = GetShaderTagID("ZMatStoreTag");
    int32_t earlyTag = GetShaderTagID("AMatStoreTag");
    // An override's value is held as a tag id as well, not as text, so the value string needs an
    // id to compare with.
    int32_t tagValue = GetShaderTagID("MatStoreValue");
    int32_t latePass = GetShaderTagID("ZMatStorePass");
    int32_t earlyPass = GetShaderTagID("AMatStorePass");
};

// The stored bytes of a material with every field set, spelled field by field.
std::vector<uint8_t> SpellMaterialStoreBytes(bool swapped)
{
    // The calls follow the stored field order exactly, since the format carries no field names:
    // name, shader, keywords, lightmap flags, two bools, queue, tags, passes, then the textures,
    // floats and colours of the saved sheet.
    StoredBytes bytes(swapped);
    bytes.Text("Mat/Spelled");
    // A reference takes 12 bytes: a 32-bit file id, here 77, and a 64-bit path id, here 0. The
    // material reports the file id as its shader id.
    bytes.I32(77).Value<int64_t>(0);
    bytes.Text("A_ON B_ON");
    bytes.Value<uint32_t>(5);
    // The two bools take one byte each, and the padding after them comes before the 32-bit queue.
    // Without it the queue and all that follows would be read from the wrong offset.
    bytes.U8(1).U8(0).Pad();
    bytes.I32(2001);
    // Tags stand in text order, A before Z, although Z has the lower id. The write-back comparison
    // thus fails if the writer goes by id. The empty second value covers a tag stored without one.
    bytes.I32(2).Text("AMatStoreTag").Text("MatStoreValue").Text("ZMatStoreTag").Text("");
    // Passes stand with Z first, which is not text order, so a writer that sorted them by text as
    // it does the tags would be caught.
    bytes.I32(2).Text("ZMatStorePass").Text("AMatStorePass");
    // One texture entry is its name, a 12-byte reference to texture 9, then scale (2, 3) and
    // offset (0.25, 0.5) as four floats: 28 bytes after the name, the size the type tree gives for
    // QueltTexEnv.
    bytes.I32(1).Text("_MatStoreTex").I32(9).Value<int64_t>(0);
    bytes.Value(2.0f).Value(3.0f).Value(0.25f).Value(0.5f);
    bytes.I32(2).Text("aaMatStoreFloat").Value(1.5f).Text("zzMatStoreFloat").Value(-2.0f);
    bytes.I32(1).Text("_MatStoreColor").Value(0.1f).Value(0.2f).Value(0.3f).Value(0.4f);
    return bytes.Bytes();
}

// Turns a map keyed by property id into a vector of pairs in ascending id order, so that a test
// can compare keys, values and count in a single expectation against a literal list.
template<class Value>
std::vector<std::pair<int32_t, Value>> MaterialStoreEntries(const std::map<int32_t, Value>& map)
{
    return std::vector<std::pair<int32_t, Value>>(map.begin(), map.end());
}

// A layout of a material that stored nothing but its name and queue.
struct SparseMaterialStoreRecord
{
    // The initial values are the stored data: a test writes a default-constructed record and looks
    // for "Mat/Sparse" and 2500 in the material afterwards.
    core::string m_Name {"Mat/Sparse"};
    int32_t m_CustomRenderQueue = 2500;
    // The record goes by the type name of the real class, so that its stored form can be read into
    // a Material.
    static const char* GetTypeString() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    }
};

// One line per node: type, name, version, meta flags (when any), byte size.
void DescribeMaterialStoreLayout(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // Visits the tree depth first, parent before children, indenting one space per level. The
    // string node of the name gives " string m_Name v1 0x8001 -1", and its array follows one level
    // deeper.
    const TypeTreeNode& data = node.GetNode();
    // Starts as an empty string so that a node with no flags gets no flag column at all, as in "
    // int m_CustomRenderQueue v1 4".
    char flags[32] = "";
    if (data.m_MetaFlag != 0)
        std::snprintf(flags, sizeof(flags), " 0x%x", data.m_MetaFlag);
    lines.push_back(std::string(size_t(depth), ' ') + node.Type() + " " + node.Name() + " v" + std::to_string(data.m_Version) +
        flags + " " + std::to_string(data.m_ByteSize));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        DescribeMaterialStoreLayout(child, depth + 1, lines);
}
} // namespace

// Shared fixture for the tests below. It makes materials, reads bytes into them and keeps hold of
// each one until teardown, so that a test can leave early on a failed ASSERT without leaking.
class MaterialStoredForm : public ShaderObjectTestBase
{
protected:
    // Materials are destroyed before the base fixture cleans up, so none of them outlives what the
    // base class set up. The list is cleared because its pointers dangle after the loop.
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
        m_Materials.clear();
        ShaderObjectTestBase::TearDown();
    }

    // Creates a bare material and records it for teardown, so callers must not destroy the result.
    // Neither Reset nor ApplyLoadedState is called here: the shared state stays null until a read
    // or a load step makes it, and tests depend on that.
    Material* MakeMaterial()
    {
        Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        m_Materials.push_back(material);
        return material;
    }
    // Reads the bytes into a new material, in native byte order unless another reader type is
    // given. A failed read still returns the material, so a caller that wants to know about
    // truncation has to pass a result.
    template<class ReadKind = BinaryStreamReadTransfer>
    Material* ReadMaterial(const std::vector<uint8_t>& bytes, StoredReadResult* result = nullptr)
    {
        Material* material = MakeMaterial();
        const StoredReadResult read = ReadStoredBytes<ReadKind>(bytes, *material);
        if (result != nullptr)
            *result = read;
        return material;
    }

    // Built along with the fixture, so the names have their ids before a test body reads or
    // registers anything.
    MaterialStoreNames m_Names;
    std::vector<Material*> m_Materials;
};

// Reads the spelled bytes, checks each field through the material's accessors, then writes the
// material and expects the same bytes. Reading and writing are thus held to one independent
// description of the layout, not just to each other.
TEST_F(MaterialStoredForm, SpelledBytesFillEveryFieldAndWriteBackUnchangedInBothByteOrders)
{
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> stored = SpellMaterialStoreBytes(swapped);
        StoredReadResult result;
        // The byte order is part of the reader's type, so it is picked by a branch between two
        // template instances and not by a runtime argument.
        Material* material = swapped ? ReadMaterial<SwappedBinaryStreamReadTransfer>(stored, &result) : ReadMaterial(stored, &result);
        EXPECT_FALSE(result.outOfRange);
        // Ending exactly at the last byte shows that no field was skipped and none read twice,
        // which the field checks alone could miss.
        EXPECT_EQ(result.endPosition, stored.size());

        EXPECT_STREQ(material->GetName(), "Mat/Spelled");
        EXPECT_EQ(material->GetShaderID(), 77);
        EXPECT_EQ(material->GetKeywordString(), core::string("A_ON B_ON"));
        EXPECT_EQ(material->GetLightmapFlags(), 5u);
        EXPECT_TRUE(material->GetEnableInstancing());
        EXPECT_FALSE(material->GetDoubleSidedGI());
        EXPECT_EQ(material->GetCustomRenderQueue(), 2001);
        // The read made the state and put the tags and passes there, by id.
        const MaterialSharedState* state = material->GetSharedState();
        // An ASSERT, since the lines below dereference the state. The same goes for the size and
        // count checks ahead of indexing and at().
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->GetTagOverrides().size(), 2u);
        EXPECT_EQ(state->GetTagOverride(m_Names.earlyTag), m_Names.tagValue);
        // An empty stored value is kept as value 0: no override.
        EXPECT_EQ(state->GetTagOverride(m_Names.lateTag), 0);
        // The list is ordered by tag id: Z was stored second but registered first, so it sits at
        // index 0.
        EXPECT_EQ(state->GetTagOverrides()[0].tag, m_Names.lateTag);
        ASSERT_EQ(state->GetDisabledPasses().size(), 2u);
        EXPECT_EQ(state->GetDisabledPasses()[0], m_Names.latePass);
        EXPECT_EQ(state->GetDisabledPasses()[1], m_Names.earlyPass);

        const QueltPropertySheet& saved = material->GetSavedProperties();
        ASSERT_EQ(saved.m_TexEnvs.count(m_Names.texture), 1u);
        const QueltTexEnv& env = saved.m_TexEnvs.at(m_Names.texture);
        EXPECT_EQ(env.m_Texture, 9);
        EXPECT_EQ(env.m_Scale[0], 2.0f);
        EXPECT_EQ(env.m_Scale[1], 3.0f);
        EXPECT_EQ(env.m_Offset[0], 0.25f);
        EXPECT_EQ(env.m_Offset[1], 0.5f);
        // The map iterates by id, so the late float comes first here although the bytes hold
        // "aaMatStoreFloat" first. The writer therefore has to reorder the floats to reproduce the
        // bytes.
        EXPECT_EQ(MaterialStoreEntries(saved.m_Floats),
            (std::vector<std::pair<int32_t, float>> {{m_Names.lateFloat, -2.0f}, {m_Names.earlyFloat, 1.5f}}));
        ASSERT_EQ(saved.m_Colors.count(m_Names.color), 1u);
        EXPECT_EQ(saved.m_Colors.at(m_Names.color).b, 0.3f);

        // Floats and tags by text, not by id; passes in their stored order.
        const std::vector<uint8_t> again = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*material)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(*material);
        EXPECT_EQ(again, stored);
    }
}

// Covers two kinds of repeat: the same text twice, where the first value stays, and two spellings
// that share one tag id, where the later spelling in text order decides.
TEST_F(MaterialStoredForm, RepeatedTagsAndPropertyNamesKeepTheirFirstValue)
{
    StoredBytes bytes(false);
    // The smallest usual header: name, no shader, no keywords, lightmap flags 4, both bools off,
    // and queue -1. The tests below reuse it so that only the lists after it matter.
    bytes.Text("Mat").I32(0).Value<int64_t>(0).Text("").Value<uint32_t>(4).U8(0).U8(0).Pad().I32(-1);
    // Traced through: "Second" is dropped because "RenderType" already holds "First". "rendertype"
    // is a different text and is kept beside it, since upper case sorts before lower case. When
    // both become ids they meet on one id, and "Third" is set last.
    bytes.I32(3).Text("RenderType").Text("First").Text("RenderType").Text("Second").Text("rendertype").Text("Third");
    bytes.I32(0).I32(0);
    // Property names follow the plain rule: the second value, 2.0, is ignored and 1.0 stays.
    bytes.I32(2).Text("_MatStoreTwice").Value(1.0f).Text("_MatStoreTwice").Value(2.0f);
    bytes.I32(0);
    StoredReadResult result;
    Material* material = ReadMaterial(bytes.Bytes(), &result);
    ASSERT_FALSE(result.outOfRange);
    const MaterialSharedState& state = *material->GetSharedState();
    // "rendertype" is a tag of its own text but the same tag id: it comes after "RenderType" in
    // text order and so gives the value.
    ASSERT_EQ(state.GetTagOverrides().size(), 1u);
    EXPECT_EQ(state.GetTagOverride(kShaderTagRenderType), GetShaderTagID("Third"));
    EXPECT_EQ(MaterialStoreEntries(material->GetSavedProperties().m_Floats),
        (std::vector<std::pair<int32_t, float>> {{PropertyNameToId("_MatStoreTwice"), 1.0f}}));

    // The same bytes without the lower-case spelling, to show that an exact repeat by itself keeps
    // "First".
    StoredBytes twice(false);
    twice.Text("Mat").I32(0).Value<int64_t>(0).Text("").Value<uint32_t>(4).U8(0).U8(0).Pad().I32(-1);
    twice.I32(2).Text("RenderType").Text("First").Text("RenderType").Text("Second");
    // Four empty lists: passes, textures, floats and colours. Even an empty list stores its count.
    twice.I32(0).I32(0).I32(0).I32(0);
    Material* first = ReadMaterial(twice.Bytes());
    ASSERT_EQ(first->GetSharedState()->GetTagOverrides().size(), 1u);
    EXPECT_EQ(first->GetSharedState()->GetTagOverride(kShaderTagRenderType), GetShaderTagID("First"));
}

// Pass names are matched to tag ids without regard to case, and only the id is kept. The spelling
// in the bytes is therefore lost, and writing yields the spelling that was registered first.
TEST_F(MaterialStoredForm, DisabledPassNamesBecomeTagIdsAndWriteBackAsRegistered)
{
    // Has to come before the read. Otherwise the lower-case spelling in the bytes would be the
    // first one registered, and the write would produce that instead.
    const int32_t registered = GetShaderTagID("MatStorePassCased");
    StoredBytes bytes(false);
    bytes.Text("Mat").I32(0).Value<int64_t>(0).Text("").Value<uint32_t>(4).U8(0).U8(0).Pad().I32(-1);
    bytes.I32(0);
    bytes.I32(2).Text("matstorepasscased").Text("MatStoreNewPass");
    bytes.I32(0).I32(0).I32(0);
    Material* material = ReadMaterial(bytes.Bytes());
    const dynamic_array<int32_t>& passes = material->GetSharedState()->GetDisabledPasses();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0], registered);
    EXPECT_EQ(passes[1], GetShaderTagID("MatStoreNewPass"));

    StoredBytes expected(false);
    expected.Text("Mat").I32(0).Value<int64_t>(0).Text("").Value<uint32_t>(4).U8(0).U8(0).Pad().I32(-1);
    expected.I32(0);
    expected.I32(2).Text("MatStorePassCased").Text("MatStoreNewPass");
    expected.I32(0).I32(0).I32(0);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*material), expected.Bytes());
}

// Writing a material whose state was never built still has to save a complete property sheet. The
// test gives a shader three defaults, saves one value of its own in the material, writes it, and
// reads the bytes into a second material to see what was stored.
TEST_F(MaterialStoredForm, WritingANeverBuiltMaterialSavesTheShadersDefaultsFirst)
{
    Shader* shader = MakeEmptyShader();
    SerializedShader& stored = *shader->GetSerializedForm();
    stored.m_Name = "Test/MatStoreDefaults";
    stored.m_SubShaders.push_back(RunnableShaderTestSubShader());
    SerializedProperty cutoff;
    cutoff.m_Name = "_Cutoff";
    cutoff.m_Type = kSerializedPropertyRange;
    // The default 0.5 differs from the 0.75 the material saves for the same property, so the
    // result shows which of the two was written.
    cutoff.m_DefValue[0] = 0.5f;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Type = kSerializedPropertyColor;
    color.m_DefValue[0] = 0.25f;
    color.m_DefValue[3] = 1.0f;
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_TexDim = 2;
    stored.m_PropInfo.m_Props = {cutoff, color, texture};
    // The serialized form is filled in before these calls, because the loading steps work from it.
    // The parsed form and its default sheet, which the rest of the test needs, are asserted right
    // after.
    shader->GetStoredForm().m_ShaderIsBaked = true;
    shader->AfterStateRead();
    shader->ApplyLoadedState(0);
    ParsedShader* parsed = shader->GetParsedForm();
    ASSERT_NE(parsed, nullptr);
    ASSERT_NE(parsed->GetDefaultProperties(), nullptr);
    // A scale and offset of its own, so that the saved entry shows where it came from.
    ShaderParameterSheet* defaults = parsed->CloneDefaultProperties(kMemMaterial);
    const int32_t scaleOffset = PropertyNameToId("_MainTex_ST");
    // The shader declares only "_MainTex", yet the default sheet also holds a "_MainTex_ST" vector
    // derived from it. Find gives an index, negative when the name is absent.
    ASSERT_GE(defaults->Find(kShaderParamVector, scaleOffset), 0);
    // The first two components are the scale and the last two the offset, so the saved entry must
    // come back as scale (2, 3) and offset (0.25, 0.5).
    defaults->SetVector(scaleOffset, Vector4f(2.0f, 3.0f, 0.25f, 0.5f));
    parsed->SetDefaultProperties(defaults);

    Material* material = MakeMaterial();
    material->SetName("Mat/NeverBuilt");
    material->SetShaderID(shader->GetInstanceID());
    // Goes straight into the saved map, with no built state involved, as a value from an earlier
    // save would.
    material->GetSavedProperties().m_Floats[PropertyNameToId("_Cutoff")] = 0.75f;
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*material);
    // Saved in the material itself, and nothing built.
    EXPECT_EQ(material->GetSharedState(), nullptr);
    Material* read = ReadMaterial(written);
    const QueltPropertySheet& saved = read->GetSavedProperties();
    // The value saved before wins over the default.
    EXPECT_EQ(saved.m_Floats.at(PropertyNameToId("_Cutoff")), 0.75f);
    ASSERT_EQ(saved.m_Colors.count(PropertyNameToId("_Color")), 1u);
    EXPECT_FLOAT_EQ(saved.m_Colors.at(PropertyNameToId("_Color")).r, 0.25f);
    ASSERT_EQ(saved.m_TexEnvs.count(PropertyNameToId("_MainTex")), 1u);
    const QueltTexEnv& env = saved.m_TexEnvs.at(PropertyNameToId("_MainTex"));
    // The default brings a scale and an offset but no texture object, so the reference is stored
    // as 0.
    EXPECT_EQ(env.m_Texture, 0);
    EXPECT_EQ(env.m_Scale[0], 2.0f);
    EXPECT_EQ(env.m_Scale[1], 3.0f);
    EXPECT_EQ(env.m_Offset[0], 0.25f);
    EXPECT_EQ(env.m_Offset[1], 0.5f);
    // The derived vector is no saved colour.
    EXPECT_EQ(saved.m_Colors.count(scaleOffset), 0u);
    // Writing has a side effect: the source material, which had no texture entries before, now
    // holds the default in its own saved sheet.
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.size(), 1u);
}

// Pins down the layout as text. The material is empty, yet the element types of its maps and
// vectors are described too, so the tree depends on the types and not on the contents.
TEST_F(MaterialStoredForm, TheTypeTreeDescribesEveryStoredField)
{
    Material* material = MakeMaterial();
    TypeTree tree;
    BuildStoredTree(tree, *material, "Material");
    std::vector<std::string> lines;
    DescribeMaterialStoreLayout(tree.Root(), 0, lines);
    // Leading spaces give the depth. Fixed sizes add up from the children: a reference is 4 + 8 =
    // 12, and QueltTexEnv is 12 + 8 + 8 = 28. A node that contains an array shows -1. Adding,
    // renaming or reordering a transferred field changes this list.
    const std::vector<std::string> expected = {
        "Material Base v6 0x8000 -1",
        " string m_Name v1 0x8001 -1",
        "  Array Array v1 0x4001 -1",
        "   int size v1 0x1 4",
        "   char data v1 0x1 1",
        " PPtr<Shader> m_Shader v1 12",
        "  int m_FileID v1 0x1 4",
        "  SInt64 m_PathID v1 0x1 8",
        " string m_ShaderKeywords v1 0x8000 -1",
        "  Array Array v1 0x4001 -1",
        "   int size v1 0x1 4",
        "   char data v1 0x1 1",
        " unsigned int m_LightmapFlags v1 4",
        " bool m_EnableInstancingVariants v1 1",
        " bool m_DoubleSidedGI v1 0x4000 1",
        " int m_CustomRenderQueue v1 4",
        " map stringTagMap v1 0x8000 -1",
        "  Array Array v1 0x8000 -1",
        "   int size v1 4",
        "   pair data v1 0x8000 -1",
        "    string first v1 0x8000 -1",
        "     Array Array v1 0x4001 -1",
        "      int size v1 0x1 4",
        "      char data v1 0x1 1",
        "    string second v1 0x8000 -1",
        "     Array Array v1 0x4001 -1",
        "      int size v1 0x1 4",
        "      char data v1 0x1 1",
        " vector disabledShaderPasses v1 0x8000 -1",
        "  Array Array v1 0xc000 -1",
        "   int size v1 4",
        "   string data v1 0x8000 -1",
        "    Array Array v1 0x4001 -1",
        "     int size v1 0x1 4",
        "     char data v1 0x1 1",
        " QueltPropertySheet m_SavedProperties v3 0x8000 -1",
        "  map m_TexEnvs v1 0x8000 -1",
        "   Array Array v1 0x8000 -1",
        "    int size v1 4",
        "    pair data v1 0x8000 -1",
        "     string first v1 0x8000 -1",
        "      Array Array v1 0x4001 -1",
        "       int size v1 0x1 4",
        "       char data v1 0x1 1",
        "     QueltTexEnv second v1 28",
        "      PPtr<Texture> m_Texture v1 12",
        "       int m_FileID v1 0x1 4",
        "       SInt64 m_PathID v1 0x1 8",
        "      Vector2f m_Scale v1 0x200000 8",
        "       float x v1 4",
        "       float y v1 4",
        "      Vector2f m_Offset v1 0x200000 8",
        "       float x v1 4",
        "       float y v1 4",
        "  map m_Floats v1 0x8000 -1",
        "   Array Array v1 0x8000 -1",
        "    int size v1 4",
        "    pair data v1 0x8000 -1",
        "     string first v1 0x8000 -1",
        "      Array Array v1 0x4001 -1",
        "       int size v1 0x1 4",
        "       char data v1 0x1 1",
        "     float second v1 4",
        "  map m_Colors v1 0x8000 -1",
        "   Array Array v1 0x8000 -1",
        "    int size v1 4",
        "    pair data v1 0x8000 -1",
        "     string first v1 0x8000 -1",
        "      Array Array v1 0x4001 -1",
        "       int size v1 0x1 4",
        "       char data v1 0x1 1",
        "     ColorRGBA second v1 0x200000 16",
        "      float r v1 0x1 4",
        "      float g v1 0x1 4",
        "      float b v1 0x1 4",
        "      float a v1 0x1 4",
    };
    EXPECT_EQ(lines, expected);
}

// The type-checked reader finds fields through a type tree. Given the tree of the current layout
// it must fill a material just as the plain binary reader does, for either byte order.
TEST_F(MaterialStoredForm, TheTypeCheckedReadOfTheCurrentLayoutMatchesTheBinaryRead)
{
    const std::vector<uint8_t> bytes = SpellMaterialStoreBytes(false);
    Material* source = ReadMaterial(bytes);
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        TypeTree tree;
        // The tree is built the same way for both orders. Only the data bytes are swapped, and the
        // reader learns of it from the flag passed below.
        BuildStoredTree(tree, *source, "Material");
        const std::vector<uint8_t> stored = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source)
                                                    : WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        Material* read = MakeMaterial();
        const StoredReadResult result = ReadTypeChecked(tree, stored, *read,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u, nullptr, "Material");
        EXPECT_FALSE(result.outOfRange);
        // Both passes compare in native order. Writing the result natively and matching the
        // original bytes checks all stored fields at once, including their order.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), bytes);
    }
}

// Reads a record whose property names are small records of their own instead of plain strings. The
// floats use a name type that carries no text, which exercises the fallback id.
TEST_F(MaterialStoredForm, AVersionTwoSheetReadsItsNameRecordsAndANamelessElementTakesThePreviousId)
{
    OldSheetMaterialRecord<OldSheetNamelessName> record;
    record.m_Name = "Mat/Old";
    record.m_Shader.fileID = 55;
    record.m_CustomRenderQueue = 3000;
    record.stringTagMap[core::string("RenderType")] = core::string("Opaque");
    OldSheetTexEnv env;
    env.m_Texture.fileID = 12;
    env.m_Scale = Vector2f(3.0f, 4.0f);
    // The key holds a number and then the text. The material ends up keyed by the id of the text.
    record.m_SavedProperties.m_TexEnvs.emplace(OldSheetName {0, core::string("_MatStoreOldTex")}, env);
    record.m_SavedProperties.m_Floats.emplace(OldSheetNamelessName {0}, 0.25f);
    record.m_SavedProperties.m_Floats.emplace(OldSheetNamelessName {1}, 0.75f);
    record.m_SavedProperties.m_Colors.emplace(OldSheetName {0, core::string("_MatStoreOldA")}, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    record.m_SavedProperties.m_Colors.emplace(OldSheetName {1, core::string("_MatStoreOldB")}, ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f));
    const StoredObject stored = StoreObject(record);

    Material* material = MakeMaterial();
    // What the read replaces: the saved maps are emptied first.
    material->GetSavedProperties().m_Floats[PropertyNameToId("_MatStoreBefore")] = 9.0f;
    // The tree stored with the record drives this read, so the old layout is recognised from its
    // own description and converted while reading.
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *material, 0, nullptr, "Material");
    ASSERT_FALSE(result.outOfRange);
    EXPECT_STREQ(material->GetName(), "Mat/Old");
    EXPECT_EQ(material->GetShaderID(), 55);
    EXPECT_EQ(material->GetCustomRenderQueue(), 3000);
    EXPECT_EQ(material->GetSharedState()->GetTagOverride(kShaderTagRenderType), GetShaderTagID("Opaque"));

    const QueltPropertySheet& saved = material->GetSavedProperties();
    // Both float elements fall on -1 (no name was read before them); the first keeps its value.
    EXPECT_EQ(MaterialStoreEntries(saved.m_Floats), (std::vector<std::pair<int32_t, float>> {{-1, 0.25f}}));
    ASSERT_EQ(saved.m_Colors.size(), 2u);
    EXPECT_EQ(saved.m_Colors.at(PropertyNameToId("_MatStoreOldB")).a, 0.8f);
    ASSERT_EQ(saved.m_TexEnvs.count(PropertyNameToId("_MatStoreOldTex")), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyNameToId("_MatStoreOldTex")).m_Texture, 12);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyNameToId("_MatStoreOldTex")).m_Scale[1], 4.0f);

    // Written as the current layout: the unnamed float is stored as "<noninit>".
    Material* again = ReadMaterial(WriteStoredBytes<BinaryStreamWriteTransfer>(*material));
    // Id -1 has to survive a round trip: it is written as a text, and reading that text gives -1
    // again with the value 0.25.
    EXPECT_EQ(MaterialStoreEntries(again->GetSavedProperties().m_Floats), MaterialStoreEntries(saved.m_Floats));
}

// Reads a record with only two fields over a material that is already full. Fields missing from
// the stored tree stay as they were, except for the tags and passes, which the read replaces in
// any case.
TEST_F(MaterialStoredForm, FieldsTheStoredLayoutLacksKeepTheirValues)
{
    SparseMaterialStoreRecord record;
    const StoredObject stored = StoreObject(record);
    // Starts from the fully spelled material, so that each kept field has a value distinct from a
    // new material's.
    Material* material = ReadMaterial(SpellMaterialStoreBytes(false));
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *material, 0, nullptr, "Material");
    ASSERT_FALSE(result.outOfRange);
    EXPECT_STREQ(material->GetName(), "Mat/Sparse");
    EXPECT_EQ(material->GetCustomRenderQueue(), 2500);
    EXPECT_EQ(material->GetShaderID(), 77);
    EXPECT_EQ(material->GetKeywordString(), core::string("A_ON B_ON"));
    EXPECT_EQ(material->GetLightmapFlags(), 5u);
    EXPECT_TRUE(material->GetEnableInstancing());
    // The saved maps are emptied only when the stored layout has a sheet. Here it has none, so
    // both floats remain, unlike in the version-2 read above.
    EXPECT_EQ(material->GetSavedProperties().m_Floats.size(), 2u);
    // The tags and passes are replaced by what was stored: nothing.
    EXPECT_TRUE(material->GetSharedState()->GetTagOverrides().empty());
    EXPECT_TRUE(material->GetSharedState()->GetDisabledPasses().empty());
}

// Checks the order in which references are visited and that ids change only when write-back is on.
TEST_F(MaterialStoredForm, RemappingVisitsTheShaderThenTheSavedTexturesInIdOrder)
{
    Material* material = MakeMaterial();
    material->SetShaderID(5);
    QueltTexEnv first, second;
    first.m_Texture = 7;
    second.m_Texture = 8;
    // The float names serve as texture keys because only their ids matter. The late one has the
    // lower id, so texture 7 is visited before 8 even though its name sorts after the other.
    material->GetSavedProperties().m_TexEnvs[m_Names.lateFloat] = first;
    material->GetSavedProperties().m_TexEnvs[m_Names.earlyFloat] = second;
    // The visiting pass runs first and must leave 5, 7 and 8 in place, because the write-back pass
    // starts from the same material and expects to see those ids again.
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        TableRemap remap({{5, 50}, {7, 70}, {8, 80}});
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&remap);
        material->TransferReferenceRemap(transfer);
        // The functor sees the old ids in both passes. The new ones show up only in the material,
        // for instance 5 becoming 50.
        EXPECT_EQ(remap.m_Seen, (std::vector<int32_t> {5, 7, 8}));
        EXPECT_EQ(material->GetShaderID(), writeBack ? 50 : 5);
        EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(m_Names.lateFloat).m_Texture, writeBack ? 70 : 7);
    }
}

TEST_F(MaterialStoredForm, TruncatedAndGarbageBytesAreRefusedWithoutReadingPastThem)
{
    const std::vector<uint8_t> bytes = SpellMaterialStoreBytes(false);
    // Tries each proper prefix, from no bytes at all up to one byte short. The colour list ends
    // the layout, so even losing its last byte must be noticed.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        LogCapture capture;
        StoredReadResult result;
        // The prefix is copied into a vector of exactly that length, so a read past its end leaves
        // the buffer instead of landing on the remaining valid bytes.
        ReadMaterial(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), &result);
        EXPECT_TRUE(result.outOfRange);
        EXPECT_TRUE(capture.Contains("corrupted"));
    }

    // Counts no object could hold: the tag map's, the passes', a property map's, a name's length.
    struct Garbage
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Repeats the fields ahead of the tags just to measure where the tag count starts. It has to
    // stay equal to the start of SpellMaterialStoreBytes, or the rows below would overwrite the
    // wrong bytes.
    StoredBytes beforeTags(false);
    beforeTags.Text("Mat/Spelled").I32(77).Value<int64_t>(0).Text("A_ON B_ON").Value<uint32_t>(5).U8(1).U8(0).Pad().I32(2001);
    const size_t tagCountAt = beforeTags.Bytes().size();
    // The count takes four bytes, so the length of the first tag's name sits at tagCountAt + 4.
    // The name's own length is the first value in the bytes, at offset 0. The rows cover both huge
    // and negative values.
    const Garbage rows[] = {
        {"tag count", tagCountAt, 0x7fffffff},
        {"negative tag count", tagCountAt, -1},
        {"first tag length", tagCountAt + 4, 0x40000000},
        {"name length", 0, -5},
    };
    for (const Garbage& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        // Each row damages a new copy, so a single bad count is responsible for each refusal.
        std::vector<uint8_t> broken = bytes;
        std::memcpy(broken.data() + row.offset, &row.value, 4);
        StoredReadResult result;
        Material* material = ReadMaterial(broken, &result);
        EXPECT_TRUE(result.outOfRange);
        EXPECT_TRUE(capture.Contains("corrupted"));
        // What was read stays a record the material can write.
        WriteStoredBytes<BinaryStreamWriteTransfer>(*material);
    }
}

// Reading changes only the stored fields. The live keyword bits and property sheet follow when
// ApplyLoadedState runs, so between the two calls the material holds new stored values beside old
// live ones.
TEST_F(MaterialStoredForm, AReadLeavesTheKeywordBitsAndSheetUntilTheLoadedStateIsApplied)
{
    Shader* shader = MakeParsedShader("Test/MatStoreRead", {RunnableShaderTestSubShader()});
    Material* material = MakeMaterial();
    // The shader id is set before the loading steps, so that the state they build belongs to this
    // shader.
    material->SetShaderID(shader->GetInstanceID());
    material->Reset();
    material->ApplyLoadedState(0);
    MaterialSharedState* state = material->GetSharedState();
    ASSERT_NE(state, nullptr);
    const int32_t probe = PropertyNameToId("_MatStoreProbe");
    // The live value 3 differs from the 7 in the bytes below, so a read that touched the live
    // sheet would show.
    state->GetSheet().SetFloat(probe, 3.0f);
    // A copy and not a reference, so a change to the state's bits during the read could not alter
    // the value compared with.
    const ShaderKeywordBits bitsBefore = state->GetKeywordBits();

    StoredBytes bytes(false);
    bytes.Text("Mat").I32(shader->GetInstanceID()).Value<int64_t>(0).Text("MATSTORE_READ_ON").Value<uint32_t>(4);
    bytes.U8(0).U8(0).Pad().I32(-1).I32(0).I32(0).I32(0).I32(1).Text("_MatStoreProbe").Value(7.0f).I32(0);
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), *material).outOfRange);
    // Fetched again after the read, so the checks look at the state the material holds now and do
    // not rely on the earlier pointer.
    state = material->GetSharedState();
    EXPECT_TRUE(state->GetKeywordBits() == bitsBefore);
    EXPECT_EQ(state->GetSheet().GetFloatAt(state->GetSheet().Find(kShaderParamFloat, probe)), 3.0f);
    EXPECT_EQ(material->GetKeywordString(), core::string("MATSTORE_READ_ON"));

    // The keyword text read above takes effect only here, where it turns into an enabled bit.
    material->ApplyLoadedState(0);
    EXPECT_TRUE(material->GetSharedState()->GetKeywordBits().IsEnabled(GetShaderKeywordIndex("MATSTORE_READ_ON")));
}
