#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Player/Settings/Tests/QualitySettingsTestSupport.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// "type name vN" of every node in pre-order, indented by depth, with its meta flags in hex when
// it has any (0x4000 marks the node the data is aligned after, 0x8000 a node with such a node
// below it).
void QualityDescribeLayout(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // Siblings are walked by the loop and children by the recursion, so a node's line comes before
    // those of its subtree. A null iterator ends both: a leaf's FirstChild gives a loop that runs
    // zero times.
    for (; !node.IsNull(); node = node.Next())
    {
        std::string line = std::string(static_cast<size_t>(depth), ' ') + node.Type() + " " + node.Name() + " v" +
            std::to_string(node.GetNode().m_Version);
        // A node without flags gets no suffix at all, so an expected line that ends in the version
        // also asserts that the flags are zero.
        if (const uint32_t flags = node.GetNode().m_MetaFlag; flags != 0)
        {
            // The longest text is a space, "0x" and eight hex digits, 11 characters plus the
            // terminator, so 16 bytes hold any 32-bit flag value.
            char hex[16];
            std::snprintf(hex, sizeof(hex), " 0x%x", static_cast<unsigned>(flags));
            line += hex;
        }
        lines.push_back(line);
        QualityDescribeLayout(node.FirstChild(), depth + 1, lines);
    }
}

// A level whose every field differs from the presets, so a field read from the wrong place shows.
QualitySetting QualityDistinctLevel(const char* name)
{
    // The values must also be ones that loading leaves alone. The file test compares loaded levels
    // with these byte for byte and adjusts just the two fields it expects to be mended, so a value
    // outside the accepted range, such as 3 for shadowCascades, would make it fail.
    QualitySetting level;
    level.name = name;
    level.pixelLightCount = 7;
    level.shadows = 2;
    level.shadowResolution = 3;
    level.shadowProjection = 0;
    level.shadowCascades = 4;
    level.shadowDistance = 33.5f;
    level.shadowNearPlaneOffset = 1.25f;
    level.shadowCascade2Split = 0.75f;
    // Three different components, so a swapped or repeated one changes the stored bytes.
    level.shadowCascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
    level.shadowmaskMode = 1;
    level.blendWeights = 2;
    level.textureQuality = 5;
    level.anisotropicTextures = 1;
    level.antiAliasing = 8;
    level.softParticles = true;
    level.softVegetation = false;
    level.realtimeReflectionProbes = true;
    level.billboardsFaceCameraPosition = true;
    level.vSyncCount = 2;
    level.lodBias = 2.5f;
    level.maximumLODLevel = 6;
    level.particleRaycastBudget = 999;
    level.asyncUploadTimeSlice = 9;
    level.asyncUploadBufferSize = 64;
    level.resolutionScalingFixedDPIFactor = 1.5f;
    return level;
}

// Compares two levels through their stored bytes, which covers a newly transferred field without a
// change here but says nothing about a member that is not transferred. Floats are compared bit by
// bit, so 0.01f must match exactly. The names go into the message because a difference between two
// byte vectors does not tell which level failed.
void ExpectQualityLevelsEqual(const QualitySetting& actual, const QualitySetting& expected)
{
    // The copies give the writer non-const objects, as the arguments are const.
    QualitySetting left = actual;
    QualitySetting right = expected;
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(left), WriteStoredBytes<BinaryStreamWriteTransfer>(right))
        << actual.name.c_str() << " / " << expected.name.c_str();
}

// Which optional fields every stored level of an older layout has (the type-tree build describes
// one default element, so the layout is one for the whole list).
struct QualityStoredLevelLayout
{
    // 2 is the version the current class writes for a level, as the expected layout below shows;
    // the test for the old sync switch sets 1.
    int32_t version = 2;
    bool withVSyncCount = true;
    bool withSyncToVBL = false;
    bool withLodBias = true;
};
// Kept outside the level struct because the element that the tree build describes is not one of
// the test's own levels, so a setting held in those would not reach it. Tree and bytes must be
// made under the same value, or the tree would describe fields that the bytes lack.
QualityStoredLevelLayout g_QualityStoredLevelLayout;

// A stored level of an older layout: a few fields, the rest left out.
struct QualityStoredLevel
{
    std::string name = "Stored";
    int32_t antiAliasing = 4;
    int32_t shadowProjection = 1;
    int32_t vSyncCount = 2;
    bool syncToVBL = false;
    float lodBias = 1.75f;

    // The same type name as the real level's node in the stored layout, so that the data passes
    // for a stored QualitySetting.
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const QualityStoredLevelLayout& layout = g_QualityStoredLevelLayout;
        transfer.SetVersion(layout.version);
        // The name is transferred from a local copy, so this struct can be written but a read
        // would not change its name.
        core::string storedName(name.c_str());
        transfer.Transfer(storedName, "name");
        transfer.Transfer(shadowProjection, "shadowProjection");
        transfer.Transfer(antiAliasing, "antiAliasing");
        if (layout.withSyncToVBL)
        {
            transfer.Transfer(syncToVBL, "syncToVBL");
            // The switch takes one byte. The padding brings the next field, such as the four-byte
            // lodBias, back to a multiple of four.
            transfer.Align();
        }
        if (layout.withVSyncCount)
            transfer.Transfer(vSyncCount, "vSyncCount");
        if (layout.withLodBias)
            transfer.Transfer(lodBias, "lodBias");
    }
};

// Stored settings of an older class version: the list, or six named levels, and the fields of
// that version.
struct QualityStoredManager
{
    // The defaults describe version 4 with a list. For version 3 and older a test turns the list
    // off and fills namedLevels instead; both go through the same Transfer, so leaving the list on
    // would store the two forms side by side.
    int32_t version = 4;
    bool withCurrentQuality = true;
    int32_t currentQuality = 1;
    bool withList = true;
    std::vector<QualityStoredLevel> levels;
    // Version 3 and older: each level under its own field name.
    std::vector<std::pair<const char*, QualityStoredLevel>> namedLevels;
    bool withStandalone = true;
    int32_t standalone = 2;
    bool withStripped = true;
    int32_t stripped = 0;

    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withCurrentQuality)
            transfer.Transfer(currentQuality, "m_CurrentQuality");
        if (withList)
            transfer.Transfer(levels, "m_QualitySettings");
        // The field name comes from the pair and not from the level's own name, since in this form
        // the field name is what tells the levels apart. A level left out of the vector is absent
        // from both the tree and the bytes.
        for (auto& [fieldName, level] : namedLevels)
            transfer.Transfer(level, fieldName);
        if (withStandalone)
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        // Present in such data and never used by a desktop player.
        int32_t mobile = 0;
        int32_t editor = 1;
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
        if (withStripped)
            transfer.Transfer(stripped, "m_StrippedMaximumLODLevel");
    }
};

// Fields not given here keep the struct's defaults, which the tests rely on later: a vSyncCount of
// 2, a lodBias of 1.75 and a shadowProjection of 1.
QualityStoredLevel QualityStored(const char* name, int32_t antiAliasing)
{
    QualityStoredLevel level;
    level.name = name;
    level.antiAliasing = antiAliasing;
    return level;
}

// The manager as a file stores it: its class's layout and its bytes.
StoredObject QualityStoreSettings(QualitySettings& settings, bool swapped)
{
    // The settings are passed over twice: once to build the tree and once to write the values. The
    // tree is built the same way for both byte orders, and just the bytes depend on the flag, so
    // the reader has to be told separately that they are swapped.
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &settings, static_cast<int32_t>(sizeof(QualitySettings)));
    build.TransferRoot(settings, "QualitySettings");
    stored.bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(settings)
                           : WriteStoredBytes<BinaryStreamWriteTransfer>(settings);
    return stored;
}

// Both arrays are indexed by level, and the position links them: data stored under "Simple", index
// 2, is expected to load as "Medium". The old names also serve as field names in the stored data,
// so their spelling matters.
constexpr const char* kQualityOldLevelNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
constexpr const char* kQualityPresetNames[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};

// Quality settings written into serialized files of a scratch folder and loaded back through the
// stored-object manager, as the player loads its global managers.
class QualitySettingsFileTest : public ScratchFileTest
{
protected:
    // The preference is deleted first so that an index remembered by an earlier run cannot decide
    // which level a load selects. The services are installed before any load, because a load
    // applies the level it selects.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        SetQualitySettingsServices(&services);
        CreateStoredObjectManager();
    }
    // Loaded objects go first, while the manager and the services still exist. The services
    // pointer is then cleared because it refers to a member of this fixture, which is about to be
    // destroyed. Resetting the layout global keeps one test's choice from reaching the next.
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DestroyObjectInstance(object);
        DestroyStoredObjectManager();
        SetQualitySettingsServices(nullptr);
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        g_QualityStoredLevelLayout = QualityStoredLevelLayout();
        ScratchFileTest::TearDown();
    }

    // Writes the fixture as a new file and loads its object of path ID 1 (a file already loaded
    // would answer the object it gave before).
    QualitySettings* LoadFixture(const char* fileName, const SerializedFileFixture& fixture)
    {
        const std::string uniqueName = std::string(fileName) + "-" + std::to_string(++m_FileCount);
        const std::string path = WriteScratchFile(uniqueName, WriteSerializedFile(fixture));
        StoredObjectManager* manager = GetStoredObjectManager();
        // Looks up path ID 1, so a fixture passed in must have added its settings under that ID.
        const int32_t instanceID = manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1);
        Object* object = manager->LoadObject(instanceID);
        // Recorded before the type check, so an object of the wrong class is destroyed in TearDown
        // too.
        if (object != nullptr)
            m_Loaded.push_back(object);
        // A failed expectation does not stop the function: it returns null, and the callers assert
        // on that before they use the result.
        EXPECT_NE(dynamic_cast<QualitySettings*>(object), nullptr) << fileName;
        return dynamic_cast<QualitySettings*>(object);
    }

    // A file holding settings in an older layout, loaded (read over the presets, as every
    // type-checked read starts from the defaults).
    QualitySettings* LoadOldLayout(const char* fileName, QualityStoredManager& stored, QualityStoredLevelLayout layout)
    {
        g_QualityStoredLevelLayout = layout;
        StoredObject object = StoreObject(stored);
        g_QualityStoredLevelLayout = QualityStoredLevelLayout();
        SerializedFileFixture fixture;
        fixture.AddStoredObject(QualitySettings::GetClassTypeRecord()->persistentTypeID, object.tree, object.bytes, 1);
        return LoadFixture(fileName, fixture);
    }

    // Records what loading applies. It lives as long as one test, so tests that load several files
    // clear it before the load whose calls they count.
    QualitySettingsRecordingServices services;

private:
    std::vector<Object*> m_Loaded;
    int m_FileCount = 0;
};
}

TEST(QualitySettingsLayout, TheStoredLayoutNamesEveryFieldAndTypeInOrder)
{
    EnsureAllClassesRegistered();
    auto* settings = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    settings->Reset();
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, settings, static_cast<int32_t>(sizeof(QualitySettings)));
    build.TransferRoot(*settings, "QualitySettings");

    std::vector<std::string> lines;
    QualityDescribeLayout(tree.Root(), 0, lines);
    // The list is described by a single "data" element, however many levels the object holds.
    // Flags add up: 0xc000 on the list is 0x4000 for its own alignment plus 0x8000 for an aligned
    // node below it. The number of leading spaces is the depth, so a node moved to another parent
    // also fails the comparison.
    const std::vector<std::string> expected = {
        "QualitySettings Base v5 0x8000",
        " int m_CurrentQuality v1",
        " vector m_QualitySettings v1 0xc000",  // the data is aligned after the list
        "  Array Array v1 0xc000",
        "   int size v1",
        "   QualitySetting data v2 0x8000",
        "    string name v1 0x8000",
        "     Array Array v1 0x4001",
        "      int size v1 0x1",
        "      char data v1 0x1",
        "    int pixelLightCount v1",
        "    int shadows v1",
        "    int shadowResolution v1",
        "    int shadowProjection v1",
        "    int shadowCascades v1",
        "    float shadowDistance v1",
        "    float shadowNearPlaneOffset v1",
        "    float shadowCascade2Split v1",
        "    Vector3f shadowCascade4Split v1 0x200000",
        "     float x v1",
        "     float y v1",
        "     float z v1",
        "    int shadowmaskMode v1",
        "    int blendWeights v1",
        "    int textureQuality v1",
        "    int anisotropicTextures v1",
        "    int antiAliasing v1",
        "    bool softParticles v1",
        "    bool softVegetation v1 0x1",
        "    bool realtimeReflectionProbes v1",
        "    bool billboardsFaceCameraPosition v1 0x4000",  // after the bools
        "    int vSyncCount v1",
        "    float lodBias v1",
        "    int maximumLODLevel v1",
        "    int particleRaycastBudget v1",
        "    int asyncUploadTimeSlice v1",
        "    int asyncUploadBufferSize v1",
        "    float resolutionScalingFixedDPIFactor v1 0x4000",  // at the end of a level
        " int m_StrippedMaximumLODLevel v1",
    };
    // Comparing the whole vector makes an added, missing, renamed or reordered field fail, as well
    // as a changed version or flag.
    EXPECT_EQ(lines, expected);

    // The flags that mark single nodes: the cascade splits (not their components) and the hidden
    // soft-vegetation switch; the bools end on an aligned node.
    const TypeTreeIterator level = FindStoredChild(FindStoredChild(FindStoredChild(tree.Root(), "m_QualitySettings"), "Array"), "data");
    ASSERT_FALSE(level.IsNull());
    const TypeTreeIterator splits = FindStoredChild(level, "shadowCascade4Split");
    EXPECT_EQ(splits.GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(FindStoredChild(splits, "x").GetNode().m_MetaFlag & 0x200000u, 0u);
    EXPECT_EQ(FindStoredChild(level, "softVegetation").GetNode().m_MetaFlag & kTransferMetaHidden, kTransferMetaHidden);
    EXPECT_EQ(FindStoredChild(level, "softParticles").GetNode().m_MetaFlag & kTransferMetaHidden, 0u);
    EXPECT_NE(FindStoredChild(level, "billboardsFaceCameraPosition").GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    DestroyObjectInstance(settings);
}

// Spells out one level byte by byte. "Abcde" takes 12 bytes: a four-byte length, five characters
// and three of padding. The other fields take 96, since the four bools fill one four-byte unit
// without padding, which makes 108 for the level.
TEST(QualitySettingsLayout, TheStoredFormOfALevelIsItsFieldsInOrder)
{
    QualitySetting level = QualityDistinctLevel("Abcde");
    StoredBytes expected(false);
    expected.Text("Abcde").I32(7).I32(2).I32(3).I32(0).I32(4).Value(33.5f).Value(1.25f).Value(0.75f);
    expected.Value(0.1f).Value(0.3f).Value(0.6f).I32(1).I32(2).I32(5).I32(1).I32(8);
    expected.U8(1).U8(0).U8(1).U8(1);
    expected.I32(2).Value(2.5f).I32(6).I32(999).I32(9).I32(64).Value(1.5f);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(level), expected.Bytes());

    // The manager: the index, the count and the levels, the stripped maximum LOD level.
    QualitySettings::Levels levels;
    levels.push_back(level);
    StoredBytes manager(false);
    // The current index 0 and the list count 1, four bytes each. With the 108 bytes of the level
    // and the final four, the manager comes to 120 bytes.
    manager.I32(0).I32(1);
    std::vector<uint8_t> managerBytes = manager.Bytes();
    managerBytes.insert(managerBytes.end(), expected.Bytes().begin(), expected.Bytes().end());
    // The stripped maximum LOD level 3 with its low byte first, written out by hand because the
    // bytes are a plain vector by now.
    managerBytes.insert(managerBytes.end(), {3, 0, 0, 0});
    EXPECT_EQ(QualitySettingsStoredBytes(levels, 0, 3), managerBytes);
}

// Equal bytes after a second write show that nothing was lost or changed in the read. The names of
// 1, 2, 3 and 4 characters need 3, 2, 1 and 0 bytes of padding, so a reader that skipped the
// padding wrongly would go astray within the first levels.
TEST_F(QualitySettingsTest, WritingReadingAndWritingAgainGivesTheSameBytes)
{
    QualitySettings::Levels levels;
    // Names of every length modulo 4, so each padding shows.
    levels.push_back(QualityDistinctLevel("A"));
    levels.push_back(QualityDistinctLevel("Bb"));
    levels.push_back(QualityDistinctLevel("Ccc"));
    levels.push_back(QualityDistinctLevel("Dddd"));
    levels[2].softVegetation = true;
    levels[3].shadowCascade4Split = Vector3f(0.2f, 0.4f, 0.8f);
    LoadQualityLevels(*settings, levels, 2, 3);
    const std::vector<uint8_t> first = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);

    QualitySettings* binary = Make();
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(first, *binary);
    EXPECT_FALSE(read.outOfRange);
    // Ending exactly at the last byte shows that padding and the field after the list were
    // consumed too; a read that stopped early would leave bytes over.
    EXPECT_EQ(read.endPosition, first.size());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*binary), first);
    ASSERT_EQ(binary->GetLevelCount(), 4);
    for (size_t i = 0; i < levels.size(); ++i)
        ExpectQualityLevelsEqual(binary->GetLevels()[i], levels[i]);
    EXPECT_EQ(binary->GetCurrentIndex(), 2);
    EXPECT_EQ(binary->GetStrippedMaximumLODLevel(), 3);

    // The same through the type-checked read of the class's own layout, in either byte order.
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "machine order");
        StoredObject stored = QualityStoreSettings(*settings, swapped);
        QualitySettings* checked = Make();
        const StoredReadResult result =
            ReadTypeChecked(stored.tree, stored.bytes, *checked, swapped ? kTransferSwapByteOrder : 0u, nullptr, "QualitySettings");
        EXPECT_FALSE(result.outOfRange);
        // Written back in machine order, so even the swapped input must give the bytes of the
        // first write.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*checked), first);
    }
}

TEST_F(QualitySettingsTest, CorruptStoredSettingsAreReportedAndLeaveThePresets)
{
    QualitySettings::Levels levels;
    levels.push_back(QualityDistinctLevel("Kept"));
    levels.push_back(QualityDistinctLevel("Cut"));
    // 220 bytes in all: index and count take 8, each level 104 (8 for its name, 96 for the rest)
    // and the stripped LOD level 4. The offsets used below follow from this layout and must move
    // with it.
    const std::vector<uint8_t> whole = QualitySettingsStoredBytes(levels, 1, 2);

    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> huge = whole;
    const int32_t hugeCount = 0x7FFFFFF0;
    // Offset 4 is the list's count, right after the four-byte current index.
    std::memcpy(huge.data() + 4, &hugeCount, 4);
    std::vector<uint8_t> negative = whole;
    const int32_t negativeCount = -1;
    std::memcpy(negative.data() + 4, &negativeCount, 4);
    // The first level's name length sits right after the index and the count.
    std::vector<uint8_t> longName = whole;
    const int32_t nameLength = 0x10000000;
    std::memcpy(longName.data() + 8, &nameLength, 4);
    // Cutting 30 bytes leaves 190. The second level starts at 112, so the data ends at its byte
    // 78, in the middle of vSyncCount. The other rows keep their full size and lie about a length
    // or a count instead.
    const Row rows[] = {
        {"cut inside the second level", std::vector<uint8_t>(whole.begin(), whole.end() - 30)},
        {"a name longer than the bytes left", longName},
        {"a count no bytes could hold", huge},
        {"a negative count", negative},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QualitySettings* read = Make();
        // A new capture for each row, so the message found below was logged by this row's read and
        // not by an earlier one.
        LogCapture capture;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(row.bytes, *read);
        EXPECT_TRUE(result.outOfRange);
        EXPECT_TRUE(capture.Contains("The file 'MemoryStream' is corrupted!"));
        // The result is all or nothing. In the cut row the level "Kept" could be read whole, yet
        // it is not kept: the six presets are there with the last one selected, not the stored
        // index 1.
        ASSERT_EQ(read->GetLevelCount(), 6);
        EXPECT_EQ(read->GetCurrentIndex(), 5);
        EXPECT_STREQ(read->GetCurrent().name.c_str(), "Ultra");
    }

    // The type-checked read of the class's layout, cut inside the second level, does the same.
    LoadQualityLevels(*settings, levels, 1, 2);
    StoredObject stored = QualityStoreSettings(*settings, false);
    stored.bytes.resize(stored.bytes.size() - 30);
    QualitySettings* checked = Make();
    checked->SetPixelLightCount(-7);  // what the read started from does not survive either
    LogCapture capture;
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *checked, 0u, nullptr, "QualitySettings");
    EXPECT_TRUE(result.outOfRange);
    EXPECT_TRUE(capture.Contains("The file 'MemoryStream' is corrupted!"));
    ASSERT_EQ(checked->GetLevelCount(), 6);
    EXPECT_EQ(checked->GetCurrentIndex(), 5);
    // Compares the whole level with a freshly built preset, so the pixel light count of -7 set
    // before the read would show here.
    ExpectQualityLevelsEqual(checked->GetCurrent(), QualitySettings::BuildDefaultLevels()[5]);
}

// The four rows differ in file format, byte order and type trees, and must load to the same
// result. The settings are written with two values that loading corrects, so the test covers the
// correction as well as the reading.
TEST_F(QualitySettingsFileTest, AFixtureFileLoadsChecksItsLevelsAndAppliesTheRememberedOne)
{
    struct Row
    {
        const char* name;
        uint32_t version;
        bool bigEndian;
        bool typeTrees;
    };
    const Row rows[] = {
        {"little-endian with type trees (binary read)", 17, false, true},
        {"big-endian (type-checked read)", 17, true, true},
        {"without type trees", 17, false, false},
        {"an older file format", 9, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto* written = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        ASSERT_NE(written, nullptr);
        QualitySettings::Levels levels;
        levels.push_back(QualityDistinctLevel("First"));
        levels.push_back(QualityDistinctLevel("Second"));
        levels.push_back(QualityDistinctLevel("Third"));
        levels[1].antiAliasing = 3;  // mended on load
        levels[2].lodBias = 0.0f;    // mended on load
        LoadQualityLevels(*written, levels, 2, 1);
        SerializedFileFixture fixture;
        fixture.version = row.version;
        fixture.bigEndian = row.bigEndian;
        fixture.typeTrees = row.typeTrees;
        fixture.AddObject(*written, 1);
        // The fixture must hold the stored form by now, because the file is written from it after
        // this object is gone.
        DestroyObjectInstance(written);

        services.Clear();
        PlayerPrefs::SetInt(core::string(kQualityPreferenceKey), 1);
        QualitySettings* loaded = LoadFixture("globalgamemanagers", fixture);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), 3);
        // The expected levels are changed to what loading makes of them: 3 antialiasing samples
        // become 2, and a lodBias of 0 becomes 0.01. The other fields must come back unchanged.
        levels[1].antiAliasing = 2;
        levels[2].lodBias = 0.01f;
        for (size_t i = 0; i < levels.size(); ++i)
            ExpectQualityLevelsEqual(loaded->GetLevels()[i], levels[i]);
        EXPECT_EQ(loaded->GetStrippedMaximumLODLevel(), 1);
        // The remembered index beat the stored 2, and that level was applied.
        EXPECT_EQ(loaded->GetCurrentIndex(), 1);
        // Exactly one application for the load: the stored level 2 must not be applied first and
        // then replaced by the remembered level 1.
        ASSERT_EQ(services.ApplyCount(), 1u);
        EXPECT_EQ(services.textureLimits[0], levels[1].textureQuality);
        EXPECT_EQ(services.resolutionRequests, 0);
    }
}

TEST_F(QualitySettingsFileTest, AStoredCascadeCountOfThreeOrZeroIsReadAsTwoOrOne)
{
    // The shadow code sets up one, two or four cascades; a file may hold any count.
    struct Row
    {
        int32_t stored;
        int32_t read;
    };
    // A count between two supported ones falls to the lower, so 3 gives 2 and 9 gives 4, while 0
    // and -4 are raised to 1. The rows with 2 and 4 show that supported counts stay as they are.
    const Row rows[] = {{3, 2}, {0, 1}, {-4, 1}, {2, 2}, {4, 4}, {9, 4}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        auto* written = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        ASSERT_NE(written, nullptr);
        QualitySettings::Levels levels;
        levels.push_back(QualityDistinctLevel("Stored"));
        levels[0].shadowCascades = row.stored;
        LoadQualityLevels(*written, levels, 0, 0);
        SerializedFileFixture fixture;
        fixture.AddObject(*written, 1);
        DestroyObjectInstance(written);

        QualitySettings* loaded = LoadFixture("globalgamemanagers", fixture);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), 1);
        EXPECT_EQ(loaded->GetCurrent().shadowCascades, row.read);
    }
}

TEST_F(QualitySettingsFileTest, AStoredEmptyListLoadsAsTheHighPresetAlone)
{
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        auto* written = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        ASSERT_NE(written, nullptr);
        // The stored index 4 points past the empty list, so it must not survive the load: the one
        // level put in is selected as index 0.
        LoadQualityLevels(*written, QualitySettings::Levels(), 4);
        SerializedFileFixture fixture;
        fixture.typeTrees = typeTrees;
        fixture.AddObject(*written, 1);
        DestroyObjectInstance(written);

        services.Clear();
        QualitySettings* loaded = LoadFixture("globalgamemanagers", fixture);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), 1);
        EXPECT_EQ(loaded->GetCurrentIndex(), 0);
        // Preset 3 is "High". The whole level is compared, not just its name.
        ExpectQualityLevelsEqual(loaded->GetLevels()[0], QualitySettings::BuildDefaultLevels()[3]);
        // The level applied is that one.
        ASSERT_EQ(services.ApplyCount(), 1u);
        EXPECT_EQ(services.lodBiases[0], 1.0f);
    }
}

TEST_F(QualitySettingsFileTest, SettingsOfClassVersionFourTakeTheStandaloneDefaultAndThePresetNames)
{
    struct Row
    {
        const char* name;
        size_t levelCount;
        bool withStandalone;
        int32_t standalone;
        int32_t expectedIndex;
        bool renamed;
    };
    // Renaming takes exactly six levels, which is why five and seven are tried beside it. An index
    // past the end goes to the last level, so 9 becomes 5. Where withStandalone is false the 0 in
    // the row is not stored, and the expected 3 is the fallback.
    const Row rows[] = {
        {"six levels are renamed", 6, true, 2, 2, true},
        {"no standalone default selects level 3", 6, false, 0, 3, true},
        {"five levels keep their names", 5, true, 4, 4, false},
        {"seven levels keep their names", 7, true, 6, 6, false},
        {"a standalone default past the end", 6, true, 9, 5, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QualityStoredManager stored;
        stored.version = 4;
        stored.currentQuality = 0;  // not what such data chose by
        stored.withStandalone = row.withStandalone;
        stored.standalone = row.standalone;
        stored.withStripped = false;
        for (size_t i = 0; i < row.levelCount; ++i)
            stored.levels.push_back(QualityStored(("Old " + std::to_string(i)).c_str(), static_cast<int32_t>(i % 3) * 2));
        QualitySettings* loaded = LoadOldLayout("version4", stored, QualityStoredLevelLayout());
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), static_cast<int32_t>(row.levelCount));
        EXPECT_EQ(loaded->GetCurrentIndex(), row.expectedIndex);
        EXPECT_EQ(loaded->GetStrippedMaximumLODLevel(), 0);
        const QualitySettings::Levels presets = QualitySettings::BuildDefaultLevels();
        for (size_t i = 0; i < row.levelCount; ++i)
        {
            SCOPED_TRACE(i);
            const QualitySetting& level = loaded->GetLevels()[i];
            const std::string storedName = "Old " + std::to_string(i);
            EXPECT_STREQ(level.name.c_str(), row.renamed ? kQualityPresetNames[i] : storedName.c_str());
            EXPECT_EQ(level.antiAliasing, static_cast<int32_t>(i % 3) * 2);
            EXPECT_EQ(level.vSyncCount, 2);
            EXPECT_EQ(level.lodBias, 1.75f);
            // What the stored levels lack: the presets' values where a preset stood before the
            // read, the default level's past them.
            const QualitySetting& before = i < presets.size() ? presets[i] : QualitySetting();
            EXPECT_EQ(level.particleRaycastBudget, before.particleRaycastBudget);
            EXPECT_EQ(level.shadowDistance, before.shadowDistance);
        }
    }
}

TEST_F(QualitySettingsFileTest, SettingsOfClassVersionThreeOrOlderStoredSixNamedLevels)
{
    struct Row
    {
        const char* name;
        int32_t version;
        bool withSimple;
        int32_t expectedProjection;
    };
    const Row rows[] = {
        {"version 3 keeps the stored projection", 3, true, 1},
        {"version 2 predates the projection switch", 2, true, 0},
        {"a level missing from the data keeps its preset", 3, false, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QualityStoredManager stored;
        stored.version = row.version;
        // Neither a current index nor a list is stored, so the selected level has to come from the
        // standalone default of 1, and the levels from their named fields.
        stored.withCurrentQuality = false;
        stored.withList = false;
        stored.withStripped = false;
        stored.standalone = 1;
        for (size_t i = 0; i < 6; ++i)
        {
            // Leaves "Simple" out of the data. The levels after it must still land at 3, 4 and 5,
            // which holds only if they are placed by field name and not by counting.
            if (!row.withSimple && i == 2)
                continue;
            QualityStoredLevel level = QualityStored(kQualityOldLevelNames[i], 8);
            level.shadowProjection = 1;
            stored.namedLevels.emplace_back(kQualityOldLevelNames[i], level);
        }
        QualitySettings* loaded = LoadOldLayout("version3", stored, QualityStoredLevelLayout());
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), 6);
        EXPECT_EQ(loaded->GetCurrentIndex(), 1);
        const QualitySettings::Levels presets = QualitySettings::BuildDefaultLevels();
        for (size_t i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(kQualityOldLevelNames[i]);
            const QualitySetting& level = loaded->GetLevels()[i];
            const bool storedLevel = row.withSimple || i != 2;
            EXPECT_STREQ(level.name.c_str(), kQualityPresetNames[i]);
            EXPECT_EQ(level.antiAliasing, storedLevel ? 8 : presets[i].antiAliasing);
            // For version 2 the projection must be 0 at every level although 1 was stored. For
            // version 3 the stored 1 is kept, and the level left out shows its preset's 1.
            EXPECT_EQ(level.shadowProjection, row.version <= 2 ? 0 : (storedLevel ? row.expectedProjection : 1));
            EXPECT_EQ(level.particleRaycastBudget, presets[i].particleRaycastBudget);
        }
    }
}

TEST_F(QualitySettingsFileTest, ALevelOfVersionOneTurnsItsSyncSwitchIntoTheVerticalSyncCount)
{
    struct Row
    {
        const char* name;
        bool withSyncToVBL;
        bool syncToVBL;
        int32_t expected;
    };
    const Row rows[] = {
        {"on gives 1", true, true, 1},
        {"off gives 0", true, false, 0},
        // Neither field stored: the count the level had before the read (the presets' 0 and 1).
        {"no switch keeps the count", false, false, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QualityStoredManager stored;
        // The settings are of the current version and just the levels are old, so the conversion
        // must go by the level's own version number.
        stored.version = 5;
        stored.withStandalone = false;
        stored.currentQuality = 0;
        // Stored after the list, so reading back 4 shows that the old levels did not disturb the
        // fields that follow them.
        stored.stripped = 4;
        for (int32_t i = 0; i < 3; ++i)
        {
            QualityStoredLevel level = QualityStored("Level", 0);
            level.syncToVBL = row.syncToVBL;
            level.vSyncCount = 2;  // not stored in this layout
            stored.levels.push_back(level);
        }
        QualityStoredLevelLayout layout;
        layout.version = 1;
        layout.withVSyncCount = false;
        layout.withSyncToVBL = row.withSyncToVBL;
        QualitySettings* loaded = LoadOldLayout("version1", stored, layout);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetLevelCount(), 3);
        EXPECT_EQ(loaded->GetStrippedMaximumLODLevel(), 4);
        const QualitySettings::Levels presets = QualitySettings::BuildDefaultLevels();
        // The -1 in the last row is a mark and not a count: it makes the loop expect the preset's
        // own value at that index. The 2 set in the stored levels must not turn up in any row,
        // since this layout leaves that field out.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(loaded->GetLevels()[i].vSyncCount, row.expected >= 0 ? row.expected : presets[i].vSyncCount) << i;
    }
}
