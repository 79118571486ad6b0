#pragma once
// The managed runtime for the fuzz targets that call into scripts: started once, from a data folder
// written the way the runtime tests write theirs (the runtime, the engine's assemblies and any
// extra assembly of the build's Managed folder), with the named assemblies loaded and registered.
// A target that includes this header gets the sanitizer settings the runtime needs; include it in
// one file of the target only.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"

// The stock runtime keeps some of its start-up allocations until the process ends; they are the
// runtime's, not the engine's (the test runs suppress them the same way). The engine values a
// managed object owns (made by its class's Init call, freed by its finalizer) are referenced only
// from the managed heap, which the leak checker does not scan: while their object lives, or waits
// for the collector, they look unreferenced.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n"
           "leak:AnimationCurve_Init\n"
           "leak:Gradient_Init\n"
           "leak:RectOffset_Init\n"
           "leak:GUIStyle_Init\n"
           "leak:GUIStyleState_Init\n";
}

// The runtime's collector scans thread stacks for references; frames moved to the sanitizer's fake
// stack would hide them from it.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

/// Starts the runtime (`target` names the fuzz target in the message of a failed start, which ends
/// the process) and loads `assemblies` in order, each registered under its file name; `extra` is
/// an assembly of the build's Managed folder to place beside the engine's, or null. The image of
/// the last assembly. `runtimeFolder` is the build's managed runtime folder.
inline ScriptingImagePtr StartFuzzManagedRuntime(const char* target, const char* runtimeFolder,
    std::initializer_list<const char*> assemblies, const char* extra = nullptr)
{
    const auto failed = [target](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", target, what.c_str());
        std::abort();
    };
    // Removed when the process ends.
    static ScratchFolder scratch("QueltFuzzRuntime");
    if (scratch.Path().empty())
        failed("no scratch folder");
    const std::string data = scratch.Path() + "/Game_Data";
    ManagedRuntimeFolderOptions options;
    if (extra != nullptr)
        options.extraAssembly = extra;
    std::string error;
    if (!WriteManagedRuntimeFolder(data, runtimeFolder, options, &error))
        failed("the data folder cannot be written: " + error);
    if (!BindManagedRuntime((data + "/Mono/x86_64/libmono.so").c_str()))
        failed("the runtime cannot be bound");
    dynamic_array<core::string> folders(kMemString);
    folders.push_back(core::string((data + "/Managed").c_str()));
    if (!InitializeManagedRuntime(folders, core::string((data + "/Mono/etc").c_str()), 0, nullptr, false))
        failed("the runtime does not start");
    ScriptingImagePtr last = nullptr;
    for (const char* assembly : assemblies)
    {
        ScriptingImagePtr image = LoadManagedAssembly((data + "/Managed/" + assembly).c_str());
        if (image == nullptr)
            failed(std::string("cannot load ") + assembly);
        RegisterManagedAssemblyImage(assembly, image);
        last = image;
    }
    return last;
}
