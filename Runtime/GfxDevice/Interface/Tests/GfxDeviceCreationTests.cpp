// Choosing and creating the device: the threading flags, the forced renderer, the build
// settings' list of graphics APIs and the OpenGL core fallback, and what the process holds after
// a creation that succeeded or failed. The API devices are the tracing device, registered as
// types 17 and 21.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Plugins/PluginDeviceServices.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Device interface slots the plug-in and display cases look for in a trace.
constexpr int32_t kInvalidateStateSlot = 2;
constexpr int32_t kBeginPluginEventSlot = 3;
constexpr int32_t kEndPluginEventSlot = 4;
constexpr int32_t kInitDisplayContextSlot = 233;

// Every attempt the registered factories saw, and the types they are told to fail.
std::vector<int32_t> g_CreationAttempts;
// A case fills this set to push creation on to its next fallback, since the factory below answers
// null for a type found in it.
std::set<int32_t> g_FailingTypes;

// Registered for both OpenGL core (17) and Vulkan (21), so one list shows the order of attempts
// across types. The creation flags are ignored.
GfxDevice* CreationTestFactory(int32_t type, uint32_t)
{
    // Recorded before the failure check, so that an attempt told to fail still appears in the
    // expected order.
    g_CreationAttempts.push_back(type);
    if (g_FailingTypes.count(type) != 0)
        return nullptr;
    return CreateTracingGfxDevice(static_cast<GfxDeviceRenderer>(type));
}

// The order the two start-up lists ran in, against whether a main device existed then.
std::vector<std::string> g_CreationEvents;

// Notes whether a main device existed at the moment of the call. The test reads the events after
// creation has finished, when that can no longer be told.
void CreationTestBeforeDevice()
{
    g_CreationEvents.push_back(std::string("before device, main device ") + (HasGfxDevice() ? "set" : "none"));
}

void CreationTestCapabilitiesKnown()
{
    g_CreationEvents.push_back(std::string("capabilities known, main device ") + (HasGfxDevice() ? "set" : "none"));
}

// A process as start-up leaves it before the device: player and build settings in their global
// manager slots, a command line, the options read from it, and the tracing device registered as
// types 17 and 21. Whatever a test creates goes again at its end.
class GfxDeviceCreationTest : public testing::Test
{
protected:
    // Saves the process-wide state before replacing any of it. The options and capabilities are
    // kept as copies, because later calls overwrite the originals in place.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_SavedPlayerSettings = GetGlobalManagerByIndex(kGlobalManagerPlayerSettings);
        m_SavedBuildSettings = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
        m_SavedArgumentCount = GetArgumentCount();
        m_SavedArgumentVector = GetArgumentVector();
        m_SavedOptions = GetGfxDeviceOptions();
        m_SavedCaps = GetGpuCapabilities();
        SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, &CreationTestFactory);
        SetRealGfxDeviceFactory(kGfxRendererVulkan, &CreationTestFactory);
        g_CreationAttempts.clear();
        g_FailingTypes.clear();
        g_CreationEvents.clear();
        // Comes after the saves above, because it overwrites both the stored command line and the
        // options.
        UseCommandLine({});
    }

    // Undoes SetUp in an order that matters: the device goes while its settings are still in
    // place, and the settings objects go only once the manager slots no longer point at them.
    void TearDown() override
    {
        // Also reached by tests that made no device or have already destroyed theirs, so it has to
        // do nothing in that case.
        m_Services.DestroyDevice();
        // OnlyTheTypesOfThisBuildHaveFactories turns this failure on and leaves the reset to this
        // line; left on, it would make later tests' creations fail.
        SetTracingGfxDeviceCreationFails(false);
        SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, nullptr);
        SetRealGfxDeviceFactory(kGfxRendererVulkan, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_SavedPlayerSettings);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_SavedBuildSettings);
        // Runs after the slots are restored; the other way round, they would hold pointers to
        // destroyed objects for a while.
        for (Object* object : m_Made)
            DestroyObjectInstance(object);
        StoreCommandLine(m_SavedArgumentCount, m_SavedArgumentVector);
        GetGfxDeviceOptions() = m_SavedOptions;
        GetGpuCapabilities() = m_SavedCaps;
    }

    // The player's settings with their defaults, and build settings listing `graphicsAPIs`.
    void UseSettings(const std::vector<int32_t>& graphicsAPIs)
    {
        auto* player = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        // A fatal assertion leaves only this helper, so a caller that must stop as well wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(player, nullptr);
        player->Reset();
        // Listed only after the null check, so TearDown destroys real objects alone. A test that
        // calls this once per row gathers a new pair each time, and all of them stay alive until
        // TearDown.
        m_Made.push_back(player);
        auto* build = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        ASSERT_NE(build, nullptr);
        m_Made.push_back(build);
        BuildSettings::Contents contents;
        for (const int32_t api : graphicsAPIs)
            contents.graphicsAPIs.push_back(api);
        build->SetContents(contents);
        // The slots are filled last, when both objects have their contents. From here on they
        // replace whatever pair an earlier call put there.
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, player));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerBuildSettings, build));
    }

    void UseNoSettings()
    {
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, nullptr);
    }

    // The arguments (after the program path) as the process's command line, the graphics options
    // read from it.
    void UseCommandLine(const std::vector<std::string>& arguments)
    {
        // The first entry takes the program path's place. With {"-force-gfx-jobs", "native"} the
        // argument count is 3 and the pointer array has 4 entries, the last one null.
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), arguments.begin(), arguments.end());
        // The pointers are collected only once m_Arguments has its final size, since a later
        // insertion could move the strings and leave the pointers dangling.
        m_Pointers.clear();
        for (const std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        // Ends the array as argv ends; the count passed below leaves this entry out.
        m_Pointers.push_back(nullptr);
        StoreCommandLine(static_cast<int>(m_Arguments.size()), m_Pointers.data());
        // Needs the command line stored first. The threading mode is overwritten right afterwards,
        // so a test that wants another mode has to set it after this call.
        ParseGfxDeviceOptions();
        // These cases are about which device is made: the real one, with no client in front.
        GetGfxDeviceOptions().threadingMode = kGfxThreadingDirect;
    }

    PlayerSettings* GetSettings() { return GetPlayerSettingsPtr(); }

    // Built without a platform check. Its DestroyDevice works on the process's main device, so it
    // also cleans up devices that a test made by calling CreateGfxDevice directly.
    GfxDevicePlayerServices m_Services{nullptr};

private:
    GameManager* m_SavedPlayerSettings = nullptr;
    GameManager* m_SavedBuildSettings = nullptr;
    int m_SavedArgumentCount = 0;
    const char* const* m_SavedArgumentVector = nullptr;
    GfxDeviceOptions m_SavedOptions;
    GpuCapabilities m_SavedCaps;
    std::vector<Object*> m_Made;
    // These strings own the text that m_Pointers refers to. Both are members so that the array
    // handed to StoreCommandLine outlives the helper that built it.
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};

// Serves two ways: as a forced renderer it means that none is forced, and it is what the player
// services report as the renderer while there is no main device.
constexpr int32_t kNoDevice = -1;
} // namespace

// Needs no fixture, because the function takes the mode, the kind of run and the processor count
// as arguments.
TEST(GfxDeviceCreationFlags, TheRequestedThreadingGivesTheClientFlags)
{
    struct Row
    {
        int32_t mode;
        bool interactive;
        // Counts only where the mode leaves the choice open. One processor gives no worker and two
        // give one, so the rows sit on both sides of that limit.
        int32_t processors;
        uint32_t flags;
    };
    const Row rows[] = {
        // "force-gfx-mt" and "force-gfx-st" hold whatever the run.
        {kGfxThreadingMultiThreaded, false, 1, kGfxCreationThreaded},
        {kGfxThreadingSingleThreaded, true, 8, 0},
        // Deciding: a worker only for an interactive run with more than one processor.
        {kGfxThreadingAuto, true, 8, kGfxCreationThreaded},
        {kGfxThreadingAuto, false, 8, 0},
        {kGfxThreadingAuto, true, 1, 0},
        // "force-gfx-direct" decides the same and adds the direct flag.
        {kGfxThreadingDirect, true, 2, kGfxCreationThreaded | kGfxCreationDirect},
        {kGfxThreadingDirect, false, 2, kGfxCreationDirect},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.mode) + (row.interactive ? " interactive " : " batch ") + std::to_string(row.processors));
        EXPECT_EQ(ComputeGfxDeviceThreadingFlags(row.mode, row.interactive, row.processors), row.flags);
    }
}

// The two functions treat an unsuitable type differently: a forced type keeps the requested flags
// and gains the direct one, while a listed type gets the direct flag alone. Direct3D 12 with
// graphics jobs, asked for threaded, gives threaded plus direct when forced and only direct when
// listed.
TEST(GfxDeviceCreationFlags, TypesThatCannotRunThreadedOrRunJobsNativelyAreMadeDirect)
{
    constexpr uint32_t kThreaded = kGfxCreationThreaded;
    constexpr uint32_t kDirect = kGfxCreationDirect;
    struct Row
    {
        int32_t type;
        bool graphicsJobs;
        uint32_t forced;
        uint32_t listed;
    };
    const Row rows[] = {
        {kGfxRendererOpenGLCore, false, kThreaded, kThreaded},
        {kGfxRendererOpenGLCore, true, kThreaded, kThreaded},
        {kGfxRendererVulkan, false, kThreaded, kThreaded},
        // Vulkan (and Direct3D 12) run their own graphics jobs.
        {kGfxRendererVulkan, true, kThreaded | kDirect, kDirect},
        {kGfxRendererD3D12, true, kThreaded | kDirect, kDirect},
        // Types outside the threadable set: 0, 3, 5, 6, 7, 9, 10, 15 and 19.
        {kGfxRendererOpenGL, false, kThreaded | kDirect, kDirect},
        {3, false, kThreaded | kDirect, kDirect},
        {kGfxRendererPSM, false, kThreaded | kDirect, kDirect},
        {kGfxRenderer3DS, false, kThreaded | kDirect, kDirect},
        // The null device is threadable, but never listed threaded.
        {kGfxRendererNull, false, kThreaded, kDirect},
        // No type above 22 exists.
        {23, false, kThreaded | kDirect, kDirect},
        {-1, false, kThreaded | kDirect, kDirect},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.type) + (row.graphicsJobs ? " with graphics jobs" : ""));
        // Both calls are given the same threaded request in every row, so a difference in the
        // answers comes from the type and the graphics jobs alone.
        EXPECT_EQ(GetForcedGfxDeviceFlags(row.type, kThreaded, row.graphicsJobs), row.forced);
        EXPECT_EQ(GetListedGfxDeviceFlags(row.type, kThreaded, row.graphicsJobs), row.listed);
    }
}

// Walks the order of attempts: the forced renderer first, then the build's list from front to
// back, then OpenGL core. The first device made ends the search, and a forced renderer that the
// build does not list ends it with nothing made.
TEST_F(GfxDeviceCreationTest, TheForcedRendererThenTheBuildListThenOpenGLCoreAreTried)
{
    // Logged in both rows where the build does not list Vulkan, including the one whose argument
    // lets the attempt go ahead.
    const std::string notBuilt = "Forced GfxDevice 'Vulkan' was not built from editor, shaders will not be available";
    struct Row
    {
        const char* what;
        std::vector<std::string> arguments;
        int32_t forced;
        std::vector<int32_t> buildList;
        std::set<int32_t> failing;
        // Holds what reached the factories. Listed types without a factory leave no entry, so {3,
        // 99, 8, 11, -2} shows just the final 17.
        std::vector<int32_t> attempts;
        int32_t renderer;
        // The expected start of the console text; empty means that no forcing line may appear
        // anywhere.
        std::string console;
        // Only its being empty or not is used, since the check searches the log for notBuilt
        // itself.
        std::string error;
    };
    // Repeated numbers are meant. With Vulkan forced, listed and failing, the attempts are 21
    // (forced), 21 (from the list) and 17 (the fallback). With {21, 17} listed and both failing,
    // they are 21, 17 and then 17 again as the fallback.
    const Row rows[] = {
        {"a forced renderer the build lacks makes nothing", {}, kGfxRendererVulkan, {17}, {}, {}, kNoDevice,
            "Forcing GfxDevice: Vulkan\n", notBuilt},
        {"it is tried when the build is not asked", {"-force-gfx-without-build"}, kGfxRendererVulkan, {17}, {}, {21},
            kGfxRendererVulkan, "Forcing GfxDevice: Vulkan\n", notBuilt},
        {"a forced renderer that fails falls back to the list, then to OpenGL core", {}, kGfxRendererVulkan, {21}, {21},
            {21, 21, 17}, kGfxRendererOpenGLCore, "Forcing GfxDevice: Vulkan\n", ""},
        {"the list's first device made wins", {}, kNoDevice, {21, 17}, {}, {21}, kGfxRendererVulkan, "", ""},
        {"a list of types this build cannot make ends with OpenGL core", {}, kNoDevice, {3, 99, 8, 11, -2}, {},
            {17}, kGfxRendererOpenGLCore, "", ""},
        {"every attempt failing makes nothing", {}, kNoDevice, {21, 17}, {21, 17}, {21, 17, 17}, kNoDevice, "", ""},
        {"a renderer number out of range is not forced", {}, 23, {21}, {}, {21}, kGfxRendererVulkan, "", ""},
        {"nor is a negative one", {}, -7, {21}, {}, {21}, kGfxRendererVulkan, "", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        UseCommandLine(row.arguments);
        ASSERT_NO_FATAL_FAILURE(UseSettings(row.buildList));
        // Set after UseCommandLine, which parses the options anew and could replace a value set
        // earlier.
        GetGfxDeviceOptions().forcedRenderer = row.forced;
        // The factory appends to this list for the whole process, so each row has to start it
        // empty.
        g_CreationAttempts.clear();
        g_FailingTypes = row.failing;

        // Both captures live for one row and start before the creation, so text from an earlier
        // row cannot satisfy this one.
        ConsoleCapture console;
        LogCapture log;
        GfxDevice* device = CreateGfxDevice(0);
        EXPECT_EQ(g_CreationAttempts, row.attempts);
        // The forcing line comes first (the error entry is printed after it).
        EXPECT_EQ(console.Text().substr(0, row.console.size()), row.console);
        // An empty prefix matches any text, so the comparison above proves nothing for rows
        // without a forced renderer; this check covers them.
        EXPECT_EQ(console.Text().find("Forcing GfxDevice") != std::string::npos, !row.console.empty());
        EXPECT_EQ(log.Contains(notBuilt), !row.error.empty());
        if (row.renderer == kNoDevice)
        {
            EXPECT_EQ(device, nullptr);
            // Nothing is left half-made: no device anywhere, no texture table, no frame step.
            EXPECT_FALSE(HasGfxDevice());
            EXPECT_EQ(GetGfxDevice(), nullptr);
            EXPECT_EQ(GetExecutingGfxDevice(), nullptr);
            // The insertion is refused while there is no texture table, which makes it a probe for
            // one. The pointer is just a non-null value.
            EXPECT_FALSE(TextureIdMap::Insert(20, this));
            EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryGfxDeviceFrame], nullptr);
        }
        else
        {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->GetRenderer(), row.renderer);
            // In direct mode no client stands in front, so the main, current and executing devices
            // are all the one that was returned.
            EXPECT_EQ(GetMainGfxDevice(), device);
            EXPECT_EQ(GetGfxDevice(), device);
            EXPECT_EQ(GetExecutingGfxDevice(), device);
            EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
            EXPECT_TRUE(IsGfxExecutionThread());
            EXPECT_TRUE(TextureIdMap::Insert(20, this));
            EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryGfxDeviceFrame], &AdvanceDeviceFrame);
        }
        // The next row must begin without a main device. After a row that made none, this call
        // finds nothing to destroy.
        m_Services.DestroyDevice();
    }
}

TEST_F(GfxDeviceCreationTest, WithoutGraphicsTheNullDeviceIsMadeThoughTheBuildDoesNotListIt)
{
    // The list holds OpenGL core alone, which the factory could make. Getting the null device
    // therefore shows that the forced type was honoured without being looked up in the list.
    ASSERT_NO_FATAL_FAILURE(UseSettings({kGfxRendererOpenGLCore}));
    GetGfxDeviceOptions().forcedRenderer = kGfxRendererNull;
    ConsoleCapture console;
    LogCapture log;
    GfxDevice* device = CreateGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    // The null device does not come through the registered factories, so they see no attempt.
    EXPECT_TRUE(g_CreationAttempts.empty());
    // Compares the whole console text, so an extra line fails the test as well as a missing one.
    EXPECT_EQ(console.Text(), "Forcing GfxDevice: Null\n"
                              "NullGfxDevice:\n"
                              "    Version:  NULL 1.0 [1.0]\n"
                              "    Renderer: Null Device\n"
                              "    Vendor:   Quelt Technologies\n");
    EXPECT_FALSE(log.Contains("not built from editor"));
    EXPECT_EQ(std::string(GetGpuCapabilities().rendererString.c_str()), "Null Device");
    // The main device's destruction empties the capabilities' texts again.
    m_Services.DestroyDevice();
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_TRUE(GetGpuCapabilities().rendererString.empty());
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryGfxDeviceFrame], nullptr);
}

TEST_F(GfxDeviceCreationTest, WithoutSettingsOnlyOpenGLCoreIsTriedAfterTheForcedRenderer)
{
    // With both slots empty there are no player settings either, so creation has to manage without
    // both managers.
    UseNoSettings();
    GetGfxDeviceOptions().forcedRenderer = kGfxRendererVulkan;
    g_FailingTypes = {21};
    ConsoleCapture console;
    LogCapture log;
    // No build list to look the forced renderer up in: it counts as not built.
    EXPECT_EQ(CreateGfxDevice(0), nullptr);
    // Refusing the forced renderer stops creation altogether; not even the OpenGL core fallback is
    // tried.
    EXPECT_TRUE(g_CreationAttempts.empty());
    UseCommandLine({"-force-gfx-without-build"});
    // Forced again because the call above parsed the options anew.
    GetGfxDeviceOptions().forcedRenderer = kGfxRendererVulkan;
    GfxDevice* device = CreateGfxDevice(0);
    ASSERT_NE(device, nullptr);
    // The forced Vulkan fails and OpenGL core follows at once. With a build list naming Vulkan the
    // same failure gives 21, 21, 17; here there is no list to supply the middle attempt.
    EXPECT_EQ(g_CreationAttempts, (std::vector<int32_t> {21, 17}));
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
}

TEST_F(GfxDeviceCreationTest, TheStartUpListsRunBeforeTheDeviceAndOnceItsCapabilitiesAreKnown)
{
    ASSERT_NO_FATAL_FAILURE(UseSettings({kGfxRendererOpenGLCore}));
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.gfxDeviceCreating.Register(&CreationTestBeforeDevice);
    callbacks.gfxDeviceInitialized.Register(&CreationTestCapabilitiesKnown);
    GfxDevice* device = CreateGfxDevice(0);
    // Unregistered before the first assertion. The registry belongs to the process, and a fatal
    // failure would return with the callbacks still in it.
    callbacks.gfxDeviceCreating.Unregister(&CreationTestBeforeDevice);
    callbacks.gfxDeviceInitialized.Unregister(&CreationTestCapabilitiesKnown);
    ASSERT_NE(device, nullptr);
    // The order and the texts together show that the first list runs before a main device is set
    // and the second one after.
    EXPECT_EQ(g_CreationEvents,
        (std::vector<std::string> {"before device, main device none", "capabilities known, main device set"}));

    // A secondary client skips the start-up list; without the recording client none can be made.
    g_CreationEvents.clear();
    callbacks.gfxDeviceCreating.Register(&CreationTestBeforeDevice);
    EXPECT_EQ(CreateGfxDevice(kGfxCreationSecondary), nullptr);
    callbacks.gfxDeviceCreating.Unregister(&CreationTestBeforeDevice);
    EXPECT_TRUE(g_CreationEvents.empty());
    // The refused secondary client must leave the existing main and executing devices as they
    // were.
    EXPECT_EQ(GetMainGfxDevice(), device);
    EXPECT_EQ(GetExecutingGfxDevice(), device);
}

// Creation writes the option into the player settings, so each row stores known values, creates a
// device and reads the settings back. Mode 0 goes with "native" and mode 1 with "legacy".
TEST_F(GfxDeviceCreationTest, TheGraphicsJobsOptionIsAppliedToThePlayerSettings)
{
    struct Row
    {
        const char* value;
        bool storedJobs;
        int32_t storedMode;
        bool jobs;
        int32_t mode;
    };
    // The stored values differ from the expected ones in whatever the word should change. "native"
    // starts from jobs off and mode 1 and must end with jobs on and mode 0, so a creation that
    // ignored the option would fail every row.
    const Row rows[] = {
        {"native", false, 1, true, 0},
        {"legacy", false, 0, true, 1},
        {"off", true, 1, false, 1},
        // Any other word turns the jobs on and leaves the mode.
        {"fast", false, 1, true, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        UseCommandLine({"-force-gfx-jobs", row.value});
        ASSERT_NO_FATAL_FAILURE(UseSettings({kGfxRendererOpenGLCore}));
        // Written after UseSettings, which makes new settings and resets them, and before
        // CreateGfxDevice, which applies the option on top.
        GetSettings()->m_GraphicsJobs = row.storedJobs;
        GetSettings()->m_GraphicsJobMode = row.storedMode;
        ASSERT_NE(CreateGfxDevice(0), nullptr);
        EXPECT_EQ(GetSettings()->m_GraphicsJobs, row.jobs);
        EXPECT_EQ(GetSettings()->m_GraphicsJobMode, row.mode);
        // Lets the next row create its device from nothing, so that its own option is applied.
        m_Services.DestroyDevice();
    }
}

TEST_F(GfxDeviceCreationTest, OnlyTheTypesOfThisBuildHaveFactories)
{
    // The factory still runs and records the type, but the tracing device it asks for is not made,
    // so every attempt below ends in null.
    SetTracingGfxDeviceCreationFails(true);
    for (const GfxDeviceRenderer type : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        SCOPED_TRACE(type);
        EXPECT_TRUE(SetRealGfxDeviceFactory(type, &CreationTestFactory));
        // A factory that fails is a failed attempt.
        g_CreationAttempts.clear();
        EXPECT_EQ(CreateRealGfxDevice(type, 0), nullptr);
        // Exactly one entry shows that the factory was really called and that its failure was not
        // followed by another attempt.
        EXPECT_EQ(g_CreationAttempts, std::vector<int32_t> {type});
    }
    // SetUp and TearDown look after OpenGL core and Vulkan only, so the two OpenGL ES factories
    // registered in the loop are removed here.
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, nullptr);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    // The casts give all entries one type, since 23 and -1 are plain integers and the list's
    // element type has to be deduced.
    for (const int32_t type : {int32_t(kGfxRendererNull), int32_t(kGfxRendererD3D11), int32_t(kGfxRendererMetal), 23, -1})
    {
        SCOPED_TRACE(type);
        // Registration itself is refused, for real types outside this build as well as for numbers
        // outside the range.
        EXPECT_FALSE(SetRealGfxDeviceFactory(type, &CreationTestFactory));
    }
    // Unregistered, a type of this build cannot be made either.
    g_CreationAttempts.clear();
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererOpenGLES20, 0), nullptr);
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererD3D11, 0), nullptr);
    EXPECT_TRUE(g_CreationAttempts.empty());
}

namespace
{
// The renderer the platform was asked to prepare, and whether it could.
std::string g_PreparedRenderer;

// Plays the platform's check: it notes what was asked and refuses Vulkan alone. The window is
// noted as present or absent, because its address would differ between runs.
bool CreationTestPrepareRenderer(int32_t renderer, int32_t glContextLevel, void* window)
{
    g_PreparedRenderer = std::to_string(renderer) + " level " + std::to_string(glContextLevel)
        + (window != nullptr ? " with a window" : " without a window");
    return renderer != kGfxRendererVulkan;
}
} // namespace

TEST_F(GfxDeviceCreationTest, ThePlayerSeamsAnswerForTheMainDeviceAndNeutrallyWithoutOne)
{
    ASSERT_NO_FATAL_FAILURE(UseSettings({kGfxRendererOpenGLCore}));
    // Made before there is a device and used until after its destruction. Its answers follow the
    // main device of the moment, so it holds on to no device of its own.
    GfxDeviceFrameServices frame;
    EXPECT_FALSE(m_Services.HasDevice());
    EXPECT_EQ(m_Services.GetRenderer(), kNoDevice);
    EXPECT_FALSE(frame.HasDevice());
    EXPECT_FALSE(frame.IsInValidState());
    EXPECT_FALSE(frame.IsInsideFrame());
    EXPECT_FALSE(frame.WantsFrameNumbers());
    // Without the platform's check only the null device can run.
    EXPECT_TRUE(m_Services.PrepareRenderer(kGfxRendererNull, 0, nullptr));
    EXPECT_FALSE(m_Services.PrepareRenderer(kGfxRendererOpenGLCore, 0, nullptr));
    // Only its address is used, as a window that is not null.
    int window = 0;
    // A separate object, because the fixture's services were built without a check to ask.
    GfxDevicePlayerServices platformChecked(&CreationTestPrepareRenderer);
    EXPECT_TRUE(platformChecked.PrepareRenderer(kGfxRendererOpenGLCore, 8, &window));
    EXPECT_EQ(g_PreparedRenderer, "17 level 8 with a window");
    EXPECT_FALSE(platformChecked.PrepareRenderer(kGfxRendererVulkan, 0, nullptr));

    ASSERT_TRUE(m_Services.CreateMainDevice());
    EXPECT_TRUE(m_Services.HasDevice());
    EXPECT_EQ(m_Services.GetRenderer(), kGfxRendererOpenGLCore);
    // The cast holds because the mode is direct: the main device is the tracing device from the
    // factory, with no recording client in front.
    auto* device = static_cast<TracingGfxDevice*>(GetMainGfxDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(frame.HasDevice());
    EXPECT_TRUE(frame.IsInValidState());
    EXPECT_TRUE(frame.WantsFrameNumbers());

    // Pairs one call on the services with the device calls it must lead to.
    struct Row
    {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the services as
        // arguments.
        void (*act)(GfxDevicePlayerServices& services, GfxDeviceFrameServices& frame);
        std::string calls;
    };
    // The whole table is built before the first row runs, so the transient geometry frame in the
    // "frame number" row is read here. Rows placed before it must not change that number.
    const Row rows[] = {
        {"begin frame", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.BeginFrame(); }, "BeginFrame()\n"},
        {"end frame", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.EndFrame(); }, "EndFrame()\n"},
        {"present with the screen's blit value",
            [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.Present(3); },
            "PresentFrameWithBlit(3)\nPresentFrame()\n"},
        {"select a display", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.SelectDisplay(2); },
            "SetActiveDisplay(2)\n"},
        {"sRGB write", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.SetSRGBWrite(true); },
            "SetSRGBWrite(true)\n"},
        // The overlay pass of a stereoscopic window draws into the right eye's back buffer.
        {"stereo target", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.SetStereoTarget(1); },
            "SetStereoTarget(1)\n"},
        {"frame statistics", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.ResetFrameStats(); },
            "ResetFrameStats()\n"},
        // A device that advances its own frames has its render jobs ended only when it has any.
        {"end-of-frame upkeep", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.EndOfFrameUpkeep(); },
            "SyncAllGeometryJobs()\nCanAdvanceFrame()\nHasPendingRenderJobs()\n"},
        // The buffer is handed the main thread's frame that ends, not the loop's frame counter.
        {"frame number", [](GfxDevicePlayerServices&, GfxDeviceFrameServices& f) { f.SetFrameNumber(7); },
            "BeginTransientGeometryFrame(" + std::to_string(GetTransientGeometryFrame(false)) + ")\n"},
        {"before the scene objects go",
            [](GfxDevicePlayerServices& s, GfxDeviceFrameServices&) { s.BeforeSceneObjectsDestroyed(); },
            "FinishRendering()\n"},
        {"thread ownership",
            [](GfxDevicePlayerServices& s, GfxDeviceFrameServices&) {
                // Taken and given back within one row, so the rows after it do not run with the
                // ownership held.
                s.AcquireThreadOwnership();
                s.ReleaseThreadOwnership();
            },
            "AcquireThreadOwnership()\nReleaseThreadOwnership()\n"},
        {"the display layer's context notice",
            [](GfxDevicePlayerServices& s, GfxDeviceFrameServices&) {
                // Static so that the address stays valid after the lambda returns, should the
                // device keep it.
                static int context = 0;
                s.SetActiveContext(&context);
            },
            "SetActiveContext(set)\n"},
        {"secondary display activation",
            [](GfxDevicePlayerServices& s, GfxDeviceFrameServices&) { EXPECT_FALSE(s.ActivateDisplay(1)); },
            "InitDisplayContext(1)\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Drops the calls of creation and of earlier rows, since the comparison starts at the
        // trace's first entry.
        device->GetTrace().Clear();
        row.act(m_Services, frame);
        const std::string calls = device->GetTrace().Format();
        // Each forwarded call comes first; what the base body then calls on its own may follow.
        EXPECT_EQ(calls.substr(0, row.calls.size()), row.calls) << calls;
    }
    // Still true from the "sRGB write" row, because all rows share one device.
    EXPECT_TRUE(frame.GetSRGBWrite());
    // The services read the process-wide mode on each call: 1 is reported after setting 1, and 0
    // after setting 0.
    SetGfxThreadingMode(1);
    EXPECT_EQ(1, m_Services.GetThreadingMode());
    SetGfxThreadingMode(0);
    EXPECT_EQ(0, m_Services.GetThreadingMode());

    m_Services.DestroyDevice();
    EXPECT_FALSE(m_Services.HasDevice());
    // From here the same calls are made without a main device. Activation reports false, and the
    // context notice, which returns nothing, only has to come back.
    EXPECT_FALSE(m_Services.ActivateDisplay(1));
    m_Services.SetActiveContext(nullptr);
    EXPECT_FALSE(frame.HasDevice());
    EXPECT_FALSE(TextureIdMap::Insert(20, this));
}

TEST_F(GfxDeviceCreationTest, TheInstalledServicesTellPluginsOfTheMainDeviceAndBracketItsRenderEvents)
{
    // An empty build list leaves just the OpenGL core fallback, which is why that renderer is
    // expected below.
    UseSettings({});
    InstallGfxDevicePlayerServices(nullptr);
    // Fetched after the installation, so it refers to the installed services and not to the
    // neutral ones.
    PluginDeviceServices& plugins = GetPluginDeviceServices();
    EXPECT_FALSE(plugins.HasDevice());

    // The device is made through the fixture's own services. The installed ones still report it,
    // because both look at the process's main device.
    ASSERT_TRUE(m_Services.CreateMainDevice());
    auto* device = static_cast<TracingGfxDevice*>(GetMainGfxDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(plugins.HasDevice());
    EXPECT_EQ(plugins.GetRendererType(), kGfxRendererOpenGLCore);
    EXPECT_TRUE(plugins.IsExecutionThread());
    GfxCallTrace& trace = device->GetTrace();
    // Removes the calls made during creation, so that the plug-in's event must be the first entry.
    trace.Clear();
    plugins.BeginPluginEvent();
    // at() throws on an empty trace, so a missing call fails the test instead of reading past the
    // end.
    EXPECT_EQ(trace.GetCalls().at(0).name, std::string("BeginPluginEvent"));
    plugins.EndPluginEvent();
    EXPECT_EQ(trace.CountCalls(kBeginPluginEventSlot), 1);
    EXPECT_EQ(trace.CountCalls(kEndPluginEventSlot), 1);
    trace.Clear();
    plugins.InvalidateState();
    EXPECT_EQ(trace.CountCalls(kInvalidateStateSlot), 1) << trace.Format();

    m_Services.DestroyDevice();
    EXPECT_FALSE(plugins.HasDevice());
    UninstallGfxDevicePlayerServices();
    // Compares addresses only; nothing is called through the old reference after the services are
    // uninstalled.
    EXPECT_NE(&GetPluginDeviceServices(), &plugins) << "the neutral services are back";
}

// Starts the worker thread: runs on the ThreadSanitizer build (suites named *Concurrency).
class GfxDeviceCreationConcurrency : public GfxDeviceCreationTest
{
};

// Here the main device is a recording client and the real device sits behind it. The test takes
// the ownership, makes the calls directly and looks for them in the real device's trace.
TEST_F(GfxDeviceCreationConcurrency, WithAThreadedDeviceTheOwnerOfTheRealDeviceActivatesDisplaysAndBracketsPluginEvents)
{
    UseSettings({});
    // Replaces the direct mode that SetUp left in the options, and has to come before the creation
    // that reads it.
    GetGfxDeviceOptions().threadingMode = kGfxThreadingMultiThreaded;
    ASSERT_TRUE(m_Services.CreateMainDevice());
    // A dynamic cast, since the point is to learn whether a recording client was put in front;
    // with a direct device it gives null and the test stops.
    auto* client = dynamic_cast<RecordingGfxDevice*>(GetMainGfxDevice());
    ASSERT_NE(client, nullptr);
    auto* real = static_cast<TracingGfxDevice*>(client->GetRealDevice());
    ASSERT_NE(real, nullptr);
    // Used directly without being installed, so the process's plug-in services stay as they were.
    GfxDevicePluginServices plugins;

    // The display layer asks while it holds the device's ownership: the real device makes the
    // display's output, since the client in front of it makes none.
    m_Services.AcquireThreadOwnership();
    GfxCallTrace& trace = real->GetTrace();
    // Done while the ownership is held, as are the calls and counts that follow, so that the
    // worker is not using the device meanwhile.
    trace.Clear();
    m_Services.ActivateDisplay(2);
    plugins.BeginPluginEvent();
    plugins.EndPluginEvent();
    const TracedGfxCall* display = trace.FindLastCall(kInitDisplayContextSlot);
    // The counts are taken into locals and checked only after the release, because a fatal
    // assertion in between would return with the ownership still held.
    const int begins = trace.CountCalls(kBeginPluginEventSlot);
    const int ends = trace.CountCalls(kEndPluginEventSlot);
    m_Services.ReleaseThreadOwnership();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->arguments, "2");
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    m_Services.DestroyDevice();
}

// The global shader state copies the graphics jobs flag when it is made, so a changed setting
// counts only after the state has been destroyed and made again.
TEST_F(GfxDeviceCreationTest, RenderJobCountsFollowTheGraphicsJobsFlagTheGlobalShaderStateCopied)
{
    UseSettings({});
    GetSettings()->m_GraphicsJobs = true;
    // Discards any state made earlier, whose copy of the flag may differ from the setting above.
    DestroyGlobalShaderState();
    // Three workers give the number expected while graphics jobs are on.
    CreateJobQueue("Render Job Count Test", "Render Job Worker", 3);
    TracingGfxDevice device;
    // Every call passes the same 500, so a change in the answer comes from the copied flag: 3 with
    // jobs on, 1 with jobs off.
    EXPECT_EQ(device.GetRenderJobCount(500), 3);
    GetSettings()->m_GraphicsJobs = false;
    EXPECT_EQ(device.GetRenderJobCount(500), 3) << "the copy taken when the state was made";
    // The next request makes the state anew and copies the flag, now false, so the count drops
    // from 3 to 1 although the three workers still exist.
    DestroyGlobalShaderState();
    EXPECT_EQ(device.GetRenderJobCount(500), 1);
    DestroyJobQueue();
    // Removes the state made under this test's settings, so that a later test does not inherit its
    // flag.
    DestroyGlobalShaderState();
}
