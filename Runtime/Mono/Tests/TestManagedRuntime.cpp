/*
 * Starts a managed runtime from a temporary folder and gives tests access to the script classes in
 * it. EnsureTestManagedRuntime comes first: its first call writes the folder, binds and
 * initializes the runtime and loads the assemblies, and every successful call registers the loaded
 * images again. The list of images filled during the start is the state the functions share. Class
 * lookups and script calls go by assembly name through those registered images, and the scripts
 * call back into the small native functions registered here.
 */
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/ScratchFolderRemoval.h"
#include "Tests/TestPaths.h"

namespace
{
// One name serves the folder's extra assembly, the load and the class lookup. The image is
// registered under it, so TestScriptClass finds nothing if the two differ.
constexpr const char* kTestScriptsAssembly = "QueltMonoTestScripts.dll";

struct TestAssemblyImage
{
    // Not owned: it points to a string literal or the constant above, which last as long as the
    // program.
    const char* fileName;
    ScriptingImagePtr image;
};

std::vector<TestAssemblyImage>& LoadedTestAssemblies()
{
    static std::vector<TestAssemblyImage> loaded;
    return loaded;
}

// Internal calls release what they hold before raising: the message is copied into an engine
// string, used, and gone before the exception is raised.
void TestRaiseArgument(ScriptingStringPtr message)
{
    // Declared outside the block so that it outlives the string, whose life must end before the
    // raise leaves this function.
    ScriptingExceptionPtr exception = nullptr;
    {
        const core::string text = ScriptingStringToUTF8(message);
        // The message goes in as an argument, so a percent sign in it is plain text and not a
        // format.
        exception = CreateArgumentException("%s", text.c_str());
    }
    RaiseScriptingExceptionObject(exception);
}

void TestRaiseNullIfNull(ScriptingObjectPtr value)
{
    RaiseNullReferenceIfNull(value);
}

// Registered under two names, Increment and IncrementDirect, so both ways of calling run the same
// body.
int32_t TestIncrement(int32_t value)
{
    return value + 1;
}

// Stops at the first step that fails and undoes nothing. The caller keeps the result, so the steps
// run once per process.
bool StartTestManagedRuntime()
{
    // A writable array, because mkdtemp replaces the six X's in place with the name it made.
    char pattern[] = "/tmp/QueltManagedRuntimeXXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    // The runtime stays loaded until the program exits; its folder goes then. Test runners end with
    // a quick exit (their heaps are gone), benchmark programs with a normal one.
    static char s_TestRuntimeFolder[sizeof(pattern)];
    // The exit handler runs long after this function has returned and its local array is gone,
    // hence the static copy. The size includes the closing zero.
    std::memcpy(s_TestRuntimeFolder, pattern, sizeof(pattern));
    static constexpr void (*removeFolder)() = [] { RemoveFolderTreeNow(s_TestRuntimeFolder); };
    // Set up before the folder is filled, so that a start that fails later still has its folder
    // removed. The two registrations are separate lists: exit runs only the first, quick_exit only
    // the second.
    std::atexit(removeFolder);
    std::at_quick_exit(removeFolder);
    const std::string dataFolder = std::string(pattern) + "/Game_Data";
    ManagedRuntimeFolderOptions options;
    options.extraAssembly = kTestScriptsAssembly;
    std::string error;
    if (!WriteManagedRuntimeFolder(dataFolder, TestProgramPath("ManagedRuntime"), options, &error))
    {
        std::fprintf(stderr, "The test runtime's folder cannot be written: %s\n", error.c_str());
        return false;
    }
    // Handed over as a callback, not called here, because registering needs the runtime's
    // functions, which are bound only further down.
    AddInternalCallRegistrar(&RegisterTestInternalCalls);
    dynamic_array<core::string> assemblyFolders(kMemString);
    assemblyFolders.push_back(core::string((dataFolder + "/Managed").c_str()));
    // Bound and started as LoadManagedRuntime does; the folder carries the assemblies' symbols, so
    // script frames carry their file and line, as in the player.
    if (!BindManagedRuntime((dataFolder + "/Mono/x86_64/libmono.so").c_str()))
        return false;
    if (!InitializeManagedRuntime(assemblyFolders, core::string((dataFolder + "/Mono/etc").c_str()), 0, nullptr, false))
        return false;
    // The list's order is the order TestAssemblyImages gives. An assembly that is not listed has
    // no image that EnsureTestManagedRuntime could register again.
    for (const char* assembly : {"QueltEngine.CoreModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.TilemapModule.dll",
             "QueltEngine.PhysicsModule.dll", "QueltEngine.Physics2DModule.dll",
             "QueltEngine.AIModule.dll", "QueltEngine.TerrainModule.dll", "QueltEngine.ClothModule.dll",
             "QueltEngine.TerrainPhysicsModule.dll", "QueltEngine.DirectorModule.dll",
             "QueltEngine.AnimationModule.dll", "QueltEngine.TextRenderingModule.dll", "QueltEngine.UIModule.dll",
             "QueltEngine.IMGUIModule.dll", "QueltEngine.ParticlesLegacyModule.dll", "QueltEngine.ParticleSystemModule.dll",
             "QueltEngine.AudioModule.dll", "QueltEngine.JSONSerializeModule.dll", "QueltEngine.QueltWebRequestModule.dll",
             "QueltEngine.QueltWebRequestTextureModule.dll", "QueltEngine.QueltWebRequestAudioModule.dll",
             "QueltEngine.QueltWebRequestWWWModule.dll", "QueltEngine.VideoModule.dll", "QueltEngine.QueltConnectModule.dll", "QueltEngine.Networking.dll", kTestScriptsAssembly})
    {
        ScriptingImagePtr image = LoadManagedAssembly((dataFolder + "/Managed/" + assembly).c_str());
        if (image == nullptr)
        {
            std::fprintf(stderr, "The test runtime cannot load %s\n", assembly);
            return false;
        }
        LoadedTestAssemblies().push_back(TestAssemblyImage{assembly, image});
    }
    return true;
}
} // namespace

void RegisterTestInternalCalls()
{
    // The key must match the managed declaration's namespace, class and method. The cast drops the
    // signature, so nothing checks that the parameters agree on both sides.
    RegisterInternalCall("QueltTests.NativeCalls::RaiseArgument", reinterpret_cast<const void*>(&TestRaiseArgument));
    RegisterInternalCall("QueltTests.NativeCalls::RaiseNullIfNull", reinterpret_cast<const void*>(&TestRaiseNullIfNull));
    RegisterInternalCall("QueltTests.NativeCalls::Increment", reinterpret_cast<const void*>(&TestIncrement));
    // The runtime's own registration of the same function, in the same thread state as the
    // engine's: the benchmarks' peer.
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(
        "QueltTests.NativeCalls::IncrementDirect", reinterpret_cast<const void*>(&TestIncrement));
}

bool EnsureTestManagedRuntime()
{
    // A static local is initialized once, so a failed start is remembered too: later calls answer
    // false without a second try.
    static const bool started = StartTestManagedRuntime();
    // A manager's reload forgets the images it clears; each test finds the runtime's own again.
    if (started)
        for (const TestAssemblyImage& loaded : LoadedTestAssemblies())
            RegisterManagedAssemblyImage(loaded.fileName, loaded.image);
    return started;
}

std::vector<ScriptingImagePtr> TestAssemblyImages()
{
    std::vector<ScriptingImagePtr> images;
    for (const TestAssemblyImage& loaded : LoadedTestAssemblies())
        images.push_back(loaded.image);
    return images;
}

ScriptingClassPtr TestScriptClass(const char* name)
{
    return FindScriptingClass(kTestScriptsAssembly, "QueltTests", name);
}

ScriptingObjectPtr CallTestScript(const char* className, const char* methodName, void** arguments, ScriptingObjectPtr* exception)
{
    ScriptingMethodPtr method = FindScriptingMethod(TestScriptClass(className), methodName, -1);
    // A fatal assertion needs a function returning void, so the failure is recorded here and the
    // null return follows by hand.
    EXPECT_NE(method, nullptr) << className << "." << methodName;
    if (method == nullptr)
        return nullptr;
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(method, nullptr, arguments, &thrown);
    // Once the method has run, the caller's pointer is written either way, null when nothing was
    // thrown. It stays untouched when the method was not found.
    if (exception != nullptr)
        *exception = thrown;
    else
        EXPECT_EQ(thrown, nullptr) << className << "." << methodName << " threw";
    return result;
}
