/*
 * Checks BuildSettings from its stored bytes up to its part in start-up: layout, loading, refusal
 * of old data, scene and hash lookups, and the callbacks the class installs. Many tests fill a
 * Contents value, give it to an object made by the fixture, write that object and read the result
 * into a second one. BuildSettingsTestContents and BuildSettingsTestBytes spell the same settings
 * as values and as bytes, so they have to change together. The global manager slot, the object
 * registry and the callback lists are shared by the process, so the fixture and the tests put back
 * what they change.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The local ID of slot 10's manager in "globalgamemanagers".
constexpr int64_t kBuildSettingsLocalID = 11;

// Only the two end bytes can differ from zero: `first` is the lowest byte of the low word and
// `last` the highest byte of the high word, so hashes made from `first` alone sort by that number.
Hash128 BuildSettingsTestHash(uint8_t first, uint8_t last = 0)
{
    Hash128 hash;
    hash.hashData.bytes[0] = first;
    hash.hashData.bytes[15] = last;
    return hash;
}

// The stored tree lines of a string list field.
std::string BuildSettingsTestStringVectorTree(const char* name)
{
    // The field's own line has no indent, so the text fits only a field directly under the root.
    return std::string("vector ") + name + "\n"
        "  Array Array (aligned)\n"
        "    int size\n"
        "    string data\n"
        "      Array Array (aligned)\n"
        "        int size\n"
        "        char data\n";
}

// The stored tree lines of a hash held in a map's pair: sixteen byte fields under its own line.
std::string BuildSettingsTestHashTree(const char* name)
{
    // A map's hash lies below the map, its array and the pair, which is depth three: six spaces
    // for its own line and eight for its bytes.
    std::string lines = std::string("      Hash128 ") + name + "\n";
    for (int i = 0; i < 16; ++i)
        lines += "        UInt8 bytes[" + std::to_string(i) + "]\n";
    return lines;
}

BuildSettings::StringList BuildSettingsTestList(std::initializer_list<const char*> texts)
{
    BuildSettings::StringList list;
    for (const char* text : texts)
        list.push_back(core::string(text));
    return list;
}

// Standard strings let a whole list be compared in one expectation, and a failure prints the
// texts.
std::vector<std::string> BuildSettingsTestTexts(const BuildSettings::StringList& list)
{
    std::vector<std::string> texts;
    for (const core::string& text : list)
        texts.emplace_back(text.c_str());
    return texts;
}

// A build settings object with a value of its own in every field.
BuildSettings::Contents BuildSettingsTestContents()
{
    BuildSettings::Contents contents;
    contents.scenes = BuildSettingsTestList({"Assets/Scenes/Menu.quelt", "Assets/Scenes/Level1.quelt"});
    contents.preloadedPlugins = BuildSettingsTestList({"FxPlugin"});
    contents.enabledVRDevices = BuildSettingsTestList({"None", "Stereo"});
    contents.buildTags = BuildSettingsTestList({"beta"});
    // The first and last words differ and the middle two stay zero, so words stored in the wrong
    // order would show.
    contents.buildGUID.data[0] = 0x01234567u;
    contents.buildGUID.data[3] = 0xfedcba98u;
    // The five flags set here are the opposite of a new object's. The three left out stay true,
    // which gives the stored run 1, 1, 0, 1, 1, 0, 0, 1.
    contents.isEmbedded = true;
    contents.hasSoftShadows = false;
    contents.isDebugBuild = false;
    contents.usesOnMouseEvents = false;
    contents.hasClusterRendering = true;
    // This version has to be 5.0.0a1 or later, or a read would stop after the token and leave the
    // hashes and graphics APIs empty.
    contents.version = "2017.2.0f3";
    contents.authToken = "token";
    // The settings keep these entries sorted by class record, so the order of the two calls says
    // nothing about the order in which they are stored.
    contents.runtimeClassHashes.push_back(RuntimeClassHash{StoredClassReference{TimeManager::GetClassTypeRecord()},
        BuildSettingsTestHash(5)});
    contents.runtimeClassHashes.push_back(RuntimeClassHash{StoredClassReference{BuildSettings::GetClassTypeRecord()},
        BuildSettingsTestHash(7)});
    contents.scriptHashes.push_back(ScriptClassHash{BuildSettingsTestHash(1), BuildSettingsTestHash(11)});
    contents.scriptHashes.push_back(ScriptClassHash{BuildSettingsTestHash(2), BuildSettingsTestHash(12)});
    contents.graphicsAPIs.push_back(17);
    contents.graphicsAPIs.push_back(21);
    return contents;
}

// "type name" lines, two spaces deeper per level, " (aligned)" after a field followed by padding.
void BuildSettingsTreeLines(TypeTreeIterator node, int depth, std::string& text)
{
    // Prints the children of `node` and not the node itself, so a call with the root at depth 0
    // starts at the first field. A node without children ends the recursion.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        text += std::string(static_cast<size_t>(depth) * 2, ' ') + child.Type() + " " + child.Name();
        // The flag is tested as a bit, since a node's meta flag can carry others beside it.
        if ((child.GetNode().m_MetaFlag & kTransferMetaAlignBytes) != 0)
            text += " (aligned)";
        text += "\n";
        BuildSettingsTreeLines(child, depth + 1, text);
    }
}

// The device callback is a plain function without a context argument, so what it hears has to be
// kept in a global; the test clears it before use.
std::vector<int> g_BuildSettingsTestDeviceEvents;
void BuildSettingsTestDeviceEvent(int eventType)
{
    g_BuildSettingsTestDeviceEvents.push_back(eventType);
}

// The stored form of the settings: the tree of the class's layout and its binary bytes.
StoredObject BuildSettingsStored(BuildSettings& settings)
{
    // Tree and bytes come from the same object, so a test can alter or shorten the tree and still
    // know which value each byte holds.
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &settings, static_cast<int32_t>(sizeof(BuildSettings)));
    build.TransferRoot(settings, "BuildSettings");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(settings);
    return stored;
}

// The registered classes and the stored-object manager over a scratch folder; every build
// settings object made or loaded goes at the end.
class BuildSettingsTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        CreateStoredObjectManager();
        // Whatever the slot held before the test is remembered, so that TearDown can put it back
        // and leave it out of the objects it destroys.
        m_PreviousSlot = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
    }
    void TearDown() override
    {
        // The slot is restored first, so it never points at a settings object that the loop below
        // destroys.
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_PreviousSlot);
        // Pending objects are integrated before the search, so that settings still waiting from a
        // load are found and destroyed with the rest.
        GetStoredObjectManager()->IntegrateAllPending();
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(BuildSettings::GetClassTypeRecord(), objects);
        for (Object* object : objects)
        {
            // The search has already copied the pointers into its own array, so destroying an
            // object does not disturb the walk.
            if (object != m_PreviousSlot)
                DestroyObjectInstance(object);
        }
        DestroyStoredObjectManager();
        ScratchFileTest::TearDown();
    }

    // The caller does not delete the result: TearDown finds each settings object by its class and
    // destroys it.
    BuildSettings* Make()
    {
        return static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
    }
    // Only the contents are set. The level file names are made by ApplyLoadedState, so a test that
    // asks for them has to call it as well.
    BuildSettings* MakeWith(const BuildSettings::Contents& contents)
    {
        BuildSettings* settings = Make();
        settings->SetContents(contents);
        return settings;
    }

    // A "globalgamemanagers" fixture holding the settings at their local ID.
    SerializedFileFixture FixtureOf(BuildSettings& settings, bool typeTrees, bool bigEndian = false)
    {
        SerializedFileFixture fixture;
        fixture.typeTrees = typeTrees;
        fixture.bigEndian = bigEndian;
        fixture.AddObject(settings, kBuildSettingsLocalID);
        return fixture;
    }
    // Writes the fixture and loads its build settings through the stored-object manager.
    BuildSettings* Load(const SerializedFileFixture& fixture)
    {
        // The counter gives each load a path of its own, globalgamemanagers0, then
        // globalgamemanagers1, so a later row of a test cannot meet the file of an earlier one.
        const std::string path = WriteScratchFile("globalgamemanagers" + std::to_string(m_Files++),
            WriteSerializedFile(fixture));
        const int32_t id = GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(path.c_str()),
            kBuildSettingsLocalID);
        // An object of another class becomes null here, just as a failed load does, so callers
        // need only one null check.
        return dynamic_cast<BuildSettings*>(ResolveInstanceID(id));
    }

    GameManager* m_PreviousSlot = nullptr;
    int m_Files = 0;
};

// One stored class hash entry: the class ID and the first byte of its hash.
struct BuildSettingsTestClassEntry
{
    int32_t classID;
    uint8_t hash;
};

// The stored bytes of BuildSettingsTestContents, field by field, with the two class entries given.
std::vector<uint8_t> BuildSettingsTestBytes(BuildSettingsTestClassEntry first, BuildSettingsTestClassEntry second)
{
    StoredBytes bytes(false);
    // A string list is its count followed by its texts, and each text is its length, its
    // characters and padding. The list holding only "beta" therefore takes 4 + 4 + 4 bytes.
    bytes.I32(2).Text("Assets/Scenes/Menu.quelt").Text("Assets/Scenes/Level1.quelt");
    bytes.I32(1).Text("FxPlugin");
    bytes.I32(2).Text("None").Text("Stereo");
    bytes.I32(1).Text("beta");
    // The GUID is four plain 32-bit words with no count in front.
    bytes.Value<uint32_t>(0x01234567u).Value<uint32_t>(0).Value<uint32_t>(0).Value<uint32_t>(0xfedcba98u);
    // isEmbedded .. hasClusterRendering, then the padding after the bool block.
    bytes.Raw({1, 1, 0, 1, 1, 0, 0, 1});
    // The eight one-byte flags already end on a four-byte boundary, so this adds nothing now; it
    // marks the place where the layout aligns.
    bytes.Pad();
    bytes.Text("2017.2.0f3").Text("token");
    // A hash is sixteen bytes with neither count nor padding, so a class entry takes 4 + 16 = 20
    // bytes and a script entry 32.
    auto hash = [&bytes](uint8_t first) {
        bytes.U8(first);
        for (int i = 1; i < 16; ++i)
            bytes.U8(0);
    };
    bytes.I32(2);
    // The class is stored as its integer ID. The caller gives both entries in their sorted order,
    // because that order depends on the class records.
    bytes.I32(first.classID);
    hash(first.hash);
    bytes.I32(second.classID);
    hash(second.hash);
    bytes.I32(2);
    hash(1);
    hash(11);
    hash(2);
    hash(12);
    bytes.I32(2).I32(17).I32(21);
    return bytes.Bytes();
}
} // namespace

// No read and no ApplyLoadedState happens here. The default version is older than the oldest
// readable one, yet the object is not incompatible, because only a read records that.
TEST_F(BuildSettingsTest, ANewObjectHoldsTheDefaultsAndNoLevelFiles)
{
    BuildSettings* settings = Make();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetSceneCount(), 0);
    EXPECT_TRUE(settings->GetPreloadedPlugins().empty());
    EXPECT_FALSE(settings->GetBuildGUID().IsValid());
    // The text has eight hexadecimal digits for each of the four words, so an unset GUID gives 32
    // zeros and not an empty text.
    EXPECT_EQ(std::string(settings->GetBuildGUIDString().c_str()), std::string(32, '0'));
    EXPECT_FALSE(settings->IsEmbedded());
    EXPECT_TRUE(settings->HasShadows());
    EXPECT_TRUE(settings->HasSoftShadows());
    EXPECT_TRUE(settings->HasLocalLightShadows());
    EXPECT_TRUE(settings->IsDynamicBatchingEnabled());
    EXPECT_TRUE(settings->IsDebugBuild());
    EXPECT_TRUE(settings->UsesOnMouseEvents());
    EXPECT_FALSE(settings->HasClusterRendering());
    EXPECT_STREQ(settings->GetVersion().c_str(), "1.6.0");
    EXPECT_TRUE(settings->GetAuthToken().empty());
    EXPECT_FALSE(settings->IsIncompatible());
    EXPECT_STREQ(settings->GetLevelFileNameAt(0).c_str(), "");
}

// Bytes and tree are compared separately: the bytes catch a wrong value, order or padding, the
// tree a wrong type, name or alignment flag that could leave the bytes unchanged.
TEST_F(BuildSettingsTest, EveryFieldIsStoredInItsOrderWithItsAlignment)
{
    BuildSettings* settings = MakeWith(BuildSettingsTestContents());
    const int32_t timeID = TimeManager::GetClassTypeRecord()->persistentTypeID;
    const int32_t buildID = BuildSettings::GetClassTypeRecord()->persistentTypeID;
    // The class hashes are kept sorted by class record: spell them in that order.
    const bool timeFirst = settings->GetRuntimeClassHashes()[0].type.type == TimeManager::GetClassTypeRecord();
    // The hash stays with its class whichever record sorts first: 5 belongs to TimeManager and 7
    // to BuildSettings, as in the contents.
    const BuildSettingsTestClassEntry time{timeID, 5};
    const BuildSettingsTestClassEntry build{buildID, 7};
    const std::vector<uint8_t> expected = timeFirst ? BuildSettingsTestBytes(time, build) : BuildSettingsTestBytes(build, time);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), expected);

    StoredObject stored = BuildSettingsStored(*settings);
    std::string tree;
    BuildSettingsTreeLines(stored.tree.Root(), 0, tree);
    // Of the eight flags only the last is marked aligned, because they are packed as one block and
    // padded once after it. A flag added at the end would have to take over the mark.
    EXPECT_EQ(tree,
        BuildSettingsTestStringVectorTree("scenes")
        + BuildSettingsTestStringVectorTree("preloadedPlugins")
        + BuildSettingsTestStringVectorTree("enabledVRDevices")
        + BuildSettingsTestStringVectorTree("buildTags") +
        "GUID buildGUID\n"
        "  unsigned int data[0]\n"
        "  unsigned int data[1]\n"
        "  unsigned int data[2]\n"
        "  unsigned int data[3]\n"
        "bool isEmbedded\n"
        "bool hasShadows\n"
        "bool hasSoftShadows\n"
        "bool hasLocalLightShadows\n"
        "bool enableDynamicBatching\n"
        "bool isDebugBuild\n"
        "bool usesOnMouseEvents\n"
        "bool hasClusterRendering (aligned)\n"
        "string m_Version\n"
        "  Array Array (aligned)\n"
        "    int size\n"
        "    char data\n"
        "string m_AuthToken\n"
        "  Array Array (aligned)\n"
        "    int size\n"
        "    char data\n"
        "map runtimeClassHashes\n"
        "  Array Array (aligned)\n"
        "    int size\n"
        "    pair data\n"
        "      Type* first\n"
        + BuildSettingsTestHashTree("second") +
        "map scriptHashes\n"
        "  Array Array (aligned)\n"
        "    int size\n"
        "    pair data\n"
        + BuildSettingsTestHashTree("first")
        + BuildSettingsTestHashTree("second") +
        "vector m_GraphicsAPIs (aligned)\n"
        "  Array Array (aligned)\n"
        "    int size\n"
        "    int data\n");
    // The printed text leaves out the root and its version, so the version needs a check of its
    // own.
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, BuildSettings::kStoredVersion);
}

TEST_F(BuildSettingsTest, AFixtureFileLoadsAndWritesBackByteForByte)
{
    struct Row
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
    };
    // With type trees the read follows the layout stored in the file; without them the bytes have
    // to match today's layout exactly. The other byte order is tried with type trees only.
    const Row rows[] = {
        {"type-checked read", true, false},
        {"binary read", false, false},
        {"type-checked read of the other byte order", true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BuildSettings* source = MakeWith(BuildSettingsTestContents());
        const SerializedFileFixture fixture = FixtureOf(*source, row.typeTrees, row.bigEndian);
        BuildSettings* loaded = Load(fixture);
        ASSERT_NE(loaded, nullptr);
        EXPECT_FALSE(loaded->IsIncompatible());
        EXPECT_EQ(BuildSettingsTestTexts(loaded->GetScenes()),
            (std::vector<std::string>{"Assets/Scenes/Menu.quelt", "Assets/Scenes/Level1.quelt"}));
        EXPECT_EQ(BuildSettingsTestTexts(loaded->GetPreloadedPlugins()), std::vector<std::string>{"FxPlugin"});
        EXPECT_EQ(BuildSettingsTestTexts(loaded->GetEnabledVRDevices()), (std::vector<std::string>{"None", "Stereo"}));
        EXPECT_EQ(BuildSettingsTestTexts(loaded->GetBuildTags()), std::vector<std::string>{"beta"});
        EXPECT_EQ(loaded->GetBuildGUID(), BuildSettingsTestContents().buildGUID);
        EXPECT_TRUE(loaded->IsEmbedded());
        EXPECT_FALSE(loaded->HasSoftShadows());
        EXPECT_FALSE(loaded->IsDebugBuild());
        EXPECT_FALSE(loaded->UsesOnMouseEvents());
        EXPECT_TRUE(loaded->HasClusterRendering());
        EXPECT_STREQ(loaded->GetVersion().c_str(), "2017.2.0f3");
        EXPECT_STREQ(loaded->GetAuthToken().c_str(), "token");
        // Looking the hashes up by class keeps these checks free of the order in which the two
        // records sort.
        EXPECT_EQ(loaded->GetRuntimeClassHash(TimeManager::GetClassTypeRecord()), BuildSettingsTestHash(5));
        EXPECT_EQ(loaded->GetRuntimeClassHash(BuildSettings::GetClassTypeRecord()), BuildSettingsTestHash(7));
        EXPECT_EQ(loaded->GetScriptHash(BuildSettingsTestHash(2)), BuildSettingsTestHash(12));
        ASSERT_EQ(loaded->GetGraphicsAPIs().size(), 2u);
        EXPECT_EQ(loaded->GetGraphicsAPIs()[1], 21);
        // The loader applied the loaded state: one level file per scene.
        EXPECT_STREQ(loaded->GetLevelFileNameAt(1).c_str(), "level1");

        // Written again as the file stored it.
        const SerializedFileFixture again = FixtureOf(*loaded, row.typeTrees, row.bigEndian);
        // Both fixtures use the same flags and byte order, so the object data can be compared
        // directly. This also covers fields without a check above, such as the first script hash.
        EXPECT_EQ(again.objects[0].data, fixture.objects[0].data);
    }
}

TEST_F(BuildSettingsTest, AStoredClassIDWithoutAClassKeepsItsEntryButIsNeverFound)
{
    // No registered class may have this ID, or the entry would be tied to a real class and the
    // test would prove nothing.
    constexpr int32_t kUnregisteredClassID = 987654;
    const int32_t timeID = TimeManager::GetClassTypeRecord()->persistentTypeID;
    const std::vector<uint8_t> bytes = BuildSettingsTestBytes({kUnregisteredClassID, 5}, {timeID, 7});
    BuildSettings* settings = Make();
    // The bytes are written by hand because the settings cannot produce them: a missing class is
    // written as -1, never as the ID it was read from.
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *settings);
    EXPECT_FALSE(result.outOfRange);
    // Ending exactly at the last byte shows that the unknown entry took its full 20 bytes and the
    // fields after it stayed in step.
    EXPECT_EQ(result.endPosition, bytes.size());
    ASSERT_EQ(settings->GetRuntimeClassHashes().size(), 2u);
    // The empty class sorts first and still holds its hash.
    EXPECT_EQ(settings->GetRuntimeClassHashes()[0].type.type, nullptr);
    EXPECT_EQ(settings->GetRuntimeClassHashes()[0].hash, BuildSettingsTestHash(5));
    EXPECT_EQ(settings->GetRuntimeClassHash(TimeManager::GetClassTypeRecord()), BuildSettingsTestHash(7));
    EXPECT_EQ(settings->GetRuntimeClassHash(BuildSettings::GetClassTypeRecord()), Hash128());
    // A null class gives the empty hash even though the first entry has a null class and holds
    // hash 5, so entries without a class cannot be reached by asking for null.
    EXPECT_EQ(settings->GetRuntimeClassHash(nullptr), Hash128());
    // Written back, the empty class is -1.
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
    EXPECT_EQ(written, BuildSettingsTestBytes({-1, 5}, {timeID, 7}));
}

TEST_F(BuildSettingsTest, ClassHashesAreSortedOnReadAndFoundByLowerBound)
{
    BuildSettings::Contents contents;
    // A version that is new enough is needed, because the class hashes come after the token and
    // incompatible data is not read that far.
    contents.version = "5.0.0";
    const TypeRecord* time = TimeManager::GetClassTypeRecord();
    const TypeRecord* build = BuildSettings::GetClassTypeRecord();
    // Stored in an order that is not sorted, with two entries of one class.
    contents.runtimeClassHashes.push_back(RuntimeClassHash{StoredClassReference{build}, BuildSettingsTestHash(9)});
    contents.runtimeClassHashes.push_back(RuntimeClassHash{StoredClassReference{time}, BuildSettingsTestHash(4)});
    contents.runtimeClassHashes.push_back(RuntimeClassHash{StoredClassReference{build}, BuildSettingsTestHash(3)});
    BuildSettings* settings = MakeWith(contents);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
    BuildSettings* read = Make();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    const dynamic_array<RuntimeClassHash>& hashes = read->GetRuntimeClassHashes();
    ASSERT_EQ(hashes.size(), 3u);
    // Two results can pass, depending on the records' addresses: build 3, build 9, time 4, or time
    // 4, build 3, build 9. std::less is used because a plain < between pointers to separate
    // objects has no specified result.
    for (size_t i = 1; i < hashes.size(); ++i)
    {
        EXPECT_TRUE(std::less<const TypeRecord*>()(hashes[i - 1].type.type, hashes[i].type.type)
            || (hashes[i - 1].type.type == hashes[i].type.type
                && hashes[i - 1].hash.hashData.bytes[0] < hashes[i].hash.hashData.bytes[0]));
    }
    // The first entry of a class is the one with the smallest hash.
    EXPECT_EQ(read->GetRuntimeClassHash(build), BuildSettingsTestHash(3));
    EXPECT_EQ(read->GetRuntimeClassHash(time), BuildSettingsTestHash(4));
}

TEST_F(BuildSettingsTest, ScriptHashesAreSearchedByTheirKeysAsTwoLittleEndianWords)
{
    BuildSettings::Contents contents;
    // Ascending by the low word (bytes 0-7, byte 7 most significant), then the high word.
    Hash128 low = BuildSettingsTestHash(0xff);           // low word 0xff
    // As a word this key is larger than 0xff, though its first byte is smaller. A comparison byte
    // by byte from the front would put it before `low`, so the test tells the two orders apart.
    Hash128 middle;
    middle.hashData.bytes[7] = 1;                        // low word 1 << 56
    Hash128 high = middle;
    high.hashData.bytes[15] = 1;                         // same low word, higher high word
    // The keys go in already ascending, because the search depends on that order.
    contents.scriptHashes.push_back(ScriptClassHash{low, BuildSettingsTestHash(1)});
    contents.scriptHashes.push_back(ScriptClassHash{middle, BuildSettingsTestHash(2)});
    contents.scriptHashes.push_back(ScriptClassHash{high, BuildSettingsTestHash(3)});
    BuildSettings* settings = MakeWith(contents);

    struct Row
    {
        const char* name;
        Hash128 key;
        Hash128 expected;
    };
    // Byte 8 is the lowest byte of the high word, so this key has high word 2. With the same low
    // word it falls between `middle`, with 0, and `high`, with 1 << 56.
    Hash128 absent = middle;
    absent.hashData.bytes[8] = 2;
    const Row rows[] = {
        {"the first key", low, BuildSettingsTestHash(1)},
        {"a key whose low word has its top byte set", middle, BuildSettingsTestHash(2)},
        {"a key that differs only in its high word", high, BuildSettingsTestHash(3)},
        {"an absent key between two present ones", absent, Hash128()},
        {"the all-zero key", Hash128(), Hash128()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings->GetScriptHash(row.key), row.expected);
    }
    // A list without entries gives the empty hash for a key that the filled list holds.
    EXPECT_EQ(Make()->GetScriptHash(low), Hash128());
}

TEST_F(BuildSettingsTest, SceneLookupsMatchNamesAndPathsWithoutLetterCase)
{
    BuildSettings::Contents contents;
    contents.version = "5.0.0";
    contents.scenes = BuildSettingsTestList(
        {"Assets/Scenes/Menu.quelt", "Assets/Scenes/Level1.quelt", "Assets/Other/Menu.quelt", "Extra/Deep/Bonus.quelt"});
    BuildSettings* settings = MakeWith(contents);
    // This makes the level file names that GetLevelFileNameForScene returns below; the index
    // lookups work from the scene paths alone.
    settings->ApplyLoadedState(0);

    struct Row
    {
        const char* name;
        int32_t expected;
    };
    // A name without a slash is compared with the scene's file name without extension. A name with
    // a slash has to match the full path, or the path without the assets folder and extension, so
    // "Deep/Bonus" fails although a scene's path contains it.
    const Row rows[] = {
        {"menu", 0},                           // the first of two scenes named Menu
        {"LEVEL1", 1},
        {"Scenes/Level1", 1},                  // relative to the assets folder
        {"assets/scenes/level1.quelt", 1},     // the full path in other letter case
        {"Other/Menu", 2},
        {"Extra/Deep/Bonus", 3},               // a path outside the assets folder keeps its first part
        {"Deep/Bonus", -1},
        {"Level1.quelt", -1},                  // no '/': compared without the extension
        {"Scenes/Level", -1},
        {"Scenes/Level1.quelt/", -1},
        {"", -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings->FindSceneIndexByName(core::string(row.name)), row.expected);
        // The file name follows from the index, so row "LEVEL1" with index 1 expects "level1", and
        // a row that finds nothing expects an empty text.
        const std::string levelFile = row.expected >= 0 ? "level" + std::to_string(row.expected) : "";
        EXPECT_EQ(std::string(settings->GetLevelFileNameForScene(core::string(row.name)).c_str()), levelFile);
    }

    EXPECT_STREQ(settings->GetSceneNameAt(1).c_str(), "Level1");
    // Four scenes make 0 to 3 the valid indices; -1 and 4 test both ends and give empty texts
    // instead of a failure.
    EXPECT_STREQ(settings->GetSceneNameAt(-1).c_str(), "");
    EXPECT_STREQ(settings->GetSceneNameAt(4).c_str(), "");
    EXPECT_STREQ(settings->GetLevelFileNameAt(4).c_str(), "");
    EXPECT_EQ(Make()->FindSceneIndexByName(core::string("Menu")), -1);
}

TEST_F(BuildSettingsTest, OnlyTheReportingLookupReportsAMissingScene)
{
    BuildSettings::Contents contents;
    contents.scenes = BuildSettingsTestList({"Assets/Menu.quelt"});
    BuildSettings* settings = MakeWith(contents);
    // The capture covers all the lookups below. It has to stay empty after a successful reporting
    // lookup and a failed silent one, so the single entry found later belongs to the last call.
    LogCapture log;
    EXPECT_EQ(settings->FindSceneIndexOrReport(core::string("menu")), 0);
    EXPECT_EQ(settings->FindSceneIndexByName(core::string("Missing")), -1);
    EXPECT_TRUE(log.Empty());
    EXPECT_EQ(settings->FindSceneIndexOrReport(core::string("Missing")), -1);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message,
        "Level Missing couldn't be found because it has not been added to the build settings.\n"
        "To add a level to the build settings use the menu File->Build Settings...");
    // The mode is a set of bits, so only the error bit is tested and others may be set beside it.
    EXPECT_NE(entries[0].mode & kLogModeError, 0u);
}

TEST_F(BuildSettingsTest, SceneNamesBecomePathsAndPathsRelativeNames)
{
    struct Row
    {
        const char* input;
        const char* path;
        const char* relative;
    };
    // Each conversion adds or removes only what is there: "Level1" gains folder and extension,
    // "Other/Level1.quelt" only the folder, and "assets/Level1.QUELT" keeps its spelling because
    // both parts match in any letter case.
    const Row rows[] = {
        {"Level1", "Assets/Level1.quelt", "Level1"},
        {"Scenes/Level1", "Assets/Scenes/Level1.quelt", "Scenes/Level1"},
        {"assets/Level1.QUELT", "assets/Level1.QUELT", "Level1"},
        {"ASSETS/x.Quelt", "ASSETS/x.Quelt", "x"},
        {"assets", "Assets/assets.quelt", "assets"},   // six characters: not the assets folder
        {"Assets/Scenes/Level1.quelt", "Assets/Scenes/Level1.quelt", "Scenes/Level1"},
        {"Other/Level1.quelt", "Assets/Other/Level1.quelt", "Other/Level1"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.input);
        // Both functions are static and start from the same input, so neither needs a settings
        // object or the other's result.
        EXPECT_STREQ(BuildSettings::SceneNameToPath(core::string(row.input)).c_str(), row.path);
        EXPECT_STREQ(BuildSettings::ScenePathToRelativeName(core::string(row.input)).c_str(), row.relative);
    }
}

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheScenesOfTheLastLoad)
{
    BuildSettings::Contents three;
    three.scenes = BuildSettingsTestList({"Assets/A.quelt", "Assets/B.quelt", "Assets/C.quelt"});
    BuildSettings* settings = MakeWith(three);
    settings->ApplyLoadedState(0);
    EXPECT_STREQ(settings->GetLevelFileNameAt(0).c_str(), "level0");
    EXPECT_STREQ(settings->GetLevelFileNameAt(2).c_str(), "level2");

    BuildSettings::Contents one;
    one.scenes = BuildSettingsTestList({"Assets/A.quelt"});
    // The second load has fewer scenes, so the list has to be made anew: if names were only added
    // or overwritten, index 1 would still give "level1".
    settings->SetContents(one);
    settings->ApplyLoadedState(0);
    EXPECT_STREQ(settings->GetLevelFileNameAt(0).c_str(), "level0");
    EXPECT_STREQ(settings->GetLevelFileNameAt(1).c_str(), "");
}

TEST_F(BuildSettingsTest, DataOlderThanFiveIsRecordedAsIncompatibleAndReadNoFurther)
{
    struct Row
    {
        const char* version;
        bool incompatible;
        const char* parseError;   // what the version parser reports; null: nothing
    };
    // The limit lies at 5.0.0a1. "5.0.0a0" is one build below it, and "4.99.99x" fails on its
    // first number, whatever follows.
    const Row rows[] = {
        {"5.0.0a1", false, nullptr},     // the oldest readable version
        {"5.0.0", false, nullptr},       // no release letter counts as final, above alpha
        {"5.0.0a2", false, nullptr},
        {"5.0.0b0", false, nullptr},     // a beta of the same version comes after every alpha
        {"5.0.0p1", false, nullptr},
        {"5.0.0x", false, nullptr},
        {"5", false, nullptr},           // 5.0.0 final
        {"2017.2.0f3", false, nullptr},
        {"5.0.0a0", true, nullptr},
        {"4.6.9f1", true, nullptr},
        {"4.99.99x", true, nullptr},
        {"1.6.0", true, nullptr},        // the default: data written without a version
        {"", true, nullptr},
        // Text that does not parse leaves the fields it did not reach at 0: too old.
        {"version five", true, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5.0.0c1", true, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got c"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        BuildSettings::Contents contents = BuildSettingsTestContents();
        contents.version = row.version;
        // Writing does not look at the version, so even a row that will be refused has all its
        // fields in the bytes, and the reader alone decides where to stop.
        BuildSettings* source = MakeWith(contents);
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        BuildSettings* read = Make();
        // The capture starts after the source was made and written, so what it holds comes from
        // the read.
        LogCapture log;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
        // The whole list of messages is compared, so a second report, or one for a version that
        // parses, fails the row.
        EXPECT_EQ(log.Messages(), row.parseError != nullptr ? std::vector<std::string>{row.parseError}
                                                             : std::vector<std::string>{});
        EXPECT_EQ(read->IsIncompatible(), row.incompatible);
        // The token follows the version in the layout and is read in every row, even a refused
        // one.
        EXPECT_STREQ(read->GetAuthToken().c_str(), "token");
        // Incompatible data is read up to the token and no further.
        EXPECT_EQ(read->GetGraphicsAPIs().size(), row.incompatible ? 0u : 2u);
        EXPECT_EQ(read->GetScriptHashes().size(), row.incompatible ? 0u : 2u);
        // The rest of an old record is skipped unread, so the read ends at the record's end and
        // no size mismatch is reported beside the refusal.
        EXPECT_EQ(result.endPosition, bytes.size());
    }
}

TEST_F(BuildSettingsTest, ACountLargerThanTheStoredBytesReadsNothingPastThem)
{
    // Each row stores the fields up to one array, then a count no data could hold and nothing more.
    struct Row
    {
        const char* name;
        // The stages build on each other: stage 3 writes the common fields, an empty class hash
        // list and an empty script hash list before the bad count.
        int fieldsBefore;   // 0: scenes; 1: after the string lists, the GUID, bools and texts (class
                            // hashes); 2: script hashes; 3: graphics APIs
    };
    const Row rows[] = {
        {"the scene count", 0},
        {"the class hash count", 1},
        {"the script hash count", 2},
        {"the graphics API count", 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        StoredBytes bytes(false);
        if (row.fieldsBefore > 0)
        {
            // These four zeros are the counts of the empty string lists; the four after them are
            // the words of an empty GUID.
            bytes.I32(0).I32(0).I32(0).I32(0);
            bytes.I32(0).I32(0).I32(0).I32(0);
            // The flags have the values of a new object, so this start is an ordinary record up to
            // the bad count.
            bytes.Raw({0, 1, 1, 1, 1, 1, 1, 0});
            bytes.Text("2017.2.0f3").Text("");
        }
        if (row.fieldsBefore > 1)
            bytes.I32(0);
        if (row.fieldsBefore > 2)
            bytes.I32(0);
        // This claims 268,435,456 elements with no byte behind it. A reader that reserved memory
        // by the count alone would ask for a huge block before noticing the end.
        bytes.I32(0x10000000);
        BuildSettings* read = Make();
        LogCapture log;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), *read);
        EXPECT_TRUE(result.outOfRange);
        // The position may stop short of the end but must not pass it, because no byte beyond the
        // buffer belongs to the record.
        EXPECT_LE(result.endPosition, bytes.Bytes().size());
        EXPECT_EQ(read->GetSceneCount(), 0);
        EXPECT_TRUE(read->GetRuntimeClassHashes().empty());
        EXPECT_TRUE(read->GetScriptHashes().empty());
        EXPECT_TRUE(read->GetGraphicsAPIs().empty());
        // A read that never reached the version counts as data without one.
        EXPECT_EQ(read->IsIncompatible(), row.fieldsBefore == 0);
    }
}

TEST_F(BuildSettingsTest, OlderLayoutsKeepTheDefaultsOfTheFieldsTheyLack)
{
    BuildSettings* source = MakeWith(BuildSettingsTestContents());
    // The bytes hold every field in all rows. Only the tree is cut, and the type-checked read
    // takes its layout from the tree.
    const StoredObject stored = BuildSettingsStored(*source);
    struct Row
    {
        const char* name;
        size_t storedFields;      // the first n fields of today's layout
        bool incompatible;
        size_t graphicsAPIs;
    };
    // The counts follow the layout: four lists, the GUID and eight flags make 13 fields, version
    // and token make 15, the two hash maps 17 and the graphics APIs 18.
    const Row rows[] = {
        {"every field", 18, false, 2},
        {"without the graphics APIs", 17, false, 0},
        {"without the hashes and graphics APIs", 15, false, 0},
        {"without a version", 13, true, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TypeTree older;
        older.CopyChildRange(stored.tree.Root(), 0, row.storedFields, true);
        BuildSettings* read = Make();
        EXPECT_FALSE(ReadTypeChecked(older, stored.bytes, *read, 0, nullptr, "BuildSettings").outOfRange);
        EXPECT_EQ(read->IsIncompatible(), row.incompatible);
        EXPECT_EQ(read->GetGraphicsAPIs().size(), row.graphicsAPIs);
        // The scenes and the clustering flag lie within the first 13 fields, so even the shortest
        // layout has to deliver them.
        EXPECT_EQ(read->GetSceneCount(), 2);
        EXPECT_TRUE(read->HasClusterRendering());
        if (row.incompatible)
        {
            // The field is absent, so the object keeps its default version, and that counts as too
            // old.
            EXPECT_STREQ(read->GetVersion().c_str(), "1.6.0");
        }
    }
}

TEST_F(BuildSettingsTest, AClassStoredAsAPlainIntegerIsConvertedToItsClass)
{
    BuildSettings* source = MakeWith(BuildSettingsTestContents());
    StoredObject stored = BuildSettingsStored(*source);
    // Older data stored the class of a hash entry as its "int" ID.
    TypeTreeIterator field = stored.tree.Root().FirstChild();
    // The field is found by name, so the test does not depend on its place in the layout. The null
    // check is needed because the walk ends with a null iterator when the name is missing.
    while (!field.IsNull() && std::string(field.Name()) != "runtimeClassHashes")
        field = field.Next();
    ASSERT_FALSE(field.IsNull());
    // The container's element is the pair, and the pair's first child is its key, the class.
    const TypeTreeIterator first = field.ContainerElement().FirstChild();
    ASSERT_STREQ(first.Name(), "first");
    // Only the type's name changes. Both forms store the same four-byte ID, so the bytes written
    // for today's layout also serve as the older data.
    stored.tree.SetTypeName(first, "int");

    BuildSettings* read = Make();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "BuildSettings").outOfRange);
    EXPECT_EQ(read->GetRuntimeClassHash(TimeManager::GetClassTypeRecord()), BuildSettingsTestHash(5));
    EXPECT_EQ(read->GetRuntimeClassHash(BuildSettings::GetClassTypeRecord()), BuildSettingsTestHash(7));
    // The graphics APIs come after both maps, so their count shows that the converted entries used
    // the right number of bytes.
    EXPECT_EQ(read->GetGraphicsAPIs().size(), 2u);
}

TEST_F(BuildSettingsTest, TheCompatibilityCheckAnswersTheMessageOnlyForIncompatibleSettings)
{
    EXPECT_STREQ(CheckBuildSettingsCompatibility().c_str(), "");

    BuildSettings::Contents contents;
    contents.version = "4.6.9f1";
    BuildSettings* source = MakeWith(contents);
    BuildSettings* read = Make();
    // The incompatible mark is set by a read, so the old version has to pass through stored bytes;
    // giving it to an object with SetContents is not enough.
    ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(*source), *read);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerBuildSettings, read));
    LogCapture log;
    EXPECT_STREQ(CheckBuildSettingsCompatibility().c_str(), "Incompatible build settings.");
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Incompatible build settings.");
    EXPECT_NE(entries[0].mode & kLogModeError, 0u);

    // This object has the same old version text but was never read, so the check passes it: the
    // check looks at the mark and not at the version.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerBuildSettings, source));
    EXPECT_STREQ(CheckBuildSettingsCompatibility().c_str(), "");
}

TEST_F(BuildSettingsTest, StartUpWithIncompatibleSettingsPrintsTheMessageAndEndsWithStatusOne)
{
    BuildSettings::Contents contents = BuildSettingsTestContents();
    contents.version = "4.6.9f1";
    BuildSettings* source = MakeWith(contents);
    // The file is written before the fork, so the child has only the start-up steps left to do.
    const std::string path = WriteScratchFile("globalgamemanagers", WriteSerializedFile(FixtureOf(*source, true)));

    int output[2];
    ASSERT_EQ(pipe(output), 0);
    // Buffered output is flushed before the fork. Otherwise the child would inherit a copy and
    // send it down the pipe with its own message.
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Standard output and error both go into the pipe, so the parent sees the message
        // whichever of them carries it.
        dup2(output[1], 1);
        dup2(output[1], 2);
        close(output[0]);
        // Start-up's order: the managers are loaded, then the check; a failure is printed and
        // start-up ends with status 1.
        const int32_t id = GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(path.c_str()),
            kBuildSettingsLocalID);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, ResolveInstanceID(id));
        const core::string failure = CheckBuildSettingsCompatibility();
        // _exit ends the child without the exit handlers inherited from the test process. It does
        // not flush stdio buffers either, hence the explicit flush before the failing exit.
        if (failure.empty())
            _exit(0);
        std::printf("%s\n", failure.c_str());
        std::fflush(stdout);
        _exit(1);
    }
    // The parent has to close its own writing end, or the read loop would never see the end of the
    // output and would wait for ever.
    close(output[1]);
    std::string printed;
    char buffer[512];
    ssize_t count;
    // The pipe is emptied before waitpid, because a child blocked on a full pipe would never exit.
    // Output longer than the buffer is collected in several rounds.
    while ((count = read(output[0], buffer, sizeof(buffer))) > 0)
        printed.append(buffer, static_cast<size_t>(count));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this separates a crash from the expected
    // exit with 1.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The text is searched for and not compared whole, because the loader and the log may write to
    // the same pipe.
    EXPECT_NE(printed.find("Incompatible build settings.\n"), std::string::npos) << printed;
}

TEST_F(BuildSettingsTest, ThePluginPreloadIsRegisteredOnceAndLoadsTheSlotsPlugins)
{
    // However many objects are made, the list holds one preload entry.
    CallbackArray<>& list = GetCallbackRegistry().globalManagersLoaded;
    Make();
    // The count is taken after the first object exists, so it includes an entry that making that
    // object may have added; only further growth would be wrong.
    const int count = list.GetCount();
    Make();
    Make();
    EXPECT_EQ(list.GetCount(), count);

    // The list's run loads the slot's plug-ins: after each name the plug-ins hear the device-less
    // start (event 0), whether or not a library of that name was there.
    GetCallbackRegistry().gfxDeviceEvent.Register(&BuildSettingsTestDeviceEvent);
    g_BuildSettingsTestDeviceEvents.clear();
    // With an empty slot the entry has no settings to take names from, so running the list must
    // cause no device event.
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, nullptr);
    list.Invoke();
    EXPECT_TRUE(g_BuildSettingsTestDeviceEvents.empty());

    BuildSettings::Contents contents;
    contents.preloadedPlugins = BuildSettingsTestList({"BuildSettingsNoSuchPluginA", "BuildSettingsNoSuchPluginB"});
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerBuildSettings, MakeWith(contents)));
    list.Invoke();
    // The callback is removed before the result is checked, so later tests do not add to this
    // global list.
    GetCallbackRegistry().gfxDeviceEvent.Unregister(&BuildSettingsTestDeviceEvent);
    EXPECT_EQ(g_BuildSettingsTestDeviceEvents, (std::vector<int>{0, 0}));
}

TEST_F(BuildSettingsTest, TheClassInstallsTheMouseEventHookWhichAnswersTheSlotsSetting)
{
    // The hook belongs to the whole process, so the one found here is kept and put back at the
    // end.
    const UsesOnMouseEventsHook previous = GetUsesOnMouseEventsHook();
    BuildSettings::InitializeClass();
    UsesOnMouseEventsHook hook = GetUsesOnMouseEventsHook();
    ASSERT_NE(hook, nullptr);
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, nullptr);
    // Without settings the hook answers false, although a new settings object would answer true.
    EXPECT_FALSE(hook());
    BuildSettings* settings = Make();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerBuildSettings, settings));
    EXPECT_EQ(GetBuildSettings(), settings);
    EXPECT_EQ(GetBuildSettingsForReading(), settings);
    EXPECT_TRUE(hook());
    BuildSettings::Contents contents;
    contents.usesOnMouseEvents = false;
    settings->SetContents(contents);
    // The same hook pointer now gives another answer, because it asks the slot's settings at each
    // call and stores no copy.
    EXPECT_FALSE(hook());

    // The clean-up withdraws only its own hook.
    BuildSettings::CleanupClass();
    EXPECT_EQ(GetUsesOnMouseEventsHook(), nullptr);
    // A lambda without captures converts to a plain function pointer, so it can stand for a hook
    // that other code installed.
    const UsesOnMouseEventsHook foreign = [] { return true; };
    SetUsesOnMouseEventsHook(foreign);
    BuildSettings::CleanupClass();
    EXPECT_EQ(GetUsesOnMouseEventsHook(), foreign);
    SetUsesOnMouseEventsHook(previous);
}
