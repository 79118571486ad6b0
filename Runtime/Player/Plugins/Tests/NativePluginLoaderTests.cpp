/*
 * Exercises the plug-in loader with real shared libraries: the fixture makes a scratch data
 * folder, copies the counting plug-in into it, loads the copies through the loader's own functions
 * and reads back the calls each copy recorded. NativePluginTestDevice plays the graphics device
 * and journals its calls beside the watched plug-in's counters, so order is checked as well as
 * number. The plug-in list, the path cache and the loaded libraries outlive a test, so tests take
 * the list's size beforehand and draw names from a growing counter. SetUp installs the application
 * services and TearDown puts back what the tests replaced.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/Core/Plugins/PluginGraphicsEvents.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Plugins/NativePluginEvents.h"
#include "Runtime/Player/Plugins/NativePluginList.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"
#include "Runtime/Player/Plugins/NativePluginPath.h"
#include "Runtime/Player/Plugins/PluginDeviceServices.h"
#include "Runtime/Player/Plugins/Tests/CountingPlugin/CountingPluginCounters.h"
#include "Tests/TestPaths.h"

namespace
{
namespace fs = std::filesystem;

// A global and not a fixture member, because the services take the address of a plain function,
// which has no fixture to read from.
std::string g_NativePluginTestDataFolder;

core::string NativePluginTestDataFolder()
{
    return core::string(g_NativePluginTestDataFolder.c_str());
}

// Plug-ins are never unloaded and their names are resolved once per process, so every test loads
// its own copies under names no other test uses: each copy is a fresh instance with its own counters.
int g_NativePluginTestNameCounter = 0;

// The graphics device as the plug-in loader sees it, journalling each call with what the most
// recently loaded counting plug-in had received by then.
class NativePluginTestDevice : public PluginDeviceServices
{
public:
    bool HasDevice() const override { return true; }
    // The method is const, so the member's address is const here and needs the cast to become a
    // void*. Only the address matters: tests compare it with what the plug-in received.
    void* GetNativeDevice() const override { return const_cast<int*>(&m_NativeDevice); }
    int32_t GetRendererType() const override { return m_RendererType; }
    bool IsExecutionThread() const override { return m_OnExecutionThread; }
    void AcquireThreadOwnership() override { Note("acquire"); }
    void ReleaseThreadOwnership() override { Note("release"); }
    void InvalidateState() override { Note("invalidate"); }
    void BeginPluginEvent() override { Note("begin"); }
    void EndPluginEvent() override { Note("end"); }

    // The counters are turned into text at the moment of the call, so an entry keeps the values of
    // that moment. A journal with "acquire (load 0, ...)" followed by "release (load 1, ...)"
    // therefore proves that the load entry point ran between the two. With nothing watched the
    // entry is the bare call name.
    void Note(const char* call)
    {
        std::string entry = call;
        if (m_Watched != nullptr)
            entry += " (load " + std::to_string(m_Watched->m_LoadCount) + ", device " +
                std::to_string(m_Watched->m_DeviceCallCount) + ", render " + std::to_string(m_Watched->m_RenderEventCount) + ")";
        m_Journal.push_back(entry);
    }

    int m_NativeDevice = 0;
    // The default is one of the OpenGL renderers, so a plug-in with a load entry point that is
    // loaded on an unchanged test device also causes an "invalidate" entry.
    int32_t m_RendererType = 17;
    bool m_OnExecutionThread = true;
    // Not owned: it points at static data inside a loaded library and is valid only while that
    // library stays mapped.
    const CountingPluginCounters* m_Watched = nullptr;
    std::vector<std::string> m_Journal;
};

// The listener is registered as a bare function, so what it hears goes into a global, which SetUp
// empties for the next test.
std::vector<int> g_NativePluginTestDeviceEvents;

void NativePluginTestDeviceEventListener(int eventType)
{
    g_NativePluginTestDeviceEvents.push_back(eventType);
}

// A scratch data folder installed as the player's, with the file system the resolution asks.
class NativePluginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/quelt-plugins-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        // The data folder lies one level below the scratch root, so a row can write a file outside
        // it, such as "../Outside", and TearDown still removes that file with the root.
        g_NativePluginTestDataFolder = m_Root + "/Game_Data";
        fs::create_directories(g_NativePluginTestDataFolder);
        // Remembered before the replacement, because m_Services dies with the fixture and must not
        // stay installed after it.
        m_PreviousServices = &GetApplicationServices();
        m_Services.m_GetDataFolderPath = &NativePluginTestDataFolder;
        SetApplicationServices(&m_Services);
        g_NativePluginTestDeviceEvents.clear();
    }

    void TearDown() override
    {
        // The render event test leaves its device installed, and so does a test that stops at a
        // failed assertion. That device is a local of the test body and is already gone here, so
        // the neutral services must return before anything asks for the device again.
        SetPluginDeviceServices(nullptr);
        // Initialise events change the renderer kind for the whole process; 4 is the value for no
        // device.
        SetPluginRendererKind(4);
        SetApplicationServices(m_PreviousServices);
        m_FileSystem.Release();
        std::error_code ignored;
        // The error_code form does not throw when something cannot be removed. Libraries loaded
        // from this folder stay mapped although their files are deleted.
        fs::remove_all(m_Root, ignored);
    }

    static std::string DataPath(const std::string& relative) { return g_NativePluginTestDataFolder + "/" + relative; }

    // One counter serves all stems: "Counting" may give "Counting1" and the next call with
    // "Device" gives "Device2". A name is therefore not repeated within the process, which the
    // path cache requires.
    static std::string UniqueName(const char* stem) { return stem + std::to_string(++g_NativePluginTestNameCounter); }

    // A file with the given text at a path under the data folder.
    static void WriteDataFile(const std::string& relative, const std::string& text = "")
    {
        fs::create_directories(fs::path(DataPath(relative)).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the code under test looks for it.
        std::ofstream(DataPath(relative), std::ios::binary) << text;
    }

    // A copy of the counting plug-in as Plugins/<folder>/lib<last component>.so; answers its path.
    static std::string InstallCountingPlugin(const std::string& name, const std::string& pluginFolder = "Plugins")
    {
        const fs::path relative(name);
        // Builds the same file name the resolution looks for: "audio/MyFx" becomes
        // "Plugins/audio/libMyFx.so", and a name without a folder part, "Fx", becomes
        // "Plugins/libFx.so".
        const std::string file = pluginFolder + "/" +
            (relative.has_parent_path() ? relative.parent_path().string() + "/" : std::string()) + "lib" +
            relative.filename().string() + ".so";
        fs::create_directories(fs::path(DataPath(file)).parent_path());
        // It has to be a real copy: the dynamic loader recognises a file it already has open even
        // under another path, so a link would share one set of counters. copy_file throws when the
        // target exists, which exposes a name used twice.
        fs::copy_file(TestProgramPath("libQueltCountingPlugin.so"), DataPath(file));
        return DataPath(file);
    }

    // A fresh copy of the counting plug-in, installed and loaded; its counters, or null when it did
    // not load.
    static CountingPluginCounters* InstallAndLoadCounting(const char* stem)
    {
        const std::string name = UniqueName(stem);
        InstallCountingPlugin(name);
        return LoadCounting(name);
    }

    // Loads the named plug-in; its counters, or null when it did not load.
    static CountingPluginCounters* LoadCounting(const std::string& name)
    {
        // For a plug-in that is already loaded this is just a way to its counters: the path comes
        // from the cache, the handle is the same, and the list refuses it before any entry point
        // is called again.
        void* library = nullptr;
        LoadNativePlugin(core::string(name.c_str()), &library);
        return CountersOf(library);
    }

    static CountingPluginCounters* CountersOf(void* library)
    {
        if (library == nullptr)
            return nullptr;
        // All copies export this same symbol, so it is looked up through the handle, which selects
        // the copy whose record is returned.
        auto counters = reinterpret_cast<CountingPluginCountersFunction>(dlsym(library, "QueltCountingPluginCounters"));
        return counters != nullptr ? counters() : nullptr;
    }

    std::string m_Root;
    ApplicationServices m_Services;
    const ApplicationServices* m_PreviousServices = nullptr;
    TestFileSystem m_FileSystem;
};
} // namespace

TEST_F(NativePluginTest, APluginLookedUpTwiceIsLoadedRegisteredAndInitialisedOnce)
{
    const std::string name = UniqueName("Counting");
    const std::string installed = InstallCountingPlugin(name);
    // The list still holds the plug-ins of earlier tests, so growth is measured from here. As
    // records are appended, this count is also the index of the new one.
    const size_t countBefore = GetNativePluginCount();

    void* first = nullptr;
    const core::string firstPath = LoadNativePlugin(core::string(name.c_str()), &first);
    // The second request gets the remembered path and the same handle, and AddNativePlugin turns
    // the handle down, so registration ends before the load entry point.
    const core::string secondPath = LoadNativePluginByName(core::string(name.c_str()));

    EXPECT_EQ(std::string(firstPath.c_str()), installed);
    EXPECT_EQ(std::string(secondPath.c_str()), installed);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(GetNativePluginCount(), countBefore + 1);
    const NativePlugin* record = GetNativePlugin(countBefore);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Library, first);
    EXPECT_NE(record->m_SetGraphicsDevice, nullptr);
    EXPECT_NE(record->m_PluginUnload, nullptr);
    // No rendering event entry point: that one stays null.
    EXPECT_EQ(record->m_RenderingExtEvent, nullptr);

    CountingPluginCounters* counters = CountersOf(first);
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(counters->m_LoadCount, 1);
    EXPECT_EQ(counters->m_LoadRegistry, GetPluginInterfaceRegistry());
    // Through the table it was handed, the plug-in found the engine's graphics interface by both
    // forms of the key.
    ASSERT_NE(GetPluginGraphicsInterface(), nullptr);
    EXPECT_EQ(counters->m_LoadGraphicsInterface, static_cast<const void*>(GetPluginGraphicsInterface()));
    EXPECT_EQ(counters->m_LoadGraphicsInterfaceSplit, static_cast<const void*>(GetPluginGraphicsInterface()));
    // Without a device nothing is announced at load, and a loaded plug-in is never unloaded.
    EXPECT_EQ(counters->m_DeviceCallCount, 0);
    EXPECT_EQ(counters->m_UnloadCount, 0);
    // The extension tables: its query answers with the others', its shader event declared (event 4).
    const int queriesBefore = counters->m_RenderingQueryCount;
    // The query was registered although the rendering event entry point is absent, since either of
    // the two is enough for AddPluginCallbacks.
    InvokePluginEventCallbacks(7, 1);
    EXPECT_EQ(counters->m_RenderingQueryCount, queriesBefore + 1);
    EXPECT_EQ(counters->m_ShaderCompilerEventCount, 1);
    EXPECT_EQ(counters->m_LastShaderCompilerEvent, 4);
}

TEST_F(NativePluginTest, TheSameLibraryRegisteredAgainAppendsNothingAndIsNotLoadedAgain)
{
    CountingPluginCounters* counters = InstallAndLoadCounting("Counting");
    ASSERT_NE(counters, nullptr);
    const size_t count = GetNativePluginCount();

    // The copy just loaded is the last record, hence count - 1. Passing its handle straight in
    // skips name resolution and opening, so the list's own duplicate check is what is tested.
    RegisterNativePluginEntryPoints(GetNativePlugin(count - 1)->m_Library);

    EXPECT_EQ(GetNativePluginCount(), count);
    EXPECT_EQ(counters->m_LoadCount, 1);
}

namespace
{
// Must match the end of ResolveNativePluginPath's message character for character. The name before
// it varies and is added where a test needs it.
const char* const kNativePluginTestRefusal =
    "is refused: it must name a file and must not begin with '/', have a '..' component or contain '\\' or a zero byte";

// One search case: the files and folders to create under the data folder, the name to resolve and
// the outcome. The name is a std::string so that it can contain a zero byte.
struct NativePluginPathRow
{
    const char* label;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string name;
    // Relative to the data folder; null: the name comes back unchanged.
    const char* expected;
    // Separates a refused name from one that was not found: both come back unchanged, but only the
    // refused one is reported.
    bool refused;
};
} // namespace

TEST_F(NativePluginTest, ANameResolvesToTheFirstFileOfTheSearchOrderAndOnlyInsideTheDataFolder)
{
    // Refused rows put a file where the name could lead if it were let through. For "../Fx" that
    // is "libFx.so" in the data folder, which "Plugins/../libFx.so" would reach, so dropping the
    // check would change the returned path.
    const NativePluginPathRow rows[] = {
        {"the architecture folder comes first", {"Plugins/x86_64/audio/libMyFx.so", "Plugins/audio/libMyFx.so"}, {},
            "audio/MyFx", "Plugins/x86_64/audio/libMyFx.so", false},
        {"then the plug-in folder itself", {"Plugins/audio/libMyFx.so"}, {"Plugins/x86_64"}, "audio/MyFx",
            "Plugins/audio/libMyFx.so", false},
        {"an architecture entry that is no folder is passed over", {"Plugins/x86_64", "Plugins/libFx.so"}, {}, "Fx",
            "Plugins/libFx.so", false},
        {"the embedded runtime folder wins, by the bare name", {"Mono/MonoEmbedRuntime/x86_64/Fx", "Plugins/libFx.so"}, {},
            "Fx", "Mono/MonoEmbedRuntime/x86_64/Fx", false},
        {"a folder there is no file", {"Plugins/libFx.so"}, {"Mono/MonoEmbedRuntime/x86_64/Fx"}, "Fx", "Plugins/libFx.so",
            false},
        {"a folder named like the library is no file", {}, {"Plugins/libFx.so"}, "Fx", nullptr, false},
        {"nothing found", {"Plugins/libOther.so"}, {}, "Fx", nullptr, false},
        {"the empty name names no file", {"Plugins/lib.so", "Plugins/x86_64/lib.so"}, {}, "", nullptr, true},
        {"a name ending in a slash names a folder", {"Plugins/lib.so", "Plugins/audio/lib.so"}, {}, "audio/", nullptr, true},
        {"a parent component would leave the plug-in folder", {"libFx.so"}, {}, "../Fx", nullptr, true},
        {"a parent component deeper in the name", {"Plugins/libFx.so"}, {"Plugins/audio"}, "audio/../Fx", nullptr, true},
        {"a parent component reaching the embedded folder's parents", {"Mono/Fx"}, {}, "../../Fx", nullptr, true},
        {"a leading slash", {"Plugins/abs/libFx.so"}, {}, "/abs/Fx", nullptr, true},
        // The file layer reads a backslash as a separator, the dynamic loader does not.
        {"a backslashed parent reaching the embedded folder's parent", {"Mono/MonoEmbedRuntime/Fx"}, {"Mono/MonoEmbedRuntime/x86_64"}, "..\\Fx",
            nullptr, true},
        {"backslashed parents reaching past the data folder", {"../Outside"}, {"Mono/MonoEmbedRuntime/x86_64"},
            "..\\..\\..\\..\\Outside", nullptr, true},
        {"backslashed parents leaving the plug-in folder", {"Fx.so"}, {"Plugins/liba"}, "a\\..\\..\\Fx", nullptr, true},
        {"a backslash anywhere", {"Plugins/audio/libFx.so", "Plugins/libaudio/Fx.so"}, {}, "audio\\Fx", nullptr, true},
        // The file layer and the loader stop at a zero byte.
        {"a zero byte would cut the path short", {"Mono/MonoEmbedRuntime/x86_64/Fx"}, {}, std::string("Fx\0/Other", 9),
            nullptr, true},
        {"dots inside a component are an ordinary name", {"Plugins/libFx..v2.so"}, {}, "Fx..v2", "Plugins/libFx..v2.so",
            false},
    };
    for (const NativePluginPathRow& row : rows)
    {
        SCOPED_TRACE(row.label);
        std::error_code ignored;
        // Files left by an earlier row would change the search, so the data folder is emptied
        // first. A file written beside the folder stays until TearDown.
        for (const fs::directory_entry& entry : fs::directory_iterator(g_NativePluginTestDataFolder))
            fs::remove_all(entry.path(), ignored);
        for (const std::string& file : row.files)
            WriteDataFile(file);
        for (const std::string& folder : row.folders)
            fs::create_directories(DataPath(folder));

        // Begins after the files are laid down and ends with the row, so the count below covers
        // this row's reports alone.
        LogCapture capture;
        // The explicit size keeps a zero byte inside the name. Built from c_str() alone, the
        // nine-character "Fx\0/Other" would shrink to "Fx", which is an accepted name with a file
        // waiting for it.
        const core::string name(row.name.c_str(), row.name.size());
        // Calls the uncached resolution, because many rows reuse the name "Fx" and
        // FindNativePluginPath would answer them with an earlier row's path.
        const core::string path = ResolveNativePluginPath(NativePluginTestDataFolder(), name);

        EXPECT_EQ(std::string(path.c_str(), path.size()), row.expected != nullptr ? DataPath(row.expected) : row.name);
        EXPECT_EQ(IsNativePluginNameInsideFolder(name), !row.refused);
        // The text stops where the name's C form does.
        const std::string refusal = std::string("Native plug-in name ") + row.name.c_str() + " " + kNativePluginTestRefusal;
        EXPECT_EQ(capture.CountContaining(refusal), row.refused ? 1u : 0u);
    }
}

TEST_F(NativePluginTest, AResolvedPathIsRememberedButARefusedNameIsReportedEveryTime)
{
    const std::string name = UniqueName("Cached");
    WriteDataFile("Plugins/lib" + name + ".so");
    const core::string first = FindNativePluginPath(core::string(name.c_str()));
    // The resolved file goes away and one appears in the architecture folder, which is searched
    // earlier. A fresh search would now return the x86_64 path, so getting the old one proves that
    // the cache answered.
    fs::remove(DataPath("Plugins/lib" + name + ".so"));
    WriteDataFile("Plugins/x86_64/lib" + name + ".so");

    EXPECT_EQ(std::string(FindNativePluginPath(core::string(name.c_str())).c_str()), DataPath("Plugins/lib" + name + ".so"));
    EXPECT_EQ(FindNativePluginPath(core::string(name.c_str())), first);

    LogCapture capture;
    const core::string refused("../" + core::string(name.c_str()));
    EXPECT_EQ(FindNativePluginPath(refused), refused);
    EXPECT_EQ(LoadNativePluginByName(refused), refused);
    // One report from the direct request and one from the load, which resolves the name again and
    // then stops because the path equals the name.
    EXPECT_EQ(capture.CountContaining(kNativePluginTestRefusal), 2u);
}

TEST_F(NativePluginTest, ALibraryThatCannotBeOpenedIsReportedAndTriedAgainOnTheNextRequest)
{
    struct Row
    {
        const char* label;
        // Writes the file under the path the name resolves to, or takes it away after resolving.
        bool notALibrary;
    };
    const Row rows[] = {{"a file that is no library", true}, {"a library removed after its name was resolved", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        const std::string name = UniqueName("Broken");
        std::string path;
        if (row.notALibrary)
        {
            WriteDataFile("Plugins/lib" + name + ".so", "not a shared library");
            path = DataPath("Plugins/lib" + name + ".so");
        }
        else
        {
            path = InstallCountingPlugin(name);
            // Resolving while the file exists puts its path into the cache. Without this the later
            // request would find no file and return the name before trying to open anything, and
            // no report would appear.
            ASSERT_EQ(std::string(FindNativePluginPath(core::string(name.c_str())).c_str()), path);
            fs::remove(path);
        }
        const size_t countBefore = GetNativePluginCount();

        LogCapture capture;
        // Starts as some non-null address, so the null check below shows that LoadNativePlugin
        // cleared it and did not just leave it alone.
        void* library = &capture;
        const core::string result = LoadNativePlugin(core::string(name.c_str()), &library);
        const core::string again = LoadNativePluginByName(core::string(name.c_str()));

        EXPECT_EQ(std::string(result.c_str()), name);
        EXPECT_EQ(std::string(again.c_str()), name);
        EXPECT_EQ(library, nullptr);
        EXPECT_EQ(GetNativePluginCount(), countBefore);
        const std::vector<std::string> messages = capture.Messages();
        // Two requests give two messages: a failed open is not remembered, so the second request
        // tries the loader again.
        ASSERT_EQ(messages.size(), 2u);
        for (const std::string& message : messages)
        {
            const std::string prefix = "Couldn't open " + path + ", error: ";
            // Searching backwards from position 0 can match only at the very start, so this is a
            // starts-with test. The reason's wording belongs to the platform, so only its presence
            // is checked afterwards.
            EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
            // The loader's own reason follows.
            EXPECT_GT(message.size(), prefix.size()) << message;
        }
    }
}

TEST_F(NativePluginTest, ANameWithoutALibraryComesBackUnchangedWithoutAReport)
{
    const std::string name = UniqueName("Absent");
    const size_t countBefore = GetNativePluginCount();
    LogCapture capture;
    void* library = &capture;

    // The name is well formed, so nothing is refused. The search ends with the name itself, and
    // LoadNativePlugin returns before the open that could have logged an error.
    EXPECT_EQ(std::string(LoadNativePlugin(core::string(name.c_str()), &library).c_str()), name);

    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(GetNativePluginCount(), countBefore);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(NativePluginTest, WithADeviceALoadedPluginIsInitialisedOnItAndAnOpenGLDeviceForgetsItsState)
{
    struct Row
    {
        const char* label;
        int32_t renderer;
        bool onExecutionThread;
        std::vector<std::string> journal;
    };
    // The invalidation follows the load call and precedes the device announcement, hence "load 1,
    // device 0". Off the execution thread the two calls have separate ownership scopes, and the
    // invalidation falls inside the first, before its release.
    const Row rows[] = {
        {"OpenGL core", 17, true, {"invalidate (load 1, device 0, render 0)"}},
        {"OpenGL ES 2", 8, true, {"invalidate (load 1, device 0, render 0)"}},
        {"OpenGL ES 3", 11, true, {"invalidate (load 1, device 0, render 0)"}},
        {"Vulkan keeps its state", 21, true, {}},
        {"another thread takes the device's ownership around each call", 17, false,
            {"acquire (load 0, device 0, render 0)", "invalidate (load 1, device 0, render 0)",
                "release (load 1, device 0, render 0)", "acquire (load 1, device 0, render 0)",
                "release (load 1, device 1, render 0)"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        const std::string name = UniqueName("Device");
        InstallCountingPlugin(name);
        // The counters of the copy about to load, so the device can tell what had happened by each call.
        void* preview = dlopen(DataPath("Plugins/lib" + name + ".so").c_str(), RTLD_NOW);
        // Opening the library here runs none of its plug-in entry points, so its load count is
        // still 0. The loader later opens the same file and gets the same instance, which the
        // comparison of the counters' addresses confirms.
        ASSERT_NE(preview, nullptr);
        NativePluginTestDevice device;
        device.m_RendererType = row.renderer;
        device.m_OnExecutionThread = row.onExecutionThread;
        device.m_Watched = CountersOf(preview);
        // Has to come before the load, because registration asks for the device services while it
        // initialises the plug-in.
        SetPluginDeviceServices(&device);

        CountingPluginCounters* counters = LoadCounting(name);
        // The device is local to this pass of the loop, so it is taken out before the assertions,
        // which may leave the test early.
        SetPluginDeviceServices(nullptr);

        ASSERT_EQ(counters, device.m_Watched);
        EXPECT_EQ(device.m_Journal, row.journal);
        EXPECT_EQ(counters->m_LoadCount, 1);
        ASSERT_EQ(counters->m_DeviceCallCount, 1);
        EXPECT_EQ(counters->m_DeviceCalls[0].m_Device, &device.m_NativeDevice);
        EXPECT_EQ(counters->m_DeviceCalls[0].m_DeviceType, row.renderer);
        EXPECT_EQ(counters->m_DeviceCalls[0].m_EventType, 0);
        // Gives back only the reference taken by the preview; the one the plug-in loader took
        // remains.
        dlclose(preview);
    }
}

TEST_F(NativePluginTest, EachPreloadedNameIsFollowedByTheDevicelessAnnouncementToEveryPluginSoFar)
{
    const std::string first = UniqueName("Preloaded");
    const std::string second = UniqueName("Preloaded");
    InstallCountingPlugin(first);
    // The second plug-in creates the architecture folder, yet the first is still found: when the
    // file is not in that folder, the search goes on to "Plugins".
    InstallCountingPlugin(second, "Plugins/x86_64");
    // Starts from a kind other than 4, so finding 4 at the end shows that the announcement set it.
    SetPluginRendererKind(17);
    GetCallbackRegistry().gfxDeviceEvent.Register(&NativePluginTestDeviceEventListener);
    const core::string names[] = {core::string(first.c_str()), core::string(second.c_str())};

    LoadPreloadedPlugins(names, 2);
    // Removed before the assertions, so that a failing one cannot leave the listener registered
    // for later tests.
    GetCallbackRegistry().gfxDeviceEvent.Unregister(&NativePluginTestDeviceEventListener);

    // Both are loaded already, so these calls fetch the counters without adding to them: no device
    // is installed and the handles are known.
    CountingPluginCounters* firstCounters = LoadCounting(first);
    CountingPluginCounters* secondCounters = LoadCounting(second);
    ASSERT_NE(firstCounters, nullptr);
    ASSERT_NE(secondCounters, nullptr);
    EXPECT_EQ(firstCounters->m_LoadCount, 1);
    EXPECT_EQ(secondCounters->m_LoadCount, 1);
    // The first plug-in hears the announcement after its own name and again after the second name,
    // which makes 2. The second was not loaded for the earlier one and hears 1. Loading itself
    // adds none without a device.
    ASSERT_EQ(firstCounters->m_DeviceCallCount, 2);
    ASSERT_EQ(secondCounters->m_DeviceCallCount, 1);
    for (const CountingPluginDeviceCall& call :
        {firstCounters->m_DeviceCalls[0], firstCounters->m_DeviceCalls[1], secondCounters->m_DeviceCalls[0]})
    {
        EXPECT_EQ(call.m_Device, nullptr);
        EXPECT_EQ(call.m_DeviceType, 4);
        EXPECT_EQ(call.m_EventType, 0);
    }
    // The callback registry hears one event for each name, however many plug-ins are loaded.
    EXPECT_EQ(g_NativePluginTestDeviceEvents, (std::vector<int> {0, 0}));
    EXPECT_EQ(GetPluginRendererKind(), 4);
}

TEST_F(NativePluginTest, APreloadedNameThatIsNotFoundStillAnnouncesTheDevicelessStart)
{
    CountingPluginCounters* counters = InstallAndLoadCounting("Preloaded");
    ASSERT_NE(counters, nullptr);
    const core::string names[] = {core::string(UniqueName("Missing").c_str())};

    LoadPreloadedPlugins(names, 1);
    // A null array returns at once whatever the count, so the single device call expected below
    // comes from the name that was not found.
    LoadPreloadedPlugins(nullptr, 3);

    ASSERT_EQ(counters->m_DeviceCallCount, 1);
    EXPECT_EQ(counters->m_DeviceCalls[0].m_DeviceType, 4);
}

TEST_F(NativePluginTest, DeviceEventsReachEveryPluginAndOnlyTheInitialiseEventChangesTheRendererKind)
{
    CountingPluginCounters* counters = InstallAndLoadCounting("Events");
    ASSERT_NE(counters, nullptr);
    int device = 0;
    GetCallbackRegistry().gfxDeviceEvent.Register(&NativePluginTestDeviceEventListener);

    SendGfxDeviceEventToPlugins(&device, 21, 0);
    // Read between the two events, because the value at the end alone could not show which of them
    // set it.
    const int32_t kindAfterInitialise = GetPluginRendererKind();
    // Event 1 carries another renderer type on purpose: the plug-in receives 17, while the kind
    // must remain 21.
    SendGfxDeviceEventToPlugins(&device, 17, 1);
    GetCallbackRegistry().gfxDeviceEvent.Unregister(&NativePluginTestDeviceEventListener);

    EXPECT_EQ(kindAfterInitialise, 21);
    EXPECT_EQ(GetPluginRendererKind(), 21);
    EXPECT_EQ(g_NativePluginTestDeviceEvents, (std::vector<int> {0, 1}));
    ASSERT_EQ(counters->m_DeviceCallCount, 2);
    EXPECT_EQ(counters->m_DeviceCalls[0].m_Device, &device);
    EXPECT_EQ(counters->m_DeviceCalls[0].m_DeviceType, 21);
    EXPECT_EQ(counters->m_DeviceCalls[1].m_DeviceType, 17);
    EXPECT_EQ(counters->m_DeviceCalls[1].m_EventType, 1);
}

TEST_F(NativePluginTest, RenderEventsAreBracketedByTheDeviceAndDroppedWithoutOne)
{
    CountingPluginCounters* counters = InstallAndLoadCounting("Render");
    ASSERT_NE(counters, nullptr);

    // The neutral services report no device, so the event is dropped before it reaches the
    // plug-in.
    SendRenderEventToPlugins(5);
    EXPECT_EQ(counters->m_RenderEventCount, 0);

    NativePluginTestDevice device;
    device.m_Watched = counters;
    // Installed after the plug-in was loaded, so the load announced no device and the journal
    // entries below read "device 0".
    SetPluginDeviceServices(&device);
    SendRenderEventToPlugins(42);

    EXPECT_EQ(counters->m_RenderEventCount, 1);
    EXPECT_EQ(counters->m_LastRenderEventId, 42);
    // Every loaded copy takes its turn in load order, each in its own bracket; this one loaded last.
    ASSERT_GE(device.m_Journal.size(), 2u);
    // Plug-ins loaded by earlier tests add their own pairs, so the exact size depends on which
    // tests ran before. An even size fits one "begin" and one "end" for each plug-in.
    EXPECT_EQ(device.m_Journal.size() % 2, 0u);
    // The last pair belongs to this test's copy. Its render count goes from 0 to 1 between the
    // entries, so the event was delivered inside the bracket.
    EXPECT_EQ(device.m_Journal[device.m_Journal.size() - 2], "begin (load 1, device 0, render 0)");
    EXPECT_EQ(device.m_Journal.back(), "end (load 1, device 0, render 1)");
}

TEST_F(NativePluginTest, AudioEffectDefinitionsComeFromThePluginAtTheIndexAndZeroOutsideTheList)
{
    CountingPluginCounters* counters = InstallAndLoadCounting("Audio");
    ASSERT_NE(counters, nullptr);
    const size_t index = GetNativePluginCount() - 1;

    void* definitions = nullptr;
    EXPECT_EQ(GetNativePluginAudioEffectDefinitions(index, &definitions), QUELT_COUNTING_PLUGIN_AUDIO_DEFINITIONS);
    ASSERT_NE(definitions, nullptr);
    // The plug-in's array is {1, 2, 3}, so index 2 holds 3; reading it shows that the pointer came
    // through unchanged.
    EXPECT_EQ(static_cast<const int32_t*>(definitions)[2], 3);
    EXPECT_EQ(counters->m_AudioDefinitionQueries, 1);

    // One past the last index, and the largest size_t, which would slip through a check that added
    // 1 to the index first.
    for (size_t outside : {GetNativePluginCount(), size_t(-1)})
    {
        SCOPED_TRACE(outside);
        // Holds a known address, so the comparison below shows that a refused index writes nothing
        // to the output.
        void* untouched = &definitions;
        EXPECT_EQ(GetNativePluginAudioEffectDefinitions(outside, &untouched), 0);
        EXPECT_EQ(untouched, &definitions);
    }
    EXPECT_EQ(GetNativePlugin(GetNativePluginCount()), nullptr);
}

namespace
{
// Threads resolving names at once, through the cache and its lock.
class NativePluginPathConcurrency : public NativePluginTest
{
};
} // namespace

TEST_F(NativePluginPathConcurrency, EveryThreadGetsTheSameResolutionOfEachName)
{
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i)
    {
        names.push_back(UniqueName("Shared"));
        // The even names get a file and the odd ones do not, so the threads share both kinds of
        // remembered answer: a resolved path and a name returned unchanged.
        if (i % 2 == 0)
            WriteDataFile("Plugins/lib" + names.back() + ".so");
    }
    // Sized before the first thread starts, because each thread keeps a reference to its own
    // element and growing the vector would move them. With separate elements the threads need no
    // lock for their results.
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (std::vector<std::string>& result : results)
    {
        threads.emplace_back([&names, &result] {
            // The first round makes the threads compete to fill the cache, and the later ones read
            // it: 20 rounds of 8 names give 160 results per thread.
            for (int round = 0; round < 20; ++round)
            {
                for (const std::string& name : names)
                    result.push_back(FindNativePluginPath(core::string(name.c_str())).c_str());
            }
        });
    }
    // The results are read only after all threads have been joined, which makes their writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();

    for (const std::vector<std::string>& result : results)
    {
        ASSERT_EQ(result.size(), names.size() * 20);
        for (size_t i = 0; i < result.size(); ++i)
        {
            // Each round goes through the names in order, so the position gives the name: result
            // 19 belongs to name 19 % 8 = 3, an odd one without a file, and must equal the name
            // itself.
            const size_t which = i % names.size();
            const std::string expected = which % 2 == 0 ? DataPath("Plugins/lib" + names[which] + ".so") : names[which];
            EXPECT_EQ(result[i], expected);
        }
    }
}
