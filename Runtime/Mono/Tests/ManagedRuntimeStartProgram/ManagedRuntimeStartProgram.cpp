// Test program: binds and starts the managed runtime of a data folder as the player does, in a
// process of its own, and prints what the runtime then sees. Ends with status 1 after "Failed to
// load mono" when the runtime cannot be bound or started.
//
//     ManagedRuntimeStartProgram DATA_FOLDER [latest] [no-arguments] [large-string] [class-table]
//                                [array-class] [exception] [gc-handle] [collect-while-waiting]
//                                [collect-while-another-waits]
//
// With large-string it also makes, on the main thread, a string too large for the thread's own
// allocation buffer, and prints its length. The other words name calls a game makes on the main
// thread after start-up: filling the common class table, looking an array class up, creating an
// exception, freeing a GC handle; each prints a line once made. With collect-while-waiting the main
// thread waits on a semaphore that another thread, attached to the runtime, posts after a full
// collection, and prints whether the post came within 20 s. With collect-while-another-waits another
// thread, attached and in the runtime's managed state, sleeps on an engine mutex the main thread
// holds while the main thread makes a full collection, and a line is printed once it is made.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/LoadManagedRuntime.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"

namespace
{
constexpr int kLargeStringLength = 100000;

// The command-line arguments the managed side received, one line each.
void PrintManagedArguments()
{
    ScriptingClassPtr environment = GetScriptingClassFromName(GetCorlibImage(), "System", "Environment");
    ScriptingMethodPtr method = FindScriptingMethod(environment, "GetCommandLineArgs", 0);
    ScriptingObjectPtr exception = nullptr;
    ScriptingArrayPtr arguments = reinterpret_cast<ScriptingArrayPtr>(InvokeScriptingMethod(method, nullptr, nullptr, &exception));
    const int count = GetScriptingArrayLength(arguments);
    std::printf("managed arguments: %d\n", count);
    for (int i = 0; i < count; ++i)
        std::printf("managed argument %d: '%s'\n", i,
            ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayElementObject(arguments, i))).c_str());
}

// One of the calls a game makes on the main thread after start-up, by its word; other words do
// nothing.
void MakeGameCall(const char* word)
{
    if (std::strcmp(word, "class-table") == 0)
    {
        FillCommonScriptingClassTable();
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        std::printf("class table filled: %s\n", common.int32 != nullptr && common.singleArray != nullptr ? "yes" : "no");
    }
    else if (std::strcmp(word, "array-class") == 0)
    {
        ScriptingClassPtr element = GetManagedRuntimeApi().mono_get_int32_class();
        std::printf("array class found: %s\n", GetScriptingArrayClass(element, 2) != nullptr ? "yes" : "no");
    }
    else if (std::strcmp(word, "exception") == 0)
        std::printf("exception created: %s\n", CreateInvalidOperationException("made on the main thread") != nullptr ? "yes" : "no");
    else if (std::strcmp(word, "gc-handle") == 0)
    {
        ScriptingGCHandleRecord record;
        AcquireScriptingGCHandle(record, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8("held")), kScriptingGCHandleStrong);
        const bool held = record.HasHandle();
        ReleaseScriptingGCHandle(record);
        std::printf("handle freed: %s\n", held && !record.HasHandle() ? "yes" : "no");
    }
    else if (std::strcmp(word, "collect-while-waiting") == 0)
    {
        // The collection stops every thread the runtime knows, the waiting main thread among them.
        Semaphore collected;
        std::thread collector([&collected] {
            const ManagedRuntimeApi& api = GetManagedRuntimeApi();
            MonoThread* thread = api.mono_thread_attach(api.mono_get_root_domain());
            api.mono_gc_collect(api.mono_gc_max_generation());
            collected.Signal();
            api.mono_thread_detach(thread);
        });
        const bool done = collected.TryWaitForSignal(20.0);
        std::printf("collection while waiting: %s\n", done ? "done" : "timed out");
        std::fflush(stdout);
        if (!done)
            std::_Exit(3);
        collector.join();
    }
    else if (std::strcmp(word, "collect-while-another-waits") == 0)
    {
        // The collection stops every thread the runtime knows, the sleeper among them; the thread
        // is in the managed state an attach leaves it in, as a script's thread inside an internal
        // call is.
        const ManagedRuntimeApi& api = GetManagedRuntimeApi();
        Mutex held;
        held.Lock();
        std::atomic<bool> waiting{false};
        std::thread sleeper([&] {
            MonoThread* thread = api.mono_thread_attach(api.mono_get_root_domain());
            waiting.store(true);
            held.Lock();
            held.Unlock();
            api.mono_thread_detach(thread);
        });
        while (!waiting.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        api.mono_gc_collect(api.mono_gc_max_generation());
        std::printf("collection while another thread waits: done\n");
        std::fflush(stdout);
        held.Unlock();
        sleeper.join();
    }
}
} // namespace

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: ManagedRuntimeStartProgram DATA_FOLDER [latest] [no-arguments] [large-string] [class-table] "
                             "[array-class] [exception] [gc-handle] [collect-while-waiting] [collect-while-another-waits]\n");
        return 2;
    }
    bool latest = false;
    bool noArguments = false;
    bool largeString = false;
    for (int i = 2; i < argc; ++i)
    {
        latest = latest || std::strcmp(argv[i], "latest") == 0;
        noArguments = noArguments || std::strcmp(argv[i], "no-arguments") == 0;
        largeString = largeString || std::strcmp(argv[i], "large-string") == 0;
    }
    SetScriptingRuntimeVersion(latest ? kScriptingRuntimeLatest : kScriptingRuntimeLegacy);
    const core::string dataFolder(argv[1]);
    const core::string runtimeFolder = dataFolder + (latest ? "/MonoBleedingEdge" : "/Mono");
    const core::string libraryPath = runtimeFolder + (latest ? "/x86_64/libmonobdwgc-2.0.so" : "/x86_64/libmono.so");
    dynamic_array<core::string> assemblyFolders(kMemString);
    assemblyFolders.push_back(dataFolder + "/Managed");
    if (!LoadManagedRuntime(assemblyFolders, runtimeFolder + "/etc", libraryPath, noArguments ? 0 : argc, noArguments ? nullptr : argv))
    {
        PrintConsole("Failed to load mono\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("root domain created: %s\n", GetManagedRuntimeApi().mono_get_root_domain() != nullptr ? "yes" : "no");
    PrintManagedArguments();
    if (largeString)
    {
        std::vector<uint16_t> text(kLargeStringLength, u'x');
        text.push_back(0);
        std::printf("large string length: %d\n", GetScriptingStringLength(ScriptingStringFromUTF16(text.data())));
    }
    for (int i = 2; i < argc; ++i)
        MakeGameCall(argv[i]);
    std::fflush(stdout);
    return 0;
}
