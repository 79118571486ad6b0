/*
 * Checks how shaders are found by name, through the table of old names and through the mapper's
 * registry, and how that registry is stored, read, described and remapped. The registry is a map
 * from instance ID to name plus an index from name to ID, and most of the storage tests compare
 * both, since a read or a remap changes the map and the index has to follow. Expected bytes are
 * built by hand rather than by the writer, so an error shared by writer and reader would show. The
 * fixture owns the objects it creates and destroys them after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Shaders/LegacyShaderNames.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeLines.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

namespace
{
// The tests search the captured log for this text, so it has to match what the reader logs.
constexpr const char* kScriptMapperReadError = "Error while reading serialized data.";

// The legacy table on its own: exact bytes, the blank of the old names included.
TEST(LegacyShaderNames, OldNamesMapToTheirCurrentNamesByExactBytes)
{
    // A null second member means the name has no replacement. The rows pair near misses: " Glossy"
    // with its leading blank is an old name, while "Glossy" and "Glossy " are not. A current name
    // such as "Legacy Shaders/Diffuse" is not mapped further.
    const std::pair<const char*, const char*> cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"diffuse", nullptr},
        {" Glossy", "Legacy Shaders/Specular"},
        {"Glossy", nullptr},
        {"Glossy ", nullptr},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"Legacy Shaders/Diffuse", nullptr},
        {"", nullptr},
    };
    for (const auto& [name, expected] : cases)
    {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(std::string("'") + name + "'");
        const char* found = FindLegacyShaderName(core::string(name));
        if (expected == nullptr)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_STREQ(found, expected);
    }
    // Pins the size of the table, so a row added or lost fails here even if the samples above
    // still match.
    EXPECT_EQ(kLegacyShaderNameCount, 78u);
    // A name that holds a NUL byte is compared by its whole length.
    EXPECT_EQ(FindLegacyShaderName(core::string("Diffuse\0x", 9)), nullptr);
}

// A registry of real shader objects, destroyed with the test.
class ScriptMapperTest : public ::testing::Test
{
protected:
    // The types have to be registered before an object can be created from a type record or a type
    // looked up by its ID.
    void SetUp() override { EnsureAllClassesRegistered(); }

    // Destroys what is still listed, so a test that destroys an object itself must take it off
    // m_Objects first.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
    }

    // The returned mapper belongs to the fixture and lives until TearDown, so one test may hold
    // several at once.
    ScriptMapper& NewMapper()
    {
        Object* object = CreateObjectOfType(ScriptMapper::GetClassTypeRecord());
        EXPECT_NE(object, nullptr);
        m_Objects.push_back(object);
        return *static_cast<ScriptMapper*>(object);
    }

    Object* NewShader(uint32_t hideFlags = 0)
    {
        const TypeRecord* shaderType = FindTypeByPersistentID(48);
        Object* object = shaderType != nullptr ? CreateObjectOfType(shaderType) : nullptr;
        EXPECT_NE(object, nullptr) << "class 48 creates no object";
        if (object == nullptr)
            return nullptr;
        // The flags are set before the caller registers the shader, so they are in place for every
        // lookup.
        object->SetHideFlags(hideFlags);
        m_Objects.push_back(object);
        return object;
    }

    // The shader registered under `name` in `mapper`.
    Object* AddShader(ScriptMapper& mapper, const char* name, uint32_t hideFlags = 0)
    {
        Object* shader = NewShader(hideFlags);
        if (shader != nullptr)
        {
            // The registry stores the instance ID and not the pointer, which is why an entry can
            // outlive its shader.
            EXPECT_TRUE(mapper.GetShaders().Add(shader->GetInstanceID(), core::string(name)));
        }
        return shader;
    }

    static Object* Find(const ScriptMapper& mapper, const char* name)
    {
        // The cast to the base class lets the result be compared with the Object pointers the
        // tests keep.
        return static_cast<Object*>(mapper.FindShader(core::string(name)));
    }

    std::vector<Object*> m_Objects;
};

TEST_F(ScriptMapperTest, LookupsTryTheNameThenItsLegacyReplacementOnce)
{
    ScriptMapper& mapper = NewMapper();
    Object* diffuse = AddShader(mapper, "Legacy Shaders/Diffuse");
    Object* specular = AddShader(mapper, "Legacy Shaders/Specular");
    Object* skybox = AddShader(mapper, "Skybox/6 Sided");
    Object* standard = AddShader(mapper, "Standard");

    // The registry holds current names alone, so "Diffuse" misses at first and is then found as
    // "Legacy Shaders/Diffuse". "Standard" is found directly, and matching stays case-sensitive on
    // both tries.
    const std::pair<const char*, Object*> cases[] = {
        {"Diffuse", diffuse},
        {"diffuse", nullptr},
        {" Glossy", specular},
        {"Glossy", nullptr},
        {"RenderFX/Skybox", skybox},
        {"Standard", standard},
        {"standard", nullptr},
        {"Legacy Shaders/Diffuse", diffuse},
        // Renamed to a name no shader has.
        {"VertexLit", nullptr},
        {"", nullptr},
    };
    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE(std::string("'") + name + "'");
        EXPECT_EQ(Find(mapper, name), expected);
    }
}

TEST_F(ScriptMapperTest, AShaderOfTheRequestedNameWinsOverTheRename)
{
    ScriptMapper& mapper = NewMapper();
    // The shader with the replacement name is registered first, so the exact name cannot win
    // merely by being the earlier entry.
    AddShader(mapper, "Legacy Shaders/Diffuse");
    Object* exact = AddShader(mapper, "Diffuse");
    EXPECT_EQ(Find(mapper, "Diffuse"), exact);
}

TEST_F(ScriptMapperTest, AHiddenShaderOfANameWinsOnlyWhenItComesFirstAlone)
{
    // Hide flags of the shaders registered under one name, in registration order, and which wins.
    struct HiddenCase
    {
        std::vector<uint32_t> flags;
        // Position in flags of the shader the lookup must return.
        size_t winner;
    };
    // The rows follow one rule: the last shader that is not hidden wins, and if all are hidden the
    // first one does. With {0, 0x3D, 0} that is position 2, with {0x3D, 0x3D} position 0. 0x3C
    // lacks the lowest bit of 0x3D and so counts as visible, while 0x7F contains all its bits and
    // counts as hidden.
    const HiddenCase cases[] = {
        {{0, 0x3D}, 0},
        {{0x3D, 0}, 1},
        {{0x3D}, 0},
        {{0x3D, 0x3D}, 0},
        // Every bit of 0x3D is needed to hide; more bits still hide.
        {{0, 0x3C}, 1},
        {{0, 0x7F}, 0},
        {{0, 0, 0x3D}, 1},
        {{0, 0x3D, 0}, 2},
    };
    for (const HiddenCase& test : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(test.flags));
        // Each row needs its own mapper, because the shaders of earlier rows stay alive until
        // TearDown and carry the same name.
        ScriptMapper& mapper = NewMapper();
        std::vector<Object*> shaders;
        for (uint32_t flags : test.flags)
            shaders.push_back(AddShader(mapper, "Same", flags));
        EXPECT_EQ(Find(mapper, "Same"), shaders[test.winner]);
    }
}

TEST_F(ScriptMapperTest, EntriesThatResolveToNoShaderAreSkipped)
{
    ScriptMapper& mapper = NewMapper();
    Object* shader = AddShader(mapper, "Kept");
    // An object of another class under the same name, and a destroyed shader under another.
    EXPECT_TRUE(mapper.GetShaders().Add(mapper.GetInstanceID(), core::string("Kept")));
    Object* gone = AddShader(mapper, "Gone");
    ASSERT_NE(gone, nullptr);
    // AddShader put this object last on the list, so pop_back removes exactly it. Otherwise
    // TearDown would destroy it a second time.
    m_Objects.pop_back();
    DestroyObjectInstance(gone);
    // An ID nothing was ever made with.
    EXPECT_TRUE(mapper.GetShaders().Add(0x3FFFFF01, core::string("Unknown")));
    EXPECT_FALSE(mapper.GetShaders().Add(0, core::string("Zero")));

    EXPECT_EQ(Find(mapper, "Kept"), shader);
    EXPECT_EQ(Find(mapper, "Gone"), nullptr);
    EXPECT_EQ(Find(mapper, "Unknown"), nullptr);
    EXPECT_EQ(Find(mapper, "Zero"), nullptr);
}

TEST_F(ScriptMapperTest, TheManagerIsTheOneOfSlotFour)
{
    const TypeRecord* type = ScriptMapper::GetClassTypeRecord();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, 94);
    EXPECT_STREQ(type->className, "ScriptMapper");

    FillGlobalManagerTableTypes();
    // Emptying the slot first makes the null check independent of what an earlier test may have
    // left there.
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
    EXPECT_EQ(GetScriptMapper(), nullptr);
    ScriptMapper& mapper = NewMapper();
    EXPECT_FALSE(mapper.GetPreloadShaders());
    EXPECT_TRUE(mapper.GetShaders().GetObjectToName().empty());
    // The slot takes only its own class: storing proves the class is the slot's.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, &mapper));
    EXPECT_EQ(GetScriptMapper(), &mapper);
    // The slot holds a plain pointer to a mapper that TearDown is about to destroy, so it has to
    // be emptied here.
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
}

// The stored form, written out by hand: the count, each element as a transfer without file
// references stores it (the instance ID, a zero path ID, the name and its padding), the flag.
using ScriptMapperElements = std::vector<std::pair<int32_t, const char*>>;
// Elements are written in the order given, so a test can store unsorted or repeated IDs. One
// element named "Ab" takes 20 bytes: 4 for the ID, 8 for the path ID, 4 for the length, 2 for the
// letters and 2 of padding.
std::vector<uint8_t> ScriptMapperStored(const ScriptMapperElements& elements, uint8_t preload, bool swapped = false)
{
    StoredBytes bytes(swapped);
    bytes.I32(static_cast<int32_t>(elements.size()));
    for (const auto& [instanceID, name] : elements)
        bytes.I32(instanceID).Value<int64_t>(0).Text(name);
    return bytes.U8(preload).Bytes();
}

std::vector<uint8_t> WriteScriptMapperBytes(ScriptMapper& mapper, uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytesWithOptions(mapper, bytes, options);
    // The copy into a standard vector lets the tests compare the bytes with those built by hand.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadScriptMapperBytes(ScriptMapper& mapper, const std::vector<uint8_t>& stored, uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint8_t byte : stored)
        bytes.push_back(byte);
    ReadObjectFromBytes(mapper, bytes, options);
}

// (instance ID, name) in stored order, and (name, instance ID) in index order.
std::vector<std::pair<int32_t, std::string>> ScriptMapperEntries(const ScriptMapper& mapper)
{
    std::vector<std::pair<int32_t, std::string>> entries;
    // Entries come out in the map's own order, which is ascending instance ID, whatever the order
    // of adding.
    for (const auto& entry : mapper.GetShaders().GetObjectToName())
        entries.emplace_back(entry.first.m_InstanceID, entry.second.c_str());
    return entries;
}

std::vector<std::pair<std::string, int32_t>> ScriptMapperIndex(const ScriptMapper& mapper)
{
    std::vector<std::pair<std::string, int32_t>> index;
    for (const auto& entry : mapper.GetShaders().GetNameIndex())
        index.emplace_back(std::string(entry.first.c_str(), entry.first.size()), entry.second);
    return index;
}

TEST_F(ScriptMapperTest, TheBinaryFormIsTheCountTheElementsAndTheFlag)
{
    ScriptMapper& source = NewMapper();
    // ID 20 is added before 10, yet the stored form must list 10 first, because the map is written
    // in key order.
    source.GetShaders().Add(20, core::string("Hidden/X"));
    source.GetShaders().Add(10, core::string("Ab"));
    source.SetPreloadShaders(true);

    const std::vector<uint8_t> expected = ScriptMapperStored({{10, "Ab"}, {20, "Hidden/X"}}, 1);
    EXPECT_EQ(WriteScriptMapperBytes(source), expected);

    ScriptMapper& copy = NewMapper();
    ReadScriptMapperBytes(copy, expected);
    EXPECT_TRUE(copy.GetPreloadShaders());
    EXPECT_EQ(ScriptMapperEntries(copy), (std::vector<std::pair<int32_t, std::string>>{{10, "Ab"}, {20, "Hidden/X"}}));
    EXPECT_EQ(ScriptMapperIndex(copy), (std::vector<std::pair<std::string, int32_t>>{{"Ab", 10}, {"Hidden/X", 20}}));
    // Writing the copy again must give the same bytes, which shows that the read lost nothing.
    EXPECT_EQ(WriteScriptMapperBytes(copy), expected);
}

TEST_F(ScriptMapperTest, TheOtherByteOrderReversesTheCountsAndIDsButNotTheNames)
{
    ScriptMapper& source = NewMapper();
    // The ID has four different bytes, so any wrong byte order changes the value.
    source.GetShaders().Add(0x01020304, core::string("Ab"));
    source.SetPreloadShaders(true);
    const std::vector<uint8_t> expected = ScriptMapperStored({{0x01020304, "Ab"}}, 1, true);
    EXPECT_EQ(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source), expected);

    ScriptMapper& copy = NewMapper();
    // The swapped read must also stay within its bytes; a count or length read in the wrong order
    // would run far past the end.
    EXPECT_FALSE(ReadStoredBytes<SwappedBinaryStreamReadTransfer>(expected, copy).outOfRange);
    EXPECT_TRUE(copy.GetPreloadShaders());
    EXPECT_EQ(ScriptMapperEntries(copy), (std::vector<std::pair<int32_t, std::string>>{{0x01020304, "Ab"}}));
    EXPECT_EQ(ScriptMapperIndex(copy), (std::vector<std::pair<std::string, int32_t>>{{"Ab", 0x01020304}}));
}

TEST_F(ScriptMapperTest, AReadReplacesBothMapsKeepsTheFirstOfARepeatedIDAndOrdersTheIndexByBytes)
{
    ScriptMapper& mapper = NewMapper();
    // This entry must be gone after the read, from the map and from the index.
    mapper.GetShaders().Add(99, core::string("Old"));
    // Equal names keep instance-ID order; "a" sorts after "Z" and before the byte 0xC3; a prefix
    // comes first.
    const std::vector<uint8_t> bytes = ScriptMapperStored(
        {{7, "Same"}, {3, "First"}, {3, "Second"}, {5, "Same"}, {1, "a"}, {2, "\xC3\xA9"}, {4, "Sam"}}, 0);

    LogCapture capture;
    ReadScriptMapperBytes(mapper, bytes);
    EXPECT_FALSE(capture.Contains(kScriptMapperReadError));
    // Seven stored elements give six entries: ID 3 occurs twice and keeps "First". The entries end
    // up in ID order although they were stored unsorted.
    EXPECT_EQ(ScriptMapperEntries(mapper), (std::vector<std::pair<int32_t, std::string>>{
                                               {1, "a"}, {2, "\xC3\xA9"}, {3, "First"}, {4, "Sam"}, {5, "Same"}, {7, "Same"}}));
    // "Same" lists ID 5 before 7 although 7 was stored first. The name starting with byte 0xC3
    // comes last, which needs an unsigned comparison; as a signed char that byte would be negative
    // and sort before the letters.
    EXPECT_EQ(ScriptMapperIndex(mapper), (std::vector<std::pair<std::string, int32_t>>{
                                             {"First", 3}, {"Sam", 4}, {"Same", 5}, {"Same", 7}, {"a", 1}, {"\xC3\xA9", 2}}));
}

TEST_F(ScriptMapperTest, TheOptionLeavesTheShadersOutUnlessTheyArePreloaded)
{
    constexpr uint32_t option = ScriptMapper::kTransferShadersOnlyWhenPreloaded;
    ScriptMapper& mapper = NewMapper();
    mapper.GetShaders().Add(10, core::string("Ab"));

    // Not preloaded: only the flag is written and read; both maps stay.
    EXPECT_EQ(WriteScriptMapperBytes(mapper, option), (std::vector<uint8_t>{0}));
    // The flag is still false when this read starts, so the single byte is taken as the flag. Had
    // the map been expected, the one byte would not even hold its count.
    ReadScriptMapperBytes(mapper, {1}, option);
    EXPECT_TRUE(mapper.GetPreloadShaders());
    EXPECT_EQ(ScriptMapperEntries(mapper), (std::vector<std::pair<int32_t, std::string>>{{10, "Ab"}}));
    EXPECT_EQ(ScriptMapperIndex(mapper), (std::vector<std::pair<std::string, int32_t>>{{"Ab", 10}}));

    // Preloaded (the value before the transfer decides): everything.
    EXPECT_EQ(WriteScriptMapperBytes(mapper, option), ScriptMapperStored({{10, "Ab"}}, 1));
    // The stored flag is 0, but the mapper's own flag is still true when the read starts. The map
    // comes first in the bytes, so whether to read it has to be settled before the stored flag is
    // seen.
    ReadScriptMapperBytes(mapper, ScriptMapperStored({{30, "Cd"}}, 0), option);
    EXPECT_FALSE(mapper.GetPreloadShaders());
    EXPECT_EQ(ScriptMapperEntries(mapper), (std::vector<std::pair<int32_t, std::string>>{{30, "Cd"}}));
}

std::vector<std::string> ScriptMapperTreeLines(ScriptMapper& mapper, uint32_t options)
{
    TypeTree tree;
    GenerateTypeTreeOf(mapper, tree, options);
    return TypeTreeLines(tree.Root());
}

TEST_F(ScriptMapperTest, TheTypeTreeDescribesTheStoredFields)
{
    ScriptMapper& mapper = NewMapper();
    // One line per node, indented two spaces for each level. The order of the lines is the order
    // of the stored bytes: the map, then the flag.
    const std::vector<std::string> expected = {
        "m_Shaders NameToObjectMap",
        "  m_ObjectToName map",
        "    Array Array",
        "      size int",
        "      data pair",
        "        first PPtr<Shader>",
        "          m_FileID int",
        "          m_PathID SInt64",
        "        second string",
        "          Array Array",
        "            size int",
        "            data char",
        "m_PreloadShaders bool",
    };
    EXPECT_EQ(ScriptMapperTreeLines(mapper, 0), expected);
    // A new mapper does not preload, so with the option its tree has no node for the map, in step
    // with the one byte it writes.
    EXPECT_EQ(ScriptMapperTreeLines(mapper, ScriptMapper::kTransferShadersOnlyWhenPreloaded),
        (std::vector<std::string>{"m_PreloadShaders bool"}));
    mapper.SetPreloadShaders(true);
    // The tree depends on the object's state as well as on the options, so it has to be generated
    // from an object with the same flag as the data it describes.
    EXPECT_EQ(ScriptMapperTreeLines(mapper, ScriptMapper::kTransferShadersOnlyWhenPreloaded), expected);
}

// Reads `mapper` type-checked, as a file with type trees is read. True when the reader ran out of
// bytes.
bool ReadScriptMapperTypeChecked(ScriptMapper& mapper, const TypeTree& tree, const std::vector<uint8_t>& stored)
{
    return ReadTypeChecked(tree, stored, mapper, 0, nullptr, "ScriptMapper").outOfRange;
}

TEST_F(ScriptMapperTest, ATypeCheckedReadTakesTheStoredFieldsAndKeepsWhatIsNotStored)
{
    ScriptMapper& source = NewMapper();
    // The IDs are added out of order and the name "A" is used twice, so the read has to restore
    // the order of the map and, within equal names, that of the index.
    source.GetShaders().Add(20, core::string("B"));
    source.GetShaders().Add(10, core::string("A"));
    source.GetShaders().Add(30, core::string("A"));
    source.SetPreloadShaders(true);
    TypeTree tree;
    // The tree and the bytes come from the same object with the same options. The reader follows
    // the tree, so the two must match.
    GenerateTypeTreeOf(source, tree, 0);
    const std::vector<uint8_t> stored = WriteScriptMapperBytes(source);

    ScriptMapper& copy = NewMapper();
    copy.GetShaders().Add(99, core::string("Old"));
    EXPECT_FALSE(ReadScriptMapperTypeChecked(copy, tree, stored));
    EXPECT_TRUE(copy.GetPreloadShaders());
    EXPECT_EQ(ScriptMapperEntries(copy), (std::vector<std::pair<int32_t, std::string>>{{10, "A"}, {20, "B"}, {30, "A"}}));
    EXPECT_EQ(ScriptMapperIndex(copy), (std::vector<std::pair<std::string, int32_t>>{{"A", 10}, {"A", 30}, {"B", 20}}));

    // Data stored without the shaders: the map and index stay as they were.
    ScriptMapper& flagOnly = NewMapper();
    TypeTree flagTree;
    // The mapper's flag is false, so this tree describes the flag alone.
    GenerateTypeTreeOf(flagOnly, flagTree, ScriptMapper::kTransferShadersOnlyWhenPreloaded);
    const std::vector<uint8_t> flagBytes = WriteScriptMapperBytes(flagOnly, ScriptMapper::kTransferShadersOnlyWhenPreloaded);
    ASSERT_EQ(flagBytes, (std::vector<uint8_t>{0}));
    // The copy still holds three entries and a true flag from the read above. The tree has no node
    // for the map, so the flag changes to false and the entries stay.
    EXPECT_FALSE(ReadScriptMapperTypeChecked(copy, flagTree, flagBytes));
    EXPECT_FALSE(copy.GetPreloadShaders());
    EXPECT_EQ(ScriptMapperEntries(copy).size(), 3u);
    EXPECT_EQ(ScriptMapperIndex(copy).size(), 3u);

    // Cut inside the second name: reported by the reader, nothing half read kept.
    LogCapture capture;
    // Forty bytes are the count (4), the whole first element (20) and the second element's ID,
    // path ID and name length (16). The data ends just before the second name's letter.
    EXPECT_TRUE(ReadScriptMapperTypeChecked(copy, tree, std::vector<uint8_t>(stored.begin(), stored.begin() + 40)));
    // Even the first element, which was complete, is dropped, and so are the three entries held
    // before the read.
    EXPECT_TRUE(ScriptMapperEntries(copy).empty());
    EXPECT_TRUE(ScriptMapperIndex(copy).empty());
}

TEST_F(ScriptMapperTest, RemappingMovesEveryKeyAndTheIndexFollows)
{
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit only");
        ScriptMapper& mapper = NewMapper();
        mapper.GetShaders().Add(3, core::string("B"));
        mapper.GetShaders().Add(1, core::string("A"));
        // Maps 1 to 1001 and 3 to 1003 and records in m_Seen the IDs it was asked about.
        TableRemap recorder(std::map<int32_t, int32_t>{{1, 1001}, {3, 1003}});
        PPtrRemapTransfer transfer;
        transfer.Init(0, writeBack);
        transfer.SetRemapFunctor(&recorder);

        mapper.TransferReferenceRemap(transfer);

        // The visit follows the map's ID order, although 3 was added first, and it takes place in
        // both modes.
        EXPECT_EQ(recorder.m_Seen, (std::vector<int32_t>{1, 3}));
        // Without write-back the IDs returned by the remapper are ignored, so the expected entries
        // keep their old keys.
        const int32_t offset = writeBack ? 1000 : 0;
        EXPECT_EQ(ScriptMapperEntries(mapper),
            (std::vector<std::pair<int32_t, std::string>>{{1 + offset, "A"}, {3 + offset, "B"}}));
        // The index holds IDs of its own, so a remap that moved only the map's keys would leave
        // names pointing at the old IDs.
        EXPECT_EQ(ScriptMapperIndex(mapper),
            (std::vector<std::pair<std::string, int32_t>>{{"A", 1 + offset}, {"B", 3 + offset}}));
    }

    // Not preloaded, with the option: the shaders are not visited.
    ScriptMapper& mapper = NewMapper();
    mapper.GetShaders().Add(1, core::string("A"));
    TableRemap recorder(std::map<int32_t, int32_t>{{1, 1001}});
    PPtrRemapTransfer transfer;
    // Write-back is on, so the unchanged entry below comes from the option and the mapper's false
    // flag, not from a visit-only pass.
    transfer.Init(ScriptMapper::kTransferShadersOnlyWhenPreloaded, true);
    transfer.SetRemapFunctor(&recorder);
    mapper.TransferReferenceRemap(transfer);
    EXPECT_TRUE(recorder.m_Seen.empty());
    EXPECT_EQ(ScriptMapperEntries(mapper), (std::vector<std::pair<int32_t, std::string>>{{1, "A"}}));
}

TEST_F(ScriptMapperTest, ADamagedRecordIsReportedAndLeavesNoHalfReadEntry)
{
    // The good record has 49 bytes: the count (4), the "Ab" element (20), the "Hidden/X" element
    // (24) and the flag (1). The damage below is placed by these offsets.
    const std::vector<uint8_t> good = ScriptMapperStored({{10, "Ab"}, {20, "Hidden/X"}}, 1);

    std::vector<std::vector<uint8_t>> damaged;
    // Every truncation that breaks the map off (the last byte alone is the flag, after a whole map).
    for (size_t length = 0; length + 1 < good.size(); ++length)
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    // Counts and name lengths that do not fit.
    for (int32_t count : {-1, 3, 0x7FFFFFFF})
    {
        std::vector<uint8_t> bytes = good;
        // Overwrites the count at the start. With a count of 3 the two real elements are read and
        // the third finds just the flag byte.
        std::memcpy(bytes.data(), &count, 4);
        damaged.push_back(bytes);
    }
    for (int32_t nameLength : {-1, 200, 0x7FFFFFFF})
    {
        std::vector<uint8_t> bytes = good;
        // Offset 16 is the first name's length, after the count (4), the ID (4) and the path ID
        // (8). A length of 200 is an ordinary number that exceeds the bytes left, while the other
        // two are extreme values.
        std::memcpy(bytes.data() + 16, &nameLength, 4);
        damaged.push_back(bytes);
    }

    for (size_t i = 0; i < damaged.size(); ++i)
    {
        // The index tells the kind of damage: 0 to 47 are truncations to that length, 48 to 50 the
        // counts and 51 to 53 the name lengths.
        SCOPED_TRACE(i);
        ScriptMapper& mapper = NewMapper();
        // The entry held before the read makes an empty result meaningful: a reader that gave up
        // without touching the map would leave it in place.
        mapper.GetShaders().Add(99, core::string("Old"));
        LogCapture capture;
        ReadScriptMapperBytes(mapper, damaged[i]);
        EXPECT_TRUE(capture.Contains(kScriptMapperReadError));
        // Nothing of the damaged map is kept, and the index agrees with the map.
        EXPECT_TRUE(ScriptMapperEntries(mapper).empty());
        EXPECT_TRUE(ScriptMapperIndex(mapper).empty());
        // "Ab" is the first element and is intact in many of the cases, so a partly kept map would
        // be most likely to show here.
        EXPECT_EQ(mapper.FindShader(core::string("Ab")), nullptr);
    }

    // The map whole and the flag missing: the map is kept, the short record still reported.
    ScriptMapper& mapper = NewMapper();
    LogCapture capture;
    // Drops the last byte, which is the flag.
    ReadScriptMapperBytes(mapper, std::vector<uint8_t>(good.begin(), good.end() - 1));
    EXPECT_TRUE(capture.Contains(kScriptMapperReadError));
    // The map was complete before the data ran out, so both entries stay even though the error is
    // logged.
    EXPECT_EQ(ScriptMapperEntries(mapper), (std::vector<std::pair<int32_t, std::string>>{{10, "Ab"}, {20, "Hidden/X"}}));
}
} // namespace
