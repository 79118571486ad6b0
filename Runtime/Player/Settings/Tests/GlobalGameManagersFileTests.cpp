/*
 * Writes global-manager files into a scratch folder, loads them back through the early and the
 * full loading step, and compares a text dump of the loaded managers with an expected string. The
 * fixture works on process-wide state, so it saves, empties and restores the manager table around
 * the test and clears it between rows. During the full step a recording service table stands in
 * front of the real one: it notes the instance IDs asked for and passes the calls on. The managers
 * built for writing are separate objects from the loaded ones, and the fixture destroys both
 * groups.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Stands in for the graphics settings (slot 6), which the early loading needs and this player
// does not build yet; it stores no fields.
class GlobalManagersFileGraphicsStandIn : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GlobalManagersFileGraphicsStandIn, GlobalGameManager)
public:
    GlobalManagersFileGraphicsStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
    {
    }
};
QUELT_IMPLEMENT_OBJECT_CLASS(GlobalManagersFileGraphicsStandIn, 1990600, false)

namespace
{
std::string GlobalManagersFileList(const dynamic_array<core::string>& texts)
{
    // The bracket counts as one character, so a size above 1 means that a text is already in the
    // list and a separator is due. No texts give "[]", two give "[a, b]".
    std::string list = "[";
    for (const core::string& text : texts)
        list += std::string(list.size() > 1 ? ", " : "") + text.c_str();
    return list + "]";
}

// One line per manager: the fields each loaded manager answers, in its stored order; then the
// assets the preload data (`preloadData`, null when none was loaded) lists, each with whether it
// is loaded.
std::string GlobalManagersFileDump(const PreloadData* preloadData)
{
    std::string dump;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    // Both branches have to be plain character pointers for the conditional to compile. The
    // formatted temporary lives until the end of the whole statement, so its text is copied into
    // the dump before it goes.
    dump += player == nullptr ? "PlayerSettings: none\n"
                              : FormatString("PlayerSettings: company %s, product %s, screen %dx%d\n",
                                    player->m_CompanyName.c_str(), player->m_ProductName.c_str(),
                                    player->m_DefaultScreenWidth, player->m_DefaultScreenHeight).c_str();

    // The lookup by slot does not give the derived type, so this unchecked cast relies on the slot
    // holding an InputManager.
    const auto* input = static_cast<const InputManager*>(GetGlobalManagerByIndex(kGlobalManagerInputManager));
    // Taking the first and last axis requires a list that is not empty; the written manager has 18
    // axes after its Reset.
    dump += input == nullptr ? "InputManager: none\n"
                             : FormatString("InputManager: %d axes, first %s, last %s\n",
                                   static_cast<int>(input->GetAxes().size()), input->GetAxes().front().m_Name.c_str(),
                                   input->GetAxes().back().m_Name.c_str()).c_str();

    const BuildSettings* build = GetBuildSettingsForReading();
    if (build == nullptr)
        dump += "BuildSettings: none\n";
    else
    {
        // The opening bracket is put here and the closing one comes with the "], plug-ins" text
        // below. Two scenes give "[level0, level1": the names follow the scene index, not the
        // scene path.
        std::string levels = "[";
        for (int32_t i = 0; i < build->GetSceneCount(); ++i)
            levels += std::string(i > 0 ? ", " : "") + build->GetLevelFileNameAt(i).c_str();
        std::string apis;
        for (int32_t api : build->GetGraphicsAPIs())
            apis += " " + std::to_string(api);
        dump += "BuildSettings: scenes " + GlobalManagersFileList(build->GetScenes()) + ", level files " + levels
            + "], plug-ins " + GlobalManagersFileList(build->GetPreloadedPlugins()) + ", version "
            + build->GetVersion().c_str() + ", graphics APIs" + apis + ", mouse events "
            + (build->UsesOnMouseEvents() ? "on" : "off") + ", GUID " + build->GetBuildGUIDString().c_str() + "\n";
    }

    const QualitySettings* quality = GetQualitySettingsForReading();
    if (quality == nullptr)
        dump += "QualitySettings: none\n";
    else
    {
        std::string names;
        for (const core::string& name : quality->GetLevelNames())
            names += std::string(names.empty() ? "" : ", ") + name.c_str();
        dump += FormatString("QualitySettings: levels [%s], current %d, vSyncCount %d\n", names.c_str(),
            quality->GetCurrentIndex(), quality->GetCurrent().vSyncCount).c_str();
    }

    const RuntimeInitializeOnLoadManager* methods = GetRuntimeInitializeOnLoadManagerForReading();
    if (methods == nullptr)
        dump += "RuntimeInitializeOnLoadManager: none\n";
    else
    {
        std::string listed;
        // The class index is used without a range check, so it must fit the class list. The
        // written method keeps its default index and has to land on the one class there, giving
        // "Setup.Init".
        for (const RuntimeInitializeMethodInfo& method : methods->m_ClassMethodInfos)
            listed += std::string(listed.empty() ? "" : ", ")
                + methods->m_ClassInfos[static_cast<size_t>(method.m_ClassIndex)].m_ClassName.c_str() + "."
                + method.m_MethodName.c_str();
        dump += "RuntimeInitializeOnLoadManager: assemblies " + GlobalManagersFileList(methods->m_AssemblyNames)
            + ", methods [" + listed + "], before " + std::to_string(methods->m_BeforeMethodExecutionOrders.size())
            + ", after " + std::to_string(methods->m_AfterMethodExecutionOrders.size()) + "\n";
    }

    const TimeManager* time = GetTimeManagerForReading();
    // %g rounds to six significant digits, so a float such as 0.01f, which is not exactly 0.01,
    // still prints as "0.01" and the text comparison holds.
    dump += time == nullptr ? "TimeManager: none\n"
                            : FormatString("TimeManager: fixed %g, maximum %g, scale %g, particles %g\n",
                                  time->GetFixedDeltaTime(), time->GetMaximumDeltaTime(), time->GetTimeScale(),
                                  time->GetMaximumParticleDeltaTime()).c_str();

    if (preloadData == nullptr)
        return dump + "PreloadData: none\n";
    dynamic_array<int32_t> assets(kMemTempAlloc);
    preloadData->GetAssetInstanceIDs(assets);
    std::string listed;
    for (const int32_t id : assets)
    {
        // A null result is a valid outcome here and is printed as "not loaded", so a skipped asset
        // shows up as a text difference. The cast below may run before the null test because
        // dynamic_cast of a null pointer gives null.
        const Object* asset = FindRegisteredObject(id);
        const auto* named = dynamic_cast<const NamedObject*>(asset);
        listed += std::string(listed.empty() ? "" : ", ")
            + (asset == nullptr ? std::string("not loaded") : named != nullptr ? named->GetName() : "unnamed");
    }
    return dump + "PreloadData: assets [" + listed + "]\n";
}

// The registered classes, the stored-object manager over a scratch folder, and an empty manager
// table whose graphics slot takes the stand-in; the table, the log's stack-trace modes and the
// quality preference are put back afterwards.
class GlobalManagersFileTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        // The order matters: the classes are registered before the table's types are filled, and
        // the table is saved before its slots are emptied and the graphics type is replaced, so
        // that the saved copy holds neither change.
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_SavedTable = GetGlobalManagerTable();
        GlobalManagerTable& table = GetGlobalManagerTable();
        // Clears the pointers without destroying the managers behind them, because the saved copy
        // still refers to them and puts them back in TearDown.
        for (GameManager*& slot : table.instances)
            slot = nullptr;
        table.types[kGlobalManagerGraphicsSettings] = GlobalManagersFileGraphicsStandIn::GetClassTypeRecord();
        for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
            m_StackTraceModes[logType] = GetStackTraceLogType(logType);
        // Deleted before the test as well as after it, so that a value left by an earlier run
        // cannot take part in the load.
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        CreateStoredObjectManager();
    }
    void TearDown() override
    {
        // Has to come before the saved table is put back, since it destroys whatever the table
        // points to and would otherwise take the managers that were there before the test. It also
        // needs the stored-object manager, which is destroyed further down.
        ClearLoaded();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        DestroyStoredObjectManager();
        GetGlobalManagerTable() = m_SavedTable;
        for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
            SetStackTraceLogType(logType, m_StackTraceModes[logType]);
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        ScratchFileTest::TearDown();
    }

    // Destroys what the files brought in (the managers of the table, the preload data and its
    // assets) and empties the table, so that the next load starts as start-up does.
    void ClearLoaded()
    {
        // Comes ahead of the table walk and the type search, so that pending objects are brought
        // in before the destruction and not after it.
        GetStoredObjectManager()->IntegrateAllPending();
        // The loop variable is a reference to the slot itself, so setting it to null empties the
        // table and leaves no pointer to a destroyed manager.
        for (GameManager*& manager : GetGlobalManagerTable().instances)
        {
            if (manager != nullptr)
                DestroyObjectInstance(manager);
            manager = nullptr;
        }
        dynamic_array<Object*> loaded(kMemTempAlloc);
        FindObjectsOfType(PreloadData::GetClassTypeRecord(), loaded);
        for (Object* object : loaded)
            DestroyObjectInstance(object);
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
    }

    // A "globalgamemanagers" holding player, input, graphics stand-in, time, build, quality and
    // runtime-initialise settings, each at local ID slot + 1; answers its path.
    std::string WriteManagersFile(const std::string& name)
    {
        auto* player = Make<PlayerSettings>();
        // Reset comes before the assignments, here and for the time manager below, so that it
        // cannot overwrite the values the dump expects.
        player->Reset();
        player->m_CompanyName = "Quelt Tests";
        player->m_ProductName = "Combined";
        player->m_DefaultScreenWidth = 800;
        player->m_DefaultScreenHeight = 600;
        auto* input = Make<InputManager>();
        input->Reset();
        auto* graphics = Make<GlobalManagersFileGraphicsStandIn>();
        auto* time = Make<TimeManager>();
        time->Reset();
        time->SetFixedDeltaTime(0.01f);
        time->SetMaximumDeltaTime(0.25f);
        time->SetTimeScale(1.5f);
        time->SetMaximumParticleDeltaTime(0.05f);
        auto* build = Make<BuildSettings>();
        BuildSettings::Contents contents;
        contents.scenes.push_back(core::string("Assets/Scenes/Menu.quelt"));
        contents.scenes.push_back(core::string("Assets/Scenes/Level1.quelt"));
        contents.preloadedPlugins.push_back(core::string("FxPlugin"));
        contents.version = "2017.2.0f3";
        contents.graphicsAPIs.push_back(17);
        contents.graphicsAPIs.push_back(21);
        contents.usesOnMouseEvents = false;
        // The GUID text shows the lowest hex digit of a word first: 0x12345678 is expected as
        // "87654321", followed by the zeros of the words left unset.
        contents.buildGUID.data[0] = 0x12345678u;
        build->SetContents(contents);
        auto* quality = Make<QualitySettings>();
        quality->Reset();
        auto* methods = Make<RuntimeInitializeOnLoadManager>();
        methods->m_AssemblyNames.push_back(core::string("Game"));
        methods->m_NamespaceNames.push_back(core::string(""));
        // The class and method records keep their default indexes. With a single entry in each
        // list, those defaults are enough to link the method to its class.
        RuntimeInitializeClassInfo setup;
        setup.m_ClassName = "Setup";
        methods->m_ClassInfos.push_back(setup);
        RuntimeInitializeMethodInfo init;
        init.m_MethodName = "Init";
        methods->m_ClassMethodInfos.push_back(init);
        // The dump shows just the sizes of the two order lists, so this one entry appears as
        // "before 1" beside "after 0".
        methods->m_BeforeMethodExecutionOrders.push_back(0);

        // The managers must be complete by this point. Adding an object takes its stored form at
        // the call, as AddPreloadDataToFile shows by destroying its object right after adding it.
        SerializedFileFixture fixture;
        AddGlobalManagerToFile(fixture, *player, kGlobalManagerPlayerSettings);
        AddGlobalManagerToFile(fixture, *input, kGlobalManagerInputManager);
        AddGlobalManagerToFile(fixture, *graphics, kGlobalManagerGraphicsSettings);
        AddGlobalManagerToFile(fixture, *time, kGlobalManagerTimeManager);
        AddGlobalManagerToFile(fixture, *build, kGlobalManagerBuildSettings);
        AddGlobalManagerToFile(fixture, *quality, kGlobalManagerQualitySettings);
        AddGlobalManagerToFile(fixture, *methods, kGlobalManagerRuntimeInitializeOnLoadManager);
        return WriteScratchFile(name, WriteSerializedFile(fixture));
    }

    // A "globalgamemanagers.assets" whose preload data (local ID 1) lists local IDs 3 and 2 of
    // the same file; local ID 4 is not listed. No asset class is built yet, so each asset is an
    // empty preload data named after what it stands for.
    std::string WriteManagersAssetsFile(const std::string& name)
    {
        SerializedFileFixture fixture;
        // The list runs against the order of the file, so the dump proves that the listed order is
        // kept. The references are written through the instance IDs 1999999995 (2000000001 - 2 *
        // 3) and 1999999997, which the fixture maps back to local IDs 3 and 2.
        AddPreloadDataToFile(fixture, 1, "", {3, 2});
        AddPreloadDataToFile(fixture, 2, "shader stand-in", {});
        AddPreloadDataToFile(fixture, 3, "font stand-in", {});
        AddPreloadDataToFile(fixture, 4, "unlisted stand-in", {});
        return WriteScratchFile(name, WriteSerializedFile(fixture));
    }

    // Creates an object through its type record and hands its ownership to the fixture; callers
    // must not destroy it themselves.
    template<class Class>
    Class* Make()
    {
        auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }

    GlobalManagerTable m_SavedTable {};
    StackTraceLogType m_StackTraceModes[kStackTraceLogTypeCount] = {};
    // Grows with each row, as WriteManagersFile makes seven managers per call, and is emptied of
    // live objects in TearDown, not in ClearLoaded.
    std::vector<Object*> m_Objects;
};
} // namespace

namespace
{
// What start-up asked the files for, forwarded to the stored-object manager.
const ManagerFileServices* g_GlobalManagersFileRealServices = nullptr;
// One inner list per call, so two requests of one ID differ from one request of two IDs.
std::vector<std::vector<int32_t>> g_GlobalManagersFileLoadRequests;

int32_t GlobalManagersFileInstanceID(const char* path, int64_t localID)
{
    return g_GlobalManagersFileRealServices->instanceIDForPathAndLocalID(path, localID);
}

void GlobalManagersFileLoadObjects(const int32_t* instanceIDs, size_t count)
{
    // Copies the IDs, so the caller's array need not outlive the call. Recording before forwarding
    // keeps the order right if the load itself asks for more. A call with a count of 0 would still
    // add an empty list and differ from no call.
    g_GlobalManagersFileLoadRequests.emplace_back(instanceIDs, instanceIDs + count);
    g_GlobalManagersFileRealServices->loadObjects(instanceIDs, count);
}

// Whole-file loads are passed on without being noted, so the recorded requests cover loadObjects
// alone.
bool GlobalManagersFileLoadFile(const char* path)
{
    return g_GlobalManagersFileRealServices->loadFileCompletely(path);
}

void GlobalManagersFilePreloadAssets(Object& preloadData, dynamic_array<int32_t>& instanceIDs)
{
    g_GlobalManagersFileRealServices->getPreloadAssetInstanceIDs(preloadData, instanceIDs);
}

// The entries are matched by position, so their order must follow the members of
// ManagerFileServices. The last one is null and is therefore not forwarded while this table is
// installed.
constexpr ManagerFileServices kGlobalManagersFileRecordingServices = {
    &GlobalManagersFileInstanceID,
    &GlobalManagersFileLoadObjects,
    &GlobalManagersFileLoadFile,
    &GlobalManagersFilePreloadAssets,
    nullptr,
};
} // namespace

TEST_F(GlobalManagersFileTest, TheSettingsOfAGlobalManagersFileLoadThroughBothLoadingSteps)
{
    // Shared by both rows, because the managers file has the same contents in each and all seven
    // managers are loaded even when the assets file is absent. Just the preload line differs.
    const std::string managers =
        "PlayerSettings: company Quelt Tests, product Combined, screen 800x600\n"
        "InputManager: 18 axes, first Horizontal, last Cancel\n"
        "BuildSettings: scenes [Assets/Scenes/Menu.quelt, Assets/Scenes/Level1.quelt], level files [level0, "
        "level1], plug-ins [FxPlugin], version 2017.2.0f3, graphics APIs 17 21, mouse events off, GUID "
        "87654321000000000000000000000000\n"
        "QualitySettings: levels [Very Low, Low, Medium, High, Very High, Ultra], current 5, vSyncCount 1\n"
        "RuntimeInitializeOnLoadManager: assemblies [Game], methods [Setup.Init], before 1, after 0\n"
        "TimeManager: fixed 0.01, maximum 0.25, scale 1.5, particles 0.05\n";
    struct Row
    {
        const char* name;
        const char* folderPrefix;   // keeps each row's files apart
        bool writeAssets;
        const char* failure;
        // Local IDs of the assets file that the preload step asked for before the whole file.
        std::vector<int64_t> requested;
        const char* preloadLine;
    };
    const Row rows[] = {
        {"the whole file set", "complete-", true, "", {3, 2},
            "PreloadData: assets [font stand-in, shader stand-in]\n"},
        // The time manager is still loaded before the missing assets are reported.
        {"no preload data beside the managers", "bare-", false, "PreloadData is missing. It should always be there.",
            {}, "PreloadData: none\n"},
    };

    // Taken before the recording table is installed. Read any later, it could be the recording
    // table itself, and the forwarding functions would then call themselves without end.
    g_GlobalManagersFileRealServices = GetManagerFileServices();
    ASSERT_NE(g_GlobalManagersFileRealServices, nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = WriteManagersFile(std::string(row.folderPrefix) + "globalgamemanagers");
        const std::string assetsName = std::string(row.folderPrefix) + "globalgamemanagers.assets";
        // The second row gets a path to which nothing was written, so the loading step meets a
        // missing assets file.
        const std::string assetsPath = row.writeAssets ? WriteManagersAssetsFile(assetsName) : ScratchPath(assetsName);
        g_GlobalManagersFileLoadRequests.clear();

        // Start-up's order: the early managers, their compatibility, then the rest.
        EXPECT_STREQ(LoadEarlyGlobalManagers(path.c_str()).c_str(), "");
        EXPECT_STREQ(CheckBuildSettingsCompatibility().c_str(), "");
        // Installed after the early step, so the requests of that step are not part of the
        // comparison.
        SetManagerFileServices(&kGlobalManagersFileRecordingServices);
        const core::string failure =
            LoadGlobalManagers(path.c_str(), assetsPath.c_str(), 1u << kGlobalManagerTimeManager);
        // Put back before the checks, because a failing ASSERT leaves the test at once and would
        // otherwise leave the recording table in place for later tests.
        SetManagerFileServices(g_GlobalManagersFileRealServices);
        EXPECT_STREQ(failure.c_str(), row.failure);

        // No local IDs means no request at all, not one empty request. The first row expects a
        // single batch holding both assets in listed order; their instance IDs are looked up
        // because they are assigned at run time.
        std::vector<std::vector<int32_t>> expectedRequests;
        if (!row.requested.empty())
        {
            expectedRequests.emplace_back();
            for (const int64_t localID : row.requested)
                expectedRequests.back().push_back(GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(
                    core::string(assetsPath.c_str()), localID));
        }
        EXPECT_EQ(g_GlobalManagersFileLoadRequests, expectedRequests);

        const PreloadData* preloadData = nullptr;
        if (row.writeAssets)
        {
            preloadData = dynamic_cast<const PreloadData*>(FindRegisteredObject(
                GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(assetsPath.c_str()), 1)));
            ASSERT_NE(preloadData, nullptr);
        }
        EXPECT_EQ(GlobalManagersFileDump(preloadData), managers + row.preloadLine);
        // Leaves the next row an empty table and no preload data. If an ASSERT ends the test
        // earlier, TearDown makes the same call.
        ClearLoaded();
    }
}
