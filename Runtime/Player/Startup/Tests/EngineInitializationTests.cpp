/*
 * Checks the order and the repeatability of the player's start-up by replacing its graphics,
 * device, platform and scripting layers with fakes that write one line per call into a shared
 * journal. The fixture installs the fakes and empties the journal around each test. Tests that
 * start the engine or its graphics do so in a child process, because those steps change state of
 * the whole process. There the journal and some probes of engine state become one text, which is
 * compared with the expected text, so a missing, extra or misplaced step shows as a difference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/EngineInitialization.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Player/Startup/Tests/EngineInitializationChildProcess.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Startup/Tests/PlayerLifecycleTestSupport.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
// The rendering steps of the graphics initialisation and shutdown, recorded.
class EngineInitializationFakeGraphics : public EngineGraphicsServices
{
public:
    // The fakes do no rendering work; the order of their lines is the order in which start-up
    // called them. The expected transcripts repeat these texts word for word, so a changed text
    // has to be changed there too.
    void CreateTemporaryRenderTexturePool() override { RecordPlayerLifecycle("render texture pool created"); }
    void InitializeShaderLookup() override { RecordPlayerLifecycle("shader lookup"); }
    void CreateGlobalShaderState() override { RecordPlayerLifecycle("shader state created"); }
    void DestroyGlobalShaderState() override { RecordPlayerLifecycle("shader state destroyed"); }
    void LoadErrorShader() override { RecordPlayerLifecycle("error shader loaded"); }
    void ReleaseErrorShader() override { RecordPlayerLifecycle("error shader released"); }
    void PrepareResourceGraphics() override { RecordPlayerLifecycle("resource graphics prepared"); }
    void ReleaseResourceGraphics() override { RecordPlayerLifecycle("resource graphics released"); }
    void InitializeMeshGraphics() override { RecordPlayerLifecycle("mesh graphics"); }
    // The time is printed with six decimals, so 0 would give "time params 0.000000". No expected
    // transcript holds such a line, so a call during a recorded step makes the comparison fail.
    void UpdateBuiltinTimeParams(float time) override { RecordPlayerLifecycle("time params " + std::to_string(time)); }
    void ResolveGraphicsSettingsReferences() override { RecordPlayerLifecycle("graphics settings resolve references"); }
    void UpdateGraphicsSettingsSelection() override { RecordPlayerLifecycle("graphics settings selection"); }
    void UpdateRendererRegistry() override { RecordPlayerLifecycle("renderer registry"); }
};

// A device layer whose main device can be made or not, recording every creation.
class EngineInitializationFakeDevice : public GfxDeviceServices
{
public:
    // Records the request before deciding the outcome, so failed attempts are counted as well. A
    // full line reads, for example, "create device for an interactive run: failed".
    bool CreateMainDevice() override
    {
        // The device layer picks its threading from whether the run is interactive.
        RecordPlayerLifecycle(std::string("create device") + (HasInteractiveUser() ? " for an interactive run" : "")
            + (m_Creates ? "" : ": failed"));
        // Only a successful creation changes the inherited renderer value. After a failure it
        // stays as it was, and the tests then expect HasDevice to be false and the next
        // CreateGfxDevice to ask again.
        if (m_Creates)
            m_Renderer = kGfxRendererNull;
        return m_Creates;
    }
    void DestroyDevice() override
    {
        RecordPlayerLifecycle("device destroyed");
        // Goes back to no renderer, so that graphics started again after a clean-up find no device
        // and have to create one.
        m_Renderer = kGfxRendererNone;
    }
    core::string CheckGraphicsRequirements() const override { return core::string(m_Requirements.c_str()); }

    bool m_Creates = true;
    std::string m_Requirements;
};

// The platform layer's start-up calls besides those of pause and quit.
class EngineInitializationFakePlatform : public PlayerLifecycleFakePlatform
{
public:
    void CreateScreenManager() override { RecordPlayerLifecycle("screen manager created"); }
    void FillDisplayList() override { RecordPlayerLifecycle("display list filled"); }
    void ResetMouseAccumulators() override { RecordPlayerLifecycle("mouse accumulators reset"); }
    void SetBatchMode(bool batchMode) override { RecordPlayerLifecycle(std::string("batch mode ") + PlayerLifecycleFlag(batchMode)); }
    // Hands out the address of a plain int: a pointer that is not null and stays valid as long as
    // the fixture, but that must not be used as a real window.
    void* GetMainWindow() override { return &m_Window; }
    void GetJoystickNames(dynamic_array<core::string>& names) override
    {
        // Appends two names in a fixed order; the core initialisation test reads them back through
        // GetPlatformJoystickNames as "joysticks Pad A Pad B", which shows that start-up connected
        // the two.
        names.push_back(core::string("Pad A"));
        names.push_back(core::string("Pad B"));
    }

    int m_Window = 0;
};

class EngineInitializationFakeRuntime : public PlayerLifecycleFakeRuntime
{
public:
    void CreateRuntimeServices() override { RecordPlayerLifecycle("scripting services created"); }
    // Reversed on purpose, so that forwarding is told apart from comparing the IDs.
    bool CompareScriptExecutionOrder(int32_t first, int32_t second) const override { return first > second; }
};

void EngineInitializationModuleInitialize()
{
    RecordPlayerLifecycle("module initialised");
}

// Its place in the journal is what matters: the expected text has this line after the last
// graphics step, so listeners may count on the device, the shaders and the settings selection
// being there.
void EngineInitializationGraphicsInitialized()
{
    RecordPlayerLifecycle("graphics initialised callback");
}

// The module a slot held before the test's counting module took it; still registered, after the count.
ModuleRegistrationHook s_ModuleBeforeTheCountedOne = nullptr;

// Writes its line on each call, so a second registration would show as a second "module
// registered", and a callback listed twice as a second "module initialised".
void EngineInitializationCountedModule()
{
    RecordPlayerLifecycle("module registered");
    GetModuleCallbacks().initialize.Register(&EngineInitializationModuleInitialize);
    if (s_ModuleBeforeTheCountedOne != nullptr)
        s_ModuleBeforeTheCountedOne();
}

// Ends each entry with a newline and gives an empty text for an empty journal. The transcripts use
// this to show that nothing happened, as after "clean-up again:".
std::string EngineInitializationJournalText()
{
    std::string text;
    for (const std::string& line : GetPlayerLifecycleJournal())
        text += line + "\n";
    return text;
}

// Stores a command line for the test (the store keeps the texts by reference, so they live here)
// and puts the runner's back afterwards, with the graphics options read from it.
class EngineInitializationCommandLine
{
public:
    // The old count, vector and options are saved in the initialiser list, before the body
    // replaces the command line. The constructor does not parse the options; the test calls
    // ParseGfxDeviceOptions itself.
    explicit EngineInitializationCommandLine(const std::vector<std::string>& options)
        : m_SavedCount(GetArgumentCount()), m_SavedVector(GetArgumentVector()), m_SavedOptions(GetGfxDeviceOptions())
    {
        m_Texts = {"player"};
        m_Texts.insert(m_Texts.end(), options.begin(), options.end());
        // Pointers are taken only once m_Texts has its final size, since a growing vector moves
        // its strings and would leave the earlier pointers dangling.
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        // Ends the vector with a null as argv does, but the count leaves it out: one option gives
        // two texts, three pointers and a count of 2.
        m_Pointers.push_back(nullptr);
        StoreCommandLine(int(m_Texts.size()), m_Pointers.data());
    }
    ~EngineInitializationCommandLine()
    {
        // The destructor body runs before the members are destroyed, so the store already points
        // at the runner's vector again when the test's texts are freed.
        StoreCommandLine(m_SavedCount, m_SavedVector);
        GetGfxDeviceOptions() = m_SavedOptions;
    }

private:
    int m_SavedCount;
    // Only the pointer is saved; the runner's argument vector itself is neither copied nor owned
    // here.
    const char* const* m_SavedVector;
    GfxDeviceOptions m_SavedOptions;
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

class EngineInitializationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The setters receive addresses of fixture members, which live until after TearDown. A
        // child forked in a test body inherits the installed fakes together with the empty
        // journal.
        SetEngineGraphicsServices(&m_Graphics);
        SetGfxDeviceServices(&m_Device);
        SetPlayerPlatformServices(&m_Platform);
        SetManagedRuntimeServices(&m_Runtime);
        GetPlayerLifecycleJournal().clear();
    }
    void TearDown() override
    {
        // Uninstalls the fakes before the fixture's members are destroyed, so that no service
        // pointer is left to an object that is gone.
        SetManagedRuntimeServices(nullptr);
        SetPlayerPlatformServices(nullptr);
        SetGfxDeviceServices(nullptr);
        SetEngineGraphicsServices(nullptr);
        GetPlayerLifecycleJournal().clear();
    }

    EngineInitializationFakeGraphics m_Graphics;
    EngineInitializationFakeDevice m_Device;
    EngineInitializationFakePlatform m_Platform;
    EngineInitializationFakeRuntime m_Runtime;
};
} // namespace

TEST_F(EngineInitializationTest, TheGraphicsOptionsChooseThreadingRendererAndContextLevel)
{
    struct Row
    {
        std::vector<std::string> options;
        int32_t threading;
        int32_t renderer;
        // 0 without an OpenGL switch. The versioned switches count up by one, from 5 for
        // -force-glcore32 to 12 for -force-glcore45, and the unversioned ones give 12 as well.
        int32_t glLevel;
    };
    const Row rows[] = {
        // Nothing given: the creation decides the threading and the device its context level.
        {{}, kGfxThreadingAuto, kGfxRendererNone, 0},
        {{"-force-glcore32"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 5},
        {{"-force-glcore33"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 6},
        {{"-force-glcore40"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 7},
        {{"-force-glcore41"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 8},
        {{"-force-glcore42"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 9},
        {{"-force-glcore43"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 10},
        {{"-force-glcore44"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 11},
        {{"-force-glcore45"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 12},
        {{"-force-glcore"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 12},
        {{"-force-opengl"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 12},
        {{"-force-vulkan"}, kGfxThreadingAuto, kGfxRendererVulkan, 0},
        // The lowest version given wins, whatever the order on the line.
        {{"-force-glcore41", "-force-glcore33"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 6},
        // A versioned switch wins over the unversioned ones.
        {{"-force-glcore", "-force-glcore45"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 12},
        {{"-force-opengl", "-force-glcore32"}, kGfxThreadingAuto, kGfxRendererOpenGLCore, 5},
        // Vulkan wins over an OpenGL switch, which still sets its context level.
        {{"-force-opengl", "-force-vulkan"}, kGfxThreadingAuto, kGfxRendererVulkan, 12},
        {{"-force-vulkan", "-force-glcore41"}, kGfxThreadingAuto, kGfxRendererVulkan, 8},
        {{"-force-gfx-direct"}, kGfxThreadingDirect, kGfxRendererNone, 0},
        {{"-force-gfx-st"}, kGfxThreadingSingleThreaded, kGfxRendererNone, 0},
        {{"-force-gfx-mt"}, kGfxThreadingMultiThreaded, kGfxRendererNone, 0},
        // Direct wins over both others, single-threaded over multi-threaded, in any order.
        {{"-force-gfx-mt", "-force-gfx-direct"}, kGfxThreadingDirect, kGfxRendererNone, 0},
        {{"-force-gfx-mt", "-force-gfx-st"}, kGfxThreadingSingleThreaded, kGfxRendererNone, 0},
        {{"-force-gfx-mt", "-force-glcore33"}, kGfxThreadingMultiThreaded, kGfxRendererOpenGLCore, 6},
        // A switch's name with something after it is another option.
        {{"-force-vulkanx", "-force-glcore4", "-force-gfx-directly"}, kGfxThreadingAuto, kGfxRendererNone, 0},
    };
    for (const Row& row : rows)
    {
        std::string trace;
        for (const std::string& option : row.options)
            trace += option + " ";
        SCOPED_TRACE(trace);
        EngineInitializationCommandLine commandLine(row.options);
        // Starts each row from leftover values, to prove that the parser writes all three fields.
        // If it skipped the context level when no switch is given, the first row would find 3
        // instead of 0.
        GetGfxDeviceOptions() = GfxDeviceOptions {7, 99, 3};
        ParseGfxDeviceOptions();
        EXPECT_EQ(GetGfxDeviceOptions().threadingMode, row.threading);
        EXPECT_EQ(GetGfxDeviceOptions().forcedRenderer, row.renderer);
        EXPECT_EQ(GetGfxDeviceOptions().glContextLevel, row.glLevel);
    }
}

TEST_F(EngineInitializationTest, TheMainDeviceIsAskedOfTheDeviceLayerUntilOneExists)
{
    struct Row
    {
        const char* what;
        bool creates;
        // Holds only the start of each line; the parts that depend on the run and on the outcome
        // are added in the loop.
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        // A device that exists is kept: asking again creates nothing.
        {"a device is made once", true, {"create device"}},
        {"a device that cannot be made is asked for again", false, {"create device", "create device"}},
    };
    // Whether the run has an interactive user depends on where the tests are started, so the
    // expected lines ask the same function as the fake does.
    const std::string run = HasInteractiveUser() ? " for an interactive run" : "";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GetPlayerLifecycleJournal().clear();
        m_Device.m_Creates = row.creates;
        EXPECT_EQ(CreateGfxDevice(), row.creates);
        EXPECT_EQ(m_Device.HasDevice(), row.creates);
        // The second call tells the two rows apart: with a device present it returns true and adds
        // no line, after a failure it reaches the device layer again and adds a second one.
        EXPECT_EQ(CreateGfxDevice(), row.creates);
        std::vector<std::string> expected = row.expected;
        // Joins the parts in the order the fake uses, so a failing row becomes "create device:
        // failed" when no interactive user is there.
        for (std::string& line : expected)
            line += run + (row.creates ? "" : ": failed");
        EXPECT_EQ(GetPlayerLifecycleJournal(), expected);
        // The rows share one fake device, so it has to be gone before the next row begins; the
        // "device destroyed" line this may leave is cleared at the top of the loop.
        DestroyGfxDevice();
        EXPECT_FALSE(m_Device.HasDevice());
    }
}

TEST_F(EngineInitializationTest, ObjectsOrderByTheScriptingRuntimesExecutionOrder)
{
    // The fake answers first > second, so 4 before 2 is true only if the question was forwarded to
    // it.
    EXPECT_TRUE(CompareObjectsByExecutionOrder(4, 2));
    EXPECT_FALSE(CompareObjectsByExecutionOrder(2, 4));
    // Without a scripting runtime the lower ID comes first, which turns both answers round: 4
    // before 2 is now false and 2 before 4 is true.
    SetManagedRuntimeServices(nullptr);
    EXPECT_FALSE(CompareObjectsByExecutionOrder(4, 2));
    EXPECT_TRUE(CompareObjectsByExecutionOrder(2, 4));
}

TEST_F(EngineInitializationTest, TheCoreInitialisationRunsItsStepsInOrder)
{
    struct Row
    {
        const char* what;
        int32_t forcedRenderer;
        // Inserted into the expected text between the creation of the screen manager and the reset
        // of the mouse accumulators; empty where the step must be skipped.
        const char* displayLine;
    };
    const Row rows[] = {
        {"a real renderer lists the displays", kGfxRendererNone, "display list filled\n"},
        {"the null device has no displays to list", kGfxRendererNull, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Capturing the row by reference works across the fork, because the child has its own copy
        // of the parent's memory.
        const EngineChildResult result = RunInEngineChild([&row] {
            std::string text;
            // Adds a line only when the manager exists too early. That line is in no expected
            // text, so the comparison itself reports the problem.
            if (GetAsyncReadManager() != nullptr)
                text += "a read manager before start-up\n";
            GetModuleCallbacks().initialize.Register(&EngineInitializationModuleInitialize);
            GetGfxDeviceOptions().forcedRenderer = row.forcedRenderer;
            // This stage makes no device: the expected text has no "create device" line even when
            // no renderer is forced. Device creation belongs to InitializeEngineGraphics, which
            // other tests cover.
            const bool initialized = InitializeEngine();
            text += EngineInitializationJournalText();
            text += std::string("result ") + PlayerLifecycleFlag(initialized) + "\n";
            const TypeRegistry* registry = GetTypeRegistry();
            // The null check comes first, so a registry that was never made gives "false" in the
            // transcript and not a crash of the child.
            text += std::string("classes numbered ")
                + PlayerLifecycleFlag(registry != nullptr && registry->GetRuntimeTypeCount() != 0) + "\n";
            text += std::string("player settings slot knows its class ")
                + PlayerLifecycleFlag(GetGlobalManagerTable().types[kGlobalManagerPlayerSettings]
                    == PlayerSettings::GetClassTypeRecord()) + "\n";
            text += std::string("read manager ") + PlayerLifecycleFlag(GetAsyncReadManager() != nullptr) + "\n";
            text += std::string("scene manager ") + PlayerLifecycleFlag(GetNativeSceneManager() != nullptr) + "\n";
            // The GameObject class's initialisation hook makes the active lists.
            text += std::string("class hooks ran ") + PlayerLifecycleFlag(GetActiveGameObjectList() != nullptr) + "\n";
            text += std::string("product name from the settings ")
                + PlayerLifecycleFlag(GetApplicationServices().m_GetProductName != nullptr) + "\n";
            text += std::string("clean-up knows the graphics ")
                + PlayerLifecycleFlag(GetEngineCleanupServices().cleanupEngineGraphics != nullptr) + "\n";
            // Without it a single-mode scene load's unload would close files and unload no object.
            text += std::string("unload operations unload unused assets ")
                + PlayerLifecycleFlag(GetUnloadUnusedAssetsHook() == &UnloadUnusedAssets) + "\n";
            dynamic_array<core::string> joysticks(kMemTempAlloc);
            GetPlatformJoystickNames(joysticks);
            text += "joysticks";
            for (const core::string& name : joysticks)
                text += std::string(" ") + name.c_str();
            return text + "\n";
        });
        // Checked apart from the transcript, because the child sends its text only after the body
        // has returned: a crash halfway leaves an empty transcript, and the status then names the
        // signal.
        EXPECT_EQ(result.status, "exit 0");
        EXPECT_EQ(result.transcript,
            std::string("scripting services created\n"
                        "render texture pool created\n"
                        "module initialised\n"
                        "screen manager created\n")
                + row.displayLine
                + "mouse accumulators reset\n"
                  "result true\n"
                  "classes numbered true\n"
                  "player settings slot knows its class true\n"
                  "read manager true\n"
                  "scene manager true\n"
                  "class hooks ran true\n"
                  "product name from the settings true\n"
                  "clean-up knows the graphics true\n"
                  "unload operations unload unused assets true\n"
                  "joysticks Pad A Pad B\n");
    }
}


TEST_F(EngineInitializationTest, EveryModuleRegistersOnceWithTheClassesAndIsStartedOnce)
{
    // A forked child would inherit the classes and modules an earlier test of this runner may
    // have registered; the re-executed runner starts without them, as the player does.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    // In this style the child is a fresh run of the test program that executes only this test, so
    // SetUp installs the fakes there again before the statement runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto startAndCompare = [] {
        // The old hook has to be read before the slot is overwritten, or the module that held it
        // would no longer be registered.
        s_ModuleBeforeTheCountedOne = GetModuleRegistrationHook(kModuleSlotOcclusionCulling);
        SetModuleRegistrationHook(kModuleSlotOcclusionCulling, &EngineInitializationCountedModule);
        GetGfxDeviceOptions().forcedRenderer = kGfxRendererNull;
        std::string text = std::string("result ") + PlayerLifecycleFlag(InitializeEngine()) + "\n";
        // The registration of all internal calls asks for the modules once more.
        GetModuleCallbacks().RegisterModules();
        text += EngineInitializationJournalText();
        // Registered with the classes, before any other start-up step; its initialisation is
        // listed once and run once, with the engine's module start.
        const std::string expected = "result true\n"
                                     "module registered\n"
                                     "scripting services created\n"
                                     "render texture pool created\n"
                                     "module initialised\n"
                                     "screen manager created\n"
                                     "mouse accumulators reset\n";
        // The comparison happens inside the child, since the parent of a death test sees only the
        // exit code and what was written to stderr. On a mismatch both texts are printed, so the
        // failure message shows where they differ.
        if (text == expected)
            std::fprintf(stderr, "verdict: as expected\n");
        else
            std::fprintf(stderr, "verdict: expected\n%sactual\n%s", expected.c_str(), text.c_str());
        std::fflush(stderr);
        // Ends the child without running exit handlers or static destructors on a half-used
        // engine. Returning from the statement would make the death test fail.
        _exit(0);
    };
    EXPECT_EXIT(startAndCompare(), testing::ExitedWithCode(0), "verdict: as expected");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

TEST_F(EngineInitializationTest, TheGraphicsInitialisationCreatesTheDeviceThenEverythingThatNeedsIt)
{
    // The banner goes to the console and not to the journal, so it is expected from the console
    // capture.
    const std::string banner = std::string("Initialize engine version: ") + GetEngineVersion() + "\n";
    struct Row
    {
        const char* what;
        // Whether the child puts a GraphicsSettings object into its manager slot. With one, the
        // selection is updated during start-up, and its references are resolved later, by the
        // callback before the first scene.
        bool graphicsSettings;
        bool creates;
        std::string expected;
    };
    const Row rows[] = {
        {"without graphics settings", false, true,
            banner
                + "batch mode true\n"
                  "create device\n"
                  "shader lookup\n"
                  "shader state created\n"
                  "resource graphics prepared\n"
                  "mesh graphics\n"
                  "error shader loaded\n"
                  "graphics initialised callback\n"
                  "result true, initialised true, job system true\n"
                  "again: result true\n"
                  "before first scene:\n"
                  "clean-up:\n"
                  "error shader released\n"
                  "resource graphics released\n"
                  "shader state destroyed\n"
                  "device destroyed\n"
                  "initialised false\n"
                  "clean-up again:\n"},
        {"graphics settings update now and resolve their references before the first scene", true, true,
            banner
                + "batch mode true\n"
                  "create device\n"
                  "shader lookup\n"
                  "shader state created\n"
                  "resource graphics prepared\n"
                  "mesh graphics\n"
                  "error shader loaded\n"
                  "graphics settings selection\n"
                  "graphics initialised callback\n"
                  "result true, initialised true, job system true\n"
                  "again: result true\n"
                  "before first scene:\n"
                  "graphics settings resolve references\n"
                  "clean-up:\n"
                  "error shader released\n"
                  "resource graphics released\n"
                  "shader state destroyed\n"
                  "device destroyed\n"
                  "initialised false\n"
                  "clean-up again:\n"},
        // Nothing after the device is initialised, and the next call tries again.
        {"a device that cannot be created", false, false,
            banner
                + "batch mode true\n"
                  "create device: failed\n"
                  "result false, initialised false, job system false\n"
                  "again: result false\n"
                  "before first scene:\n"
                  "clean-up:\n"
                  "initialised false\n"
                  "clean-up again:\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Must be set before the fork; the child works on its own copy of the fake, and nothing it
        // changes there comes back to the parent.
        m_Device.m_Creates = row.creates;
        const EngineChildResult result = RunInEngineChild([&row] {
            // Creating an object by its type record needs registered classes, and this test does
            // not go through InitializeEngine, which would otherwise see to that.
            EnsureAllClassesRegistered();
            std::string text;
            GetGfxDeviceOptions() = GfxDeviceOptions();
            if (row.graphicsSettings)
            {
                // The table's types are filled in before an object is put into one of its slots.
                FillGlobalManagerTableTypes();
                SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings,
                    CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
            }
            GetCallbackRegistry().engineGraphicsInitialized.Register(&EngineInitializationGraphicsInitialized);
            ConsoleCapture console;
            const bool initialized = InitializeEngineGraphics(true);
            // Console text is placed ahead of the whole journal, so the transcript proves that the
            // banner was printed but not at which point between the recorded steps.
            text += console.Text() + EngineInitializationJournalText();
            // The background worker stands for the job system. In the failing row it must be
            // missing, which shows that start-up stopped at the device and did not go on to start
            // threads.
            text += std::string("result ") + PlayerLifecycleFlag(initialized) + ", initialised "
                + PlayerLifecycleFlag(IsEngineGraphicsInitialized()) + ", job system "
                + PlayerLifecycleFlag(GetBackgroundWorker() != nullptr) + "\n";

            GetPlayerLifecycleJournal().clear();
            console.Clear();
            const bool again = InitializeEngineGraphics(true);
            // After a success the second call must be silent, so anything it prints or records
            // would appear between "again: " and "result". After a failure it repeats the banner
            // and the device request, and only its result is kept.
            text += std::string("again: ") + (initialized ? console.Text() : std::string())
                + (initialized ? EngineInitializationJournalText() : std::string()) + "result "
                + PlayerLifecycleFlag(again) + "\n";

            GetPlayerLifecycleJournal().clear();
            // No main loop runs here, so the test fires the callback itself. Only the row with
            // graphics settings may answer it.
            GetCallbackRegistry().beforeFirstScene.Invoke();
            text += "before first scene:\n" + EngineInitializationJournalText();

            GetPlayerLifecycleJournal().clear();
            // Releases in the opposite order of creation: error shader, resource graphics, shader
            // state and, last of all, the device they depend on.
            CleanupEngineGraphics();
            text += "clean-up:\n" + EngineInitializationJournalText();
            text += std::string("initialised ") + PlayerLifecycleFlag(IsEngineGraphicsInitialized()) + "\n";
            GetPlayerLifecycleJournal().clear();
            // A second clean-up must find nothing left to release. After the failed start even the
            // first one records nothing, since neither a device nor anything built on it was made.
            CleanupEngineGraphics();
            text += "clean-up again:\n" + EngineInitializationJournalText();
            return text;
        });
        EXPECT_EQ(result.status, "exit 0");
        EXPECT_EQ(result.transcript, row.expected);
    }
}

TEST_F(EngineInitializationTest, GraphicsInitialisedAgainAfterACleanUpRegisterTheirCallbacksOnce)
{
    const EngineChildResult result = RunInEngineChild([] {
        EnsureAllClassesRegistered();
        GetGfxDeviceOptions() = GfxDeviceOptions();
        FillGlobalManagerTableTypes();
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings,
            CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        ConsoleCapture console;
        LogCapture log;
        std::string text;
        for (int round = 0; round < 2; ++round)
        {
            text += std::string("initialised ") + PlayerLifecycleFlag(InitializeEngineGraphics(true)) + "\n";
            // Cleans up after the first round only, so the graphics of the second round are still
            // up when the callbacks are fired below.
            if (round == 0)
                CleanupEngineGraphics();
        }
        // Drops the lines of both start-ups, so what remains comes from the two callback lists
        // alone. A callback registered again in the second round would write its line twice.
        GetPlayerLifecycleJournal().clear();
        GetCallbackRegistry().beforeFirstScene.Invoke();
        GetCallbackRegistry().rendererRegistration.Invoke();
        // The job system keeps running across the clean-up; it is not started a second time.
        for (const std::string& message : log.Messages())
            text += "logged: " + message + "\n";
        return text + EngineInitializationJournalText();
    });
    EXPECT_EQ(result.status, "exit 0");
    EXPECT_EQ(result.transcript,
        "initialised true\n"
        "initialised true\n"
        "graphics settings resolve references\n"
        "renderer registry\n");
}

namespace
{
int32_t EngineInitializationNoQueue()
{
    return kJobQueueWorkersNone;
}

int32_t EngineInitializationSevenWorkers()
{
    return 7;
}

// May run on a worker thread, hence the atomic add. The counter belongs to the caller, who has to
// wait for the job before letting it go.
void EngineInitializationCountJob(void* counter)
{
    static_cast<std::atomic<int32_t>*>(counter)->fetch_add(1);
}
} // namespace

// A program running the player's start-up chooses its queue; the choice holds when the graphics
// are initialised again after a clean-up, and jobs run either way.
TEST_F(EngineInitializationTest, TheJobQueueHookChoosesTheGlobalQueueAcrossAGraphicsRestart)
{
    struct Row
    {
        const char* what;
        JobQueueWorkersHook hook;
        bool queue;
        int32_t workers; // -1: one per usable processor beyond the first
    };
    const Row rows[] = {
        {"nothing installed keeps the processors' count", nullptr, true, -1},
        {"no queue: jobs run inline on the main thread", &EngineInitializationNoQueue, false, 0},
        {"seven workers whatever the processors", &EngineInitializationSevenWorkers, true, 7},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const EngineChildResult result = RunInEngineChild([&row] {
            EnsureAllClassesRegistered();
            GetGfxDeviceOptions() = GfxDeviceOptions();
            // Installed once, ahead of both rounds: the second start-up has to keep the choice
            // without being told again.
            SetJobQueueWorkersHook(row.hook);
            LogCapture log;
            std::string text;
            for (int round = 0; round < 2; ++round)
            {
                const bool initialized = InitializeEngineGraphics(true);
                std::atomic<int32_t> counter{0};
                JobFence fence;
                ScheduleJob(fence, &EngineInitializationCountJob, &counter);
                // Waits for the job, so that the count read below is final and the job cannot
                // touch the counter after this round's variable is gone.
                SyncFence(fence);
                // Both numbers matter: without a queue there are 0 workers, yet the job must still
                // have run exactly once.
                text += std::string("initialised ") + PlayerLifecycleFlag(initialized) + ", queue "
                    + PlayerLifecycleFlag(IsJobQueueCreated()) + ", workers " + std::to_string(GetJobQueueWorkerCount())
                    + ", background " + PlayerLifecycleFlag(GetBackgroundWorker() != nullptr) + ", jobs run "
                    + std::to_string(counter.load()) + "\n";
                CleanupEngineGraphics();
            }
            SetJobQueueWorkersHook(nullptr);
            // The second start-up finds the job system running and makes nothing twice.
            for (const std::string& message : log.Messages())
                text += "logged: " + message + "\n";
            return text;
        });
        EXPECT_EQ(result.status, "exit 0");
        // The expected default depends on the machine, so it is computed with the engine's own
        // clamp. The test is >= 0 because 0 is a real expectation, that of the row without a
        // queue; only -1 asks for the processors' count.
        const int32_t workers = row.workers >= 0 ? row.workers : ClampJobQueueWorkerCount(-1, GetUsableProcessorCount());
        const std::string line = std::string("initialised true, queue ") + PlayerLifecycleFlag(row.queue) + ", workers "
            + std::to_string(workers) + ", background true, jobs run 1\n";
        // One identical line per round and nothing else: a restart that lost the hook, or logged a
        // complaint about a job system already running, would break the match.
        EXPECT_EQ(result.transcript, line + line);
    }
}

TEST_F(EngineInitializationTest, AnEngineStartedAgainInTheProcessKeepsItsClassesAndTheirNumbers)
{
    const EngineChildResult result = RunInEngineChild([] {
        std::string text;
        // Calls InitializeEngine twice with no shutdown in between, so the second call meets
        // classes that are already registered and numbered.
        for (int round = 0; round < 2; ++round)
        {
            // A new capture for each round keeps the first round's messages from being listed
            // again. Any message in either round adds a "logged:" line, so the test demands a
            // silent restart as well as a successful one.
            LogCapture log;
            text += std::string("initialised ") + PlayerLifecycleFlag(InitializeEngine()) + "\n";
            for (const std::string& message : log.Messages())
                text += "logged: " + message + "\n";
        }
        return text;
    });
    EXPECT_EQ(result.status, "exit 0");
    EXPECT_EQ(result.transcript, "initialised true\ninitialised true\n");
}
