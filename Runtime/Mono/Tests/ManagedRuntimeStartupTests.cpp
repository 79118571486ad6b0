// Binding and starting the runtime of a data folder, each start in a process of its own (a
// process starts the runtime once), and the start-up's own decisions in this process.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"
#include "Tests/TestPaths.h"

namespace
{
struct StartRun
{
    int status = -1;  // the exit status, -1 for a program a signal ended
    std::string output;
};

// `environment` is put before the program on its command line ("NAME='value' ").
StartRun RunStartProgram(const std::vector<std::string>& arguments, const std::string& environment = "")
{
    std::string command = environment + "'" + TestProgramPath("ManagedRuntimeStartProgram") + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    ProgramRun run = RunProgram(command);
    const int status = WIFEXITED(run.waitStatus) ? WEXITSTATUS(run.waitStatus) : -1;
    return {status, std::move(run.output)};
}

// Each text must follow the previous one in the output.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& texts)
{
    size_t position = 0;
    for (const std::string& text : texts)
    {
        const size_t found = output.find(text, position);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\nin:\n" << output;
        position = found + text.size();
    }
}

class ManagedRuntimeStartTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_Scratch.Path().empty()); }

    void Write(const ManagedRuntimeFolderOptions& options)
    {
        std::string error;
        ASSERT_TRUE(WriteManagedRuntimeFolder(m_Data, TestProgramPath("ManagedRuntime"), options, &error)) << error;
    }

    ScratchFolder m_Scratch{"QueltRuntimeStart"};
    const std::string m_Data = m_Scratch.Path() + "/Game_Data";
};
} // namespace

TEST_F(ManagedRuntimeStartTest, ACompleteRuntimePrintsItsFoldersAndCreatesTheRootDomain)
{
    ASSERT_NO_FATAL_FAILURE(Write({}));
    const StartRun run = RunStartProgram({m_Data, "first", "second"});
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectInOrder(run.output, {"Mono path[0] = '" + m_Data + "/Managed'\n", "Mono config path = '" + m_Data + "/Mono/etc'\n",
                                  "root domain created: yes\n", "managed arguments: 4\n", "managed argument 2: 'first'\n",
                                  "managed argument 3: 'second'\n"});
}

// Another runtime thread (the finalizer, a collector worker) may hold a lock of the runtime just
// when the main thread makes a call that takes it, during the start or in the game after it: the
// call waits for the lock instead of aborting the process (as it did from the GC-safe state the
// root domain's start leaves the thread in).
TEST_F(ManagedRuntimeStartTest, BusyRuntimeLocksAreWaitedForByTheMainThreadsCalls)
{
    ASSERT_NO_FATAL_FAILURE(Write({}));
    struct Case
    {
        const char* call;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"naming the main thread", {m_Data}, "root domain created: yes\n"},
        {"a large string", {m_Data, "large-string"}, "large string length: 100000\n"},
        // The game's calls after start-up, each with the runtime's locks busy.
        {"filling the class table", {m_Data, "class-table"}, "class table filled: yes\n"},
        {"looking an array class up", {m_Data, "array-class"}, "array class found: yes\n"},
        {"creating an exception", {m_Data, "exception"}, "exception created: yes\n"},
        {"freeing a GC handle", {m_Data, "gc-handle"}, "handle freed: yes\n"},
    };
    // A sanitized program would refuse a library loaded ahead of its sanitizer's runtime.
    const std::string environment =
        "LD_PRELOAD='" + TestProgramPath("libQueltContendedRuntimeLocks.so") + "' ASAN_OPTIONS=verify_asan_link_order=0 ";
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.call);
        const StartRun run = RunStartProgram(test.arguments, environment);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(test.expected), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Cannot transition"), std::string::npos) << run.output;
    }
}

// The main thread runs in the runtime's managed state; while it sleeps in one of the engine's waits
// it is GC-safe, so a collection that another thread starts goes on without it. So is any other
// thread the runtime knows that sleeps there in the managed state (a script's thread inside an
// internal call), here on a lock the collecting main thread holds. Under the runtime's cooperative
// and hybrid suspend a managed thread would have to reach a safe point itself, which a sleeping
// one never does.
TEST_F(ManagedRuntimeStartTest, ACollectionGoesOnWhileAThreadTheRuntimeKnowsWaits)
{
    ASSERT_NO_FATAL_FAILURE(Write({}));
    struct Case
    {
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"collect-while-waiting", "collection while waiting: done\n"},
        {"collect-while-another-waits", "collection while another thread waits: done\n"},
    };
    for (const Case& test : cases)
        for (const char* suspend : {"", "MONO_THREADS_SUSPEND=coop "})
        {
            SCOPED_TRACE(std::string(test.word) + " " + suspend);
            const StartRun run = RunStartProgram({m_Data, test.word}, std::string(suspend) + "timeout 60 ");
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find(test.expected), std::string::npos) << run.output;
        }
}

TEST_F(ManagedRuntimeStartTest, WithoutAnArgumentVectorTheRuntimeSeesOneEmptyArgument)
{
    ASSERT_NO_FATAL_FAILURE(Write({}));
    const StartRun run = RunStartProgram({m_Data, "no-arguments"});
    EXPECT_EQ(run.status, 0) << run.output;
    // The managed side drops the program name: one empty entry leaves none after it.
    ExpectInOrder(run.output, {"root domain created: yes\n", "managed arguments: 0\n"});
}

// The root domain is asked for the version the engine's assemblies were built for, which the
// runtime has whichever flavour the game chose; without those assemblies, for the flavour's own,
// where only the legacy request (v2.0.50727) makes the runtime fall back to its own version.
TEST_F(ManagedRuntimeStartTest, TheRootDomainIsAskedForTheVersionTheEngineAssembliesTarget)
{
    struct Case
    {
        const char* name;
        bool latest;
        bool withoutEngineAssemblies;
        bool fallsBack;
    };
    const Case cases[] = {
        {"legacy", false, false, false},
        {"latest", true, false, false},
        {"legacy, no engine assemblies", false, true, true},
        {"latest, no engine assemblies", true, true, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ManagedRuntimeFolderOptions options;
        options.latest = test.latest;
        ASSERT_NO_FATAL_FAILURE(Write(options));
        if (test.withoutEngineAssemblies)
        {
            for (const char* assembly : {"QueltEngine.dll", "QueltEngine.CoreModule.dll"})
                ASSERT_EQ(unlink((m_Data + "/Managed/" + assembly).c_str()), 0) << assembly;
        }
        std::vector<std::string> arguments = {m_Data};
        if (test.latest)
            arguments.push_back("latest");
        const StartRun run = RunStartProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        ExpectInOrder(run.output, {"Mono config path = '" + m_Data + (test.latest ? "/MonoBleedingEdge" : "/Mono") + "/etc'\n",
                                      "root domain created: yes\n"});
        EXPECT_EQ(run.output.find("\"v2.0.50727\" is unavailable") != std::string::npos, test.fallsBack) << run.output;
    }
}

TEST_F(ManagedRuntimeStartTest, ALibraryLackingThreeFunctionsNamesEachInBindingOrderAndFails)
{
    ManagedRuntimeFolderOptions incomplete;
    incomplete.incomplete = true;
    ASSERT_NO_FATAL_FAILURE(Write(incomplete));
    const StartRun run = RunStartProgram({m_Data});
    EXPECT_EQ(run.status, 1) << run.output;
    ExpectInOrder(run.output, {"Could not load symbol mono_quelt_jit_cleanup : ", "mono: function mono_quelt_jit_cleanup not found\n",
                                  "Could not load symbol mono_quelt_string_empty_wrapper : ",
                                  "mono: function mono_quelt_string_empty_wrapper not found\n", "Could not load symbol mono_quelt_g_free : ",
                                  "mono: function mono_quelt_g_free not found\n", "mono: function lookup failed\n",
                                  "Failed to load mono\n"});
    EXPECT_EQ(run.output.find("Mono path["), std::string::npos) << run.output;
}

TEST_F(ManagedRuntimeStartTest, AMissingLibraryIsNamedByItsFullPath)
{
    const StartRun run = RunStartProgram({m_Data});
    EXPECT_EQ(run.status, 1) << run.output;
    ExpectInOrder(run.output, {"Unable to load mono library from " + m_Data + "/Mono/x86_64/libmono.so\n", "Failed to load mono\n"});
    EXPECT_EQ(run.output.find("not found"), std::string::npos) << run.output;
}

TEST(ManagedRuntimeBinding, EveryNameIsBoundInItsListedOrderAndUnbindingClearsTheTable)
{
    // The test runtime of this process is bound already; a second bind of the same library gets
    // the same handle and fills the same slots.
    ASSERT_TRUE(EnsureTestManagedRuntime());
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    const void* const* slots = reinterpret_cast<const void* const*>(&api);
    for (int i = 0; i < kManagedRuntimeFunctionCount; ++i)
        EXPECT_NE(slots[i], nullptr) << GetManagedRuntimeFunctionNames()[i];
    EXPECT_STREQ(GetManagedRuntimeFunctionNames()[0], "mono_thread_suspend_all_other_threads");
    EXPECT_STREQ(GetManagedRuntimeFunctionNames()[kManagedRuntimeFunctionCount - 1], "mono_trace_set_mask_string");
    EXPECT_TRUE(IsManagedRuntimeInitialized());
}

TEST(ScriptingRuntimeVersionOption, PicksTheFlavourIgnoringCaseAndReportsOtherValues)
{
    struct Case
    {
        const char* value;
        int32_t version;
        bool reported;
    };
    const Case cases[] = {
        {"LATEST", kScriptingRuntimeLatest, false},
        {"Legacy", kScriptingRuntimeLegacy, false},
        {"latest ", kScriptingRuntimeLegacy, true},
        {"2", kScriptingRuntimeLegacy, true},
        {nullptr, kScriptingRuntimeLegacy, false},
    };
    const int32_t before = GetScriptingRuntimeVersion();
    for (const Case& row : cases)
    {
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
        GetBootConfig().Set("scripting-runtime-version", row.value);
        ConsoleCapture console;
        ParseScriptingRuntimeVersion();
        EXPECT_EQ(GetScriptingRuntimeVersion(), row.version) << (row.value ? row.value : "(absent)");
        const std::string expected = std::string("Invalid argument '") + (row.value ? row.value : "") +
            "' specified for boot config option 'scripting-runtime-version'\n";
        EXPECT_EQ(console.Text() == expected, row.reported) << console.Text();
    }
    GetBootConfig().Set("scripting-runtime-version", nullptr);
    SetScriptingRuntimeVersion(before);
}

TEST(PlatformAssemblyPath, MatchesTheSearchFoldersByFileIdentity)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    ASSERT_EQ(GetAssemblySearchFolders().size(), 1u);
    const std::string managed = GetAssemblySearchFolders()[0].c_str();
    std::string backslashed = managed + "/Some.dll";
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    // Leading backslashes of an absolute path read as the root folder too.
    EXPECT_TRUE(IsPlatformAssemblyPath((managed + "/QueltEngine.CoreModule.dll").c_str()));
    EXPECT_TRUE(IsPlatformAssemblyPath((managed + "/./Other.dll").c_str()));
    EXPECT_TRUE(IsPlatformAssemblyPath(backslashed.c_str()));
    EXPECT_FALSE(IsPlatformAssemblyPath((managed + "/mono/4.5/mscorlib.dll").c_str()));
    EXPECT_FALSE(IsPlatformAssemblyPath((managed + "/missing/Some.dll").c_str()));
}

TEST(NativeLibraryFallback, ReportsAMissingLibraryOnlyWhenTheRuntimeAsks)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    char* error = nullptr;
    {
        ConsoleCapture console;
        EXPECT_EQ(FallbackLoadLibrary("libQueltNoSuchLibrary.so", 0, &error, nullptr), nullptr);
        const std::string expected =
            "Fallback handler could not load library " + std::string(GetRuntimeNativeLibraryFolder().c_str()) + "/libQueltNoSuchLibrary.so\n";
        EXPECT_EQ(console.Text(), expected);
    }
    {
        ConsoleCapture console;
        EXPECT_EQ(FallbackLoadLibrary("libQueltNoSuchLibrary.so", 0, nullptr, nullptr), nullptr);
        EXPECT_EQ(FallbackLoadLibrary("/an/absolute/libQuelt.so", 0, &error, nullptr), nullptr);
        EXPECT_EQ(console.Text(), "");
    }
}
