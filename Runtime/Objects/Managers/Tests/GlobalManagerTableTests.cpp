/*
 * Tests the slot table and both loading steps against a data folder held in memory. Place makes an
 * object and records its instance ID under a path and local ID; the loading functions get that ID
 * from the fake services and the object is then found through its ID. The fakes are plain
 * functions without a context argument, so they reach the running test's FakeManagerFiles through
 * a global pointer. The tests change the types and instances of the real process-wide table, which
 * the fixture saves first and puts back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// A data folder's files as the manager loading sees them: (path, local ID) -> object, and what
// was asked of it.
struct FakeManagerFiles
{
    std::map<std::pair<std::string, int64_t>, int32_t> instanceIDs;
    // In call order, misses and repeats included, so a test can tell which local IDs were asked
    // for, in what order, and where the loading stopped.
    std::vector<std::pair<std::string, int64_t>> asked;
    // The IDs of all loadObjects calls, one after another; the fake only notes them and reads
    // nothing.
    std::vector<int32_t> loadedObjects;
    std::vector<std::string> completelyLoaded;
    bool assetsFileLoads = true;
    /// What the stored-object manager says of a file that does not open; empty: it opens.
    std::string loadFailure;
};

// Set from SetUp to TearDown. The fakes dereference it without a test, so they may run only in
// between.
FakeManagerFiles* g_FakeManagerFiles = nullptr;

int32_t FakeInstanceIDForPathAndLocalID(const char* path, int64_t localID)
{
    g_FakeManagerFiles->asked.emplace_back(path, localID);
    const auto found = g_FakeManagerFiles->instanceIDs.find({path, localID});
    // An instance ID of 0 stands for no object. The question has been noted above even when the
    // answer is 0.
    return found != g_FakeManagerFiles->instanceIDs.end() ? found->second : 0;
}

void FakeLoadObjects(const int32_t* instanceIDs, size_t count)
{
    g_FakeManagerFiles->loadedObjects.insert(g_FakeManagerFiles->loadedObjects.end(), instanceIDs, instanceIDs + count);
}

bool FakeLoadFileCompletely(const char* path)
{
    g_FakeManagerFiles->completelyLoaded.emplace_back(path);
    return g_FakeManagerFiles->assetsFileLoads;
}

void FakePreloadAssets(Object& preloadData, dynamic_array<int32_t>& instanceIDs)
{
    // The cast is unchecked, so the loader must have established that the object is preload data
    // before it asks. One test below puts a TestNamedAsset in that place.
    instanceIDs = static_cast<TestPreloadData&>(preloadData).m_Assets;
}

core::string FakeDescribeFileLoadFailure(const char* path)
{
    // Gives the same answer for every path.
    return core::string(g_FakeManagerFiles->loadFailure.c_str());
}

// Filled by position, so the entries must keep the field order of ManagerFileServices.
constexpr ManagerFileServices kFakeManagerFileServices = {
    &FakeInstanceIDForPathAndLocalID,
    &FakeLoadObjects,
    &FakeLoadFileCompletely,
    &FakePreloadAssets,
    &FakeDescribeFileLoadFailure,
};

constexpr const char* kManagersFile = "globalgamemanagers";
constexpr const char* kAssetsFile = "globalgamemanagers.assets";

// The table and the loading services as a test wants them; both are put back afterwards.
class GlobalManagerTableTest : public ObjectTestFixture
{
protected:
    void SetUp() override
    {
        ObjectTestFixture::SetUp();
        // A full copy of instances and types, taken before anything is changed.
        m_Saved = GetGlobalManagerTable();
        GlobalManagerTable& table = GetGlobalManagerTable();
        // Only the instances are cleared. The types stay as they were, so a test that depends on
        // them sets them itself.
        for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
            table.instances[slot] = nullptr;
        g_FakeManagerFiles = &m_Files;
    }
    void TearDown() override
    {
        // The fakes are uninstalled before their pointer is cleared, so no installed service is
        // left that would dereference null.
        SetManagerFileServices(nullptr);
        g_FakeManagerFiles = nullptr;
        // Put back before the base fixture's own tear-down, so that the slots no longer refer to
        // this test's managers when it runs.
        GetGlobalManagerTable() = m_Saved;
        ObjectTestFixture::TearDown();
    }
    // Puts a new object of Class at (path, local ID).
    template<class Class>
    Class* Place(const char* path, int64_t localID)
    {
        Class* object = Make<Class>();
        // Assignment replaces an earlier entry with the same key. Placing local ID 5 twice leaves
        // the second object's ID in the map; the first object is not destroyed by that, only no
        // longer found there.
        m_Files.instanceIDs[{path, localID}] = object->GetInstanceID();
        return object;
    }
    // Every slot expects Class, as if the managers of the data folder were of that class.
    void ExpectEverySlot(const TypeRecord* type)
    {
        // The loop variable is a reference to the table's entry; a copy would leave the table
        // unchanged. Level slots 24 to 27 get the type as well.
        for (const TypeRecord*& slotType : GetGlobalManagerTable().types)
            slotType = type;
    }

    GlobalManagerTable m_Saved {};
    FakeManagerFiles m_Files;
};

// Written out here rather than shared with the loader, so a change of the loader's wording makes
// the tests fail. For class PlayerSettings and slot 0 it begins "Failed to load PlayerSettings
// (internal index #0)."
constexpr const char* kFailedToLoadFormat = "Failed to load %s (internal index #%d).\r\nMost likely data file is "
                                            "corrupted, or built with mismatching\r\neditor and platform support "
                                            "versions.";

std::string FailedToLoad(const char* className, int slot)
{
    char text[512];
    std::snprintf(text, sizeof(text), kFailedToLoadFormat, className, slot);
    return text;
}
}

TEST_F(GlobalManagerTableTest, SlotTypesAreTheClassesRegisteredUnderTheSlotNames)
{
    GlobalManagerTable& table = GetGlobalManagerTable();
    // A wrong type planted in slot 4 shows that filling overwrites what stood there: the slot must
    // end with the record named ScriptMapper.
    table.types[4] = TestGlobalManager::GetClassTypeRecord();
    FillGlobalManagerTableTypes();
    struct Row
    {
        int32_t slot;
        const char* className;
    };
    // Slots 20 and 21 are among the samples because their class names differ from the names of
    // their enumerators.
    const Row rows[] = {
        {0, "PlayerSettings"}, {2, "TagManager"}, {5, "MonoManager"}, {8, "DelayedCallManager"},
        {13, "NetworkManager"}, {20, "QueltAnalyticsManager"}, {21, "QueltConnectSettings"},
        {23, "PerformanceReportingManager"}, {24, "OcclusionCullingSettings"}, {27, "NavMeshSettings"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.className);
        EXPECT_STREQ(GetGlobalManagerClassName(row.slot), row.className);
        // A fatal check, since the next line dereferences the record.
        ASSERT_NE(table.types[row.slot], nullptr);
        EXPECT_STREQ(table.types[row.slot]->className, row.className);
    }
    EXPECT_EQ(table.types[2], TagManager::GetClassTypeRecord());
    EXPECT_STREQ(table.types[4]->className, "ScriptMapper");
    // Filling the types must not put a manager into any slot.
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        EXPECT_FALSE(IsGlobalManagerSlotSet(slot));
}

TEST_F(GlobalManagerTableTest, ASlotTakesOnlyAnObjectOfItsClassOrADerivedOne)
{
    FillGlobalManagerTableTypes();
    GlobalManagerTable& table = GetGlobalManagerTable();
    // Widened to the base class, so that TestGlobalManager counts as a derived class here while
    // TestLevelManager still does not fit.
    table.types[3] = GlobalGameManager::GetClassTypeRecord();
    table.types[4] = nullptr;  // a class this build does not register
    TagManager* tags = Make<TagManager>();
    TestGlobalManager* global = Make<TestGlobalManager>();
    TestLevelManager* level = Make<TestLevelManager>();
    TestNamedAsset* asset = Make<TestNamedAsset>();
    struct Row
    {
        const char* what;
        int32_t slot;
        Object* object;
        bool stored;
    };
    const Row rows[] = {
        {"the slot's own class", 2, tags, true},
        {"a class derived from the slot's", 3, global, true},
        {"a manager of another class", 7, tags, false},
        {"a level manager in a global slot", 3, level, false},
        {"an object that is no manager", 2, asset, false},
        {"any object while the slot's class is not registered", 4, global, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Slots 2 and 3 occur in two rows each. Emptying the slot first makes the result depend on
        // this row alone.
        ASSERT_TRUE(SetGlobalManagerByIndex(row.slot, nullptr));
        LogCapture capture;
        EXPECT_EQ(SetGlobalManagerByIndex(row.slot, row.object), row.stored);
        EXPECT_EQ(IsGlobalManagerSlotSet(row.slot), row.stored);
        EXPECT_EQ(GetGlobalManagerByIndex(row.slot) != nullptr, row.stored);
        EXPECT_EQ(capture.Entries().size(), row.stored ? 0u : 1u);
        if (!row.stored)
        {
            // For the row with slot 7 this gives "Global manager slot 7 takes a TimeManager; the
            // object N of class TagManager was not stored.", with the instance ID for N.
            const std::string expected = "Global manager slot " + std::to_string(row.slot) + " takes a "
                + GetGlobalManagerClassName(row.slot) + "; the object " + std::to_string(row.object->GetInstanceID())
                + " of class " + row.object->GetTypeRecord()->className + " was not stored.";
            EXPECT_TRUE(capture.Contains(expected));
        }
    }
    // A refused object also empties a slot that held a manager before.
    ASSERT_TRUE(SetGlobalManagerByIndex(2, tags));
    EXPECT_FALSE(SetGlobalManagerByIndex(2, asset));
    EXPECT_FALSE(IsGlobalManagerSlotSet(2));
    ASSERT_TRUE(SetGlobalManagerByIndex(2, tags));
    // The typed accessor must see the manager just stored in slot 2.
    EXPECT_EQ(GetTagManager(), tags);
}

TEST_F(GlobalManagerTableTest, AManagerMayStoreItselfWhileItIsConstructed)
{
    FillGlobalManagerTableTypes();
    // The slot's name must resolve to the self-storing class. Otherwise the store would be refused
    // for its class, and the test would say nothing about storing during construction.
    ASSERT_EQ(GetGlobalManagerTable().types[kGlobalManagerMonoManager], TestSelfStoringManager::GetClassTypeRecord());
    LogCapture capture;
    // Nothing is stored by hand here; the manager puts itself into slot 5 while Make is still
    // creating it.
    TestSelfStoringManager* manager = Make<TestSelfStoringManager>();
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerMonoManager), manager);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GlobalManagerTableTest, WithoutFileServicesLoadingReportsItsMessages)
{
    FillGlobalManagerTableTypes();
    // No services are installed in this test, so the early step already fails at the first slot of
    // its order.
    EXPECT_EQ(std::string(LoadEarlyGlobalManagers(kManagersFile).c_str()), FailedToLoad("PlayerSettings", 0));
    // The full step does not stop at managers it cannot find; the first thing it misses is the
    // preload data. Since it failed, it must not make default managers either, which the loop
    // below checks.
    EXPECT_EQ(std::string(LoadGlobalManagers(kManagersFile, kAssetsFile, 0xFFFFFFFFu).c_str()),
        "PreloadData is missing. It should always be there.");
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        EXPECT_FALSE(IsGlobalManagerSlotSet(slot));
}

TEST_F(GlobalManagerTableTest, EarlyLoadingFillsTheSixSlotsInItsOrder)
{
    ExpectEverySlot(TestGlobalManager::GetClassTypeRecord());
    SetManagerFileServices(&kFakeManagerFileServices);
    // The load order, not the slot order: 10 comes before 6. A local ID is the slot plus one, so
    // the file is asked for 1, 2, 11, 7, 12 and 19.
    const int32_t early[] = {0, 1, 10, 6, 11, 18};
    for (const int32_t slot : early)
        Place<TestGlobalManager>(kManagersFile, slot + 1);

    EXPECT_STREQ(LoadEarlyGlobalManagers(kManagersFile).c_str(), "");
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const bool isEarly = std::find(std::begin(early), std::end(early), slot) != std::end(early);
        EXPECT_EQ(IsGlobalManagerSlotSet(slot), isEarly) << slot;
    }
    // Fatal, because the loop below indexes six entries.
    ASSERT_EQ(m_Files.asked.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_Files.asked[i].first, kManagersFile);
        EXPECT_EQ(m_Files.asked[i].second, early[i] + 1);
    }
}

TEST_F(GlobalManagerTableTest, EarlyLoadingStopsAtTheFirstSlotMissingOrOfAnotherClass)
{
    struct Row
    {
        const char* what;
        bool placeWrongClass;  // else nothing is placed at local ID 11
    };
    const Row rows[] = {{"another class at local ID 11", true}, {"nothing at local ID 11", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GlobalManagerTable& table = GetGlobalManagerTable();
        for (GameManager*& instance : table.instances)
            instance = nullptr;
        // A fresh set for each row: the wrong-class object at local ID 11 from the first row would
        // otherwise still be found in the second. The assignment is made in place, so
        // g_FakeManagerFiles stays valid.
        m_Files = FakeManagerFiles();
        ExpectEverySlot(TestGlobalManager::GetClassTypeRecord());
        SetManagerFileServices(&kFakeManagerFileServices);
        // Every early slot but 10 gets a fitting object, so slot 10, third in the order, is the
        // only cause for stopping.
        for (const int32_t slot : {0, 1, 6, 11, 18})
            Place<TestGlobalManager>(kManagersFile, slot + 1);
        if (row.placeWrongClass)
            Place<TestOtherGlobalManager>(kManagersFile, 11);

        LogCapture capture;
        // The message names the class the slot expects, not the name in the slot list: slot 10 is
        // listed as BuildSettings, but its type here is the test class registered as TimeManager.
        EXPECT_EQ(std::string(LoadEarlyGlobalManagers(kManagersFile).c_str()), FailedToLoad("TimeManager", 10));
        EXPECT_TRUE(IsGlobalManagerSlotSet(0));
        EXPECT_TRUE(IsGlobalManagerSlotSet(1));
        // The object of another class was refused; the slots after it in the order are untouched.
        EXPECT_FALSE(IsGlobalManagerSlotSet(10));
        EXPECT_FALSE(IsGlobalManagerSlotSet(6));
        EXPECT_FALSE(IsGlobalManagerSlotSet(11));
        EXPECT_FALSE(IsGlobalManagerSlotSet(18));
        // Slots 0, 1 and 10 were asked for, and nothing after them.
        EXPECT_EQ(m_Files.asked.size(), 3u);
        // The table logs a refused object; a missing one shows only in the returned message.
        EXPECT_EQ(capture.Entries().size(), row.placeWrongClass ? 1u : 0u);
    }
}

TEST_F(GlobalManagerTableTest, EarlyLoadingNeedsPlayerSettingsInTheFileAndMakesNone)
{
    struct Row
    {
        const char* what;
        bool placePlayerSettings;
        bool placeWrongClass;  // at local ID 1, instead of the player settings
        const char* failure;   // empty: loaded
        std::string fileFailure = std::string();  // what the file services say of the file
        std::string reason = std::string();       // after the failure's text
    };
    // The slot's class here is the stand-in, which carries the catalogue name "TimeManager".
    const std::string damaged = "Unknown error occurred while loading 'globalgamemanagers'. The file is damaged: object "
                                "7 of class 30 (GraphicsSettings) lies outside the file's data: bytes 900 to 964 of 640.";
    const Row rows[] = {
        {"player settings in the file are taken", true, false, ""},
        {"a file without player settings fails at slot 0", false, false, "TimeManager"},
        {"another class at local ID 1 fails the same way", false, true, "TimeManager"},
        // The file's reason, whichever object it names, follows the slot's message.
        {"a file that does not open says why after slot 0's message", false, false, "TimeManager", damaged,
            "\r\n" + damaged},
        // An object of another class is the file's answer: what the services say of it is not asked.
        {"another class in a file said not to open gives no reason", false, true, "TimeManager", damaged, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GlobalManagerTable& table = GetGlobalManagerTable();
        for (GameManager*& instance : table.instances)
            instance = nullptr;
        m_Files = FakeManagerFiles();
        ExpectEverySlot(TestGlobalManager::GetClassTypeRecord());
        SetManagerFileServices(&kFakeManagerFileServices);
        // Every early slot but 0, so a failure can come only from what the row puts at local ID 1.
        for (const int32_t slot : {1, 10, 6, 11, 18})
            Place<TestGlobalManager>(kManagersFile, slot + 1);
        // Stays null when local ID 1 is empty or holds another class, so the comparison with slot
        // 0 below covers the failing rows too.
        Object* placed = nullptr;
        if (row.placePlayerSettings)
            placed = Place<TestGlobalManager>(kManagersFile, 1);
        if (row.placeWrongClass)
            Place<TestOtherGlobalManager>(kManagersFile, 1);

        // Looks managers up by type rather than by slot, so a default manager is noticed even if
        // it was never stored in the table.
        const auto countManagers = [] {
            dynamic_array<Object*> managers(kMemTempAlloc);
            FindObjectsOfType(TestGlobalManager::GetClassTypeRecord(), managers);
            return managers.size();
        };
        m_Files.loadFailure = row.fileFailure;
        // Taken after the row's objects are placed, because they are counted too; only the
        // difference across the load matters.
        const size_t managersBefore = countManagers();
        LogCapture capture;
        const std::string failure(LoadEarlyGlobalManagers(kManagersFile).c_str());
        // An empty failure text expects an empty answer. Otherwise the message for slot 0 is
        // expected with the row's reason directly behind it; in the damaged-file row that is a
        // line break and the file's own explanation.
        EXPECT_EQ(failure, *row.failure == 0 ? std::string() : FailedToLoad(row.failure, 0) + row.reason);
        EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerPlayerSettings), placed);
        if (*row.failure != 0)
        {
            // Checked for failing rows: even without player settings, the early step must not
            // create a manager to fill the gap.
            EXPECT_EQ(countManagers(), managersBefore) << "no default manager is made";
            // The slots after slot 0 in the order are not touched.
            EXPECT_FALSE(IsGlobalManagerSlotSet(kGlobalManagerInputManager));
            EXPECT_FALSE(IsGlobalManagerSlotSet(kGlobalManagerRuntimeInitializeOnLoadManager));
        }
    }
}

TEST_F(GlobalManagerTableTest, FullLoadingFillsTheMaskedRegisteredSlotsThenLoadsTheAssets)
{
    ExpectEverySlot(TestGlobalManager::GetClassTypeRecord());
    GlobalManagerTable& table = GetGlobalManagerTable();
    table.types[13] = nullptr;  // a class this build does not register
    SetManagerFileServices(&kFakeManagerFileServices);
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        if (slot != 9)  // a manager the file lacks
            Place<TestGlobalManager>(kManagersFile, slot + 1);
    }
    // Replaces the fitting object that the loop above placed at local ID 5.
    Place<TestOtherGlobalManager>(kManagersFile, 5);  // slot 4: another class
    // The loader looks for the preload data at local ID 1 of the assets file.
    TestPreloadData* preload = Place<TestPreloadData>(kAssetsFile, 1);
    // The two IDs belong to no object of this test; they only have to reach loadObjects in this
    // order.
    preload->m_Assets.push_back(-40);
    preload->m_Assets.push_back(-42);

    LogCapture capture;
    EXPECT_STREQ(LoadGlobalManagers(kManagersFile, kAssetsFile, 0xFFFFFFFFu).c_str(), "");
    // All mask bits are set, and level slots 24 to 27 have both a type and an object in the file.
    // They must stay empty all the same.
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        // Slot 13's class is not registered, so not even a default can be made for it.
        const bool expected = slot < kGlobalManagerLevelSlotsBegin && slot != 13;
        EXPECT_EQ(IsGlobalManagerSlotSet(slot), expected) << slot;
    }
    // The manager the file lacks and the one of another class are replaced by new default ones;
    // every other slot holds the object of the file.
    for (int32_t slot = 0; slot < kGlobalManagerLevelSlotsBegin; ++slot)
    {
        SCOPED_TRACE(slot);
        GameManager* manager = GetGlobalManagerByIndex(slot);
        if (manager == nullptr)
            continue;
        const auto placed = m_Files.instanceIDs.find({kManagersFile, slot + 1});
        const bool isDefault = slot == 9 || slot == 4;
        // At slot 9 the map has no entry, and at slot 4 it holds the ID of the refused object. The
        // left side is therefore false for both defaults and true for managers taken from the
        // file.
        EXPECT_EQ(placed != m_Files.instanceIDs.end() && placed->second == manager->GetInstanceID(), !isDefault);
        if (!isDefault)
            continue;
        // The default must be of the class the slot expects, not of the class that was refused.
        EXPECT_EQ(manager->GetTypeRecord(), TestGlobalManager::GetClassTypeRecord());
        EXPECT_NE(FindRegisteredObject(manager->GetInstanceID()), nullptr);
        // The loader made these managers, not Make, so the test destroys them itself.
        DestroyObjectInstance(manager);
    }
    // Slot 13 was not even asked for; the level slots are never loaded from the file.
    for (const auto& asked : m_Files.asked)
    {
        if (asked.first == kManagersFile)
        {
            // Local ID 14 belongs to slot 13. The highest one allowed below is 24, which belongs
            // to slot 23, the last global slot.
            EXPECT_NE(asked.second, 14);
            EXPECT_LE(asked.second, kGlobalManagerLevelSlotsBegin);
        }
    }
    // The manager missing at slot 9 and the unregistered class of slot 13 are passed over without
    // a report.
    EXPECT_EQ(capture.Entries().size(), 1u);  // the refused object of slot 4
    EXPECT_EQ(m_Files.loadedObjects, (std::vector<int32_t>{-40, -42}));
    EXPECT_EQ(m_Files.completelyLoaded, std::vector<std::string>{kAssetsFile});
}

TEST_F(GlobalManagerTableTest, FullLoadingWithAnEmptyMaskStillLoadsTheAssets)
{
    ExpectEverySlot(TestGlobalManager::GetClassTypeRecord());
    SetManagerFileServices(&kFakeManagerFileServices);
    // This object would fit slot 0, so the slot staying empty shows the mask at work. No default
    // may be made for it either.
    Place<TestGlobalManager>(kManagersFile, 1);
    Place<TestPreloadData>(kAssetsFile, 1);
    EXPECT_STREQ(LoadGlobalManagers(kManagersFile, kAssetsFile, 0).c_str(), "");
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        EXPECT_FALSE(IsGlobalManagerSlotSet(slot));
    // The preload data is the only thing asked for; with no mask bit set, the managers file is not
    // consulted.
    ASSERT_EQ(m_Files.asked.size(), 1u);
    EXPECT_EQ(m_Files.asked[0].first, kAssetsFile);
    EXPECT_TRUE(m_Files.loadedObjects.empty());
    EXPECT_EQ(m_Files.completelyLoaded, std::vector<std::string>{kAssetsFile});
}

TEST_F(GlobalManagerTableTest, FullLoadingFailsWithoutPreloadDataOrWhenTheAssetsFileFails)
{
    ExpectEverySlot(TestGlobalManager::GetClassTypeRecord());
    SetManagerFileServices(&kFakeManagerFileServices);
    Place<TestGlobalManager>(kManagersFile, 1);
    Place<TestNamedAsset>(kAssetsFile, 1);  // not a PreloadData
    // Mask 1 selects slot 0 alone.
    EXPECT_STREQ(LoadGlobalManagers(kManagersFile, kAssetsFile, 1).c_str(),
        "PreloadData is missing. It should always be there.");
    EXPECT_TRUE(IsGlobalManagerSlotSet(0));  // managers already stored stay
    // The missing preload data ends the loading before the assets file is read as a whole.
    EXPECT_TRUE(m_Files.completelyLoaded.empty());

    // Takes over local ID 1 from the named asset, so the second call gets past the preload data
    // and reaches the complete load, which now fails.
    Place<TestPreloadData>(kAssetsFile, 1);
    m_Files.assetsFileLoads = false;
    EXPECT_STREQ(LoadGlobalManagers(kManagersFile, kAssetsFile, 1).c_str(),
        "PlayerInitEngineGraphics: Loading game manager assets failed");
    // A failure at this later point does not empty the slots either.
    EXPECT_TRUE(IsGlobalManagerSlotSet(0));
}
