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
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/Tests/SerializedFileWriter.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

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
    std::string list = "[";
    for (const core::string& text : texts)
        list += std::string(list.size() > 1 ? ", " : "") + text.c_str();
    return list + "]";
}

// One line per manager: the fields each loaded manager answers, in its stored order.
std::string GlobalManagersFileDump()
{
    std::string dump;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    dump += player == nullptr ? "PlayerSettings: none\n"
                              : FormatString("PlayerSettings: company %s, product %s, screen %dx%d\n",
                                    player->m_CompanyName.c_str(), player->m_ProductName.c_str(),
                                    player->m_DefaultScreenWidth, player->m_DefaultScreenHeight).c_str();

    const auto* input = static_cast<const InputManager*>(GetGlobalManagerByIndex(kGlobalManagerInputManager));
    dump += input == nullptr ? "InputManager: none\n"
                             : FormatString("InputManager: %d axes, first %s, last %s\n",
                                   static_cast<int>(input->GetAxes().size()), input->GetAxes().front().m_Name.c_str(),
                                   input->GetAxes().back().m_Name.c_str()).c_str();

    const BuildSettings* build = GetBuildSettingsForReading();
    if (build == nullptr)
        dump += "BuildSettings: none\n";
    else
    {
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
        for (const RuntimeInitializeMethodInfo& method : methods->m_ClassMethodInfos)
            listed += std::string(listed.empty() ? "" : ", ")
                + methods->m_ClassInfos[static_cast<size_t>(method.m_ClassIndex)].m_ClassName.c_str() + "."
                + method.m_MethodName.c_str();
        dump += "RuntimeInitializeOnLoadManager: assemblies " + GlobalManagersFileList(methods->m_AssemblyNames)
            + ", methods [" + listed + "], before " + std::to_string(methods->m_BeforeMethodExecutionOrders.size())
            + ", after " + std::to_string(methods->m_AfterMethodExecutionOrders.size()) + "\n";
    }

    const TimeManager* time = GetTimeManagerForReading();
    dump += time == nullptr ? "TimeManager: none\n"
                            : FormatString("TimeManager: fixed %g, maximum %g, scale %g, particles %g\n",
                                  time->GetFixedDeltaTime(), time->GetMaximumDeltaTime(), time->GetTimeScale(),
                                  time->GetMaximumParticleDeltaTime()).c_str();
    return dump;
}

// The registered classes, the stored-object manager over a scratch folder, and an empty manager
// table whose graphics slot takes the stand-in; the table, the log's stack-trace modes and the
// quality preference are put back afterwards.
class GlobalManagersFileTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_SavedTable = GetGlobalManagerTable();
        GlobalManagerTable& table = GetGlobalManagerTable();
        for (GameManager*& slot : table.instances)
            slot = nullptr;
        table.types[kGlobalManagerGraphicsSettings] = GlobalManagersFileGraphicsStandIn::GetClassTypeRecord();
        for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
            m_StackTraceModes[logType] = GetStackTraceLogType(logType);
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        CreateStoredObjectManager();
    }
    void TearDown() override
    {
        GetStoredObjectManager()->IntegrateAllPending();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        GlobalManagerTable& table = GetGlobalManagerTable();
        for (GameManager* manager : table.instances)
        {
            if (manager != nullptr)
                DestroyObjectInstance(manager);
        }
        DestroyStoredObjectManager();
        table = m_SavedTable;
        for (int32_t logType = 0; logType < kStackTraceLogTypeCount; ++logType)
            SetStackTraceLogType(logType, m_StackTraceModes[logType]);
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        ScratchFileTest::TearDown();
    }

    template<class Class>
    Class* Make()
    {
        auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }

    GlobalManagerTable m_SavedTable {};
    StackTraceLogType m_StackTraceModes[kStackTraceLogTypeCount] = {};
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GlobalManagersFileTest, TheSettingsOfAGlobalManagersFileLoadThroughBothLoadingSteps)
{
    // The file: each manager at local ID slot + 1.
    auto* player = Make<PlayerSettings>();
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
    contents.buildGUID.data[0] = 0x12345678u;
    build->SetContents(contents);
    auto* quality = Make<QualitySettings>();
    quality->Reset();
    auto* methods = Make<RuntimeInitializeOnLoadManager>();
    methods->m_AssemblyNames.push_back(core::string("Game"));
    methods->m_NamespaceNames.push_back(core::string(""));
    RuntimeInitializeClassInfo setup;
    setup.m_ClassName = "Setup";
    methods->m_ClassInfos.push_back(setup);
    RuntimeInitializeMethodInfo init;
    init.m_MethodName = "Init";
    methods->m_ClassMethodInfos.push_back(init);
    methods->m_BeforeMethodExecutionOrders.push_back(0);

    SerializedFileFixture fixture;
    fixture.AddObject(*player, kGlobalManagerPlayerSettings + 1);
    fixture.AddObject(*input, kGlobalManagerInputManager + 1);
    fixture.AddObject(*graphics, kGlobalManagerGraphicsSettings + 1);
    fixture.AddObject(*time, kGlobalManagerTimeManager + 1);
    fixture.AddObject(*build, kGlobalManagerBuildSettings + 1);
    fixture.AddObject(*quality, kGlobalManagerQualitySettings + 1);
    fixture.AddObject(*methods, kGlobalManagerRuntimeInitializeOnLoadManager + 1);
    const std::string path = WriteScratchFile("globalgamemanagers", WriteSerializedFile(fixture));
    const std::string assetsPath = ScratchPath("globalgamemanagers.assets");

    // Start-up's order: the early managers, their compatibility, then the rest.
    EXPECT_STREQ(LoadEarlyGlobalManagers(path.c_str()).c_str(), "");
    EXPECT_STREQ(CheckBuildSettingsCompatibility().c_str(), "");
    // This file has no preload data beside it, so the second step loads the time manager and
    // then reports the missing assets.
    EXPECT_STREQ(LoadGlobalManagers(path.c_str(), assetsPath.c_str(), 1u << kGlobalManagerTimeManager).c_str(),
        "PreloadData is missing. It should always be there.");

    EXPECT_EQ(GlobalManagersFileDump(),
        "PlayerSettings: company Quelt Tests, product Combined, screen 800x600\n"
        "InputManager: 18 axes, first Horizontal, last Cancel\n"
        "BuildSettings: scenes [Assets/Scenes/Menu.quelt, Assets/Scenes/Level1.quelt], level files [level0, "
        "level1], plug-ins [FxPlugin], version 2017.2.0f3, graphics APIs 17 21, mouse events off, GUID "
        "87654321000000000000000000000000\n"
        "QualitySettings: levels [Very Low, Low, Medium, High, Very High, Ultra], current 5, vSyncCount 1\n"
        "RuntimeInitializeOnLoadManager: assemblies [Game], methods [Setup.Init], before 1, after 0\n"
        "TimeManager: fixed 0.01, maximum 0.25, scale 1.5, particles 0.05\n");
}
