#pragma once
// Test helper for a forked engine child (RunInEngineChild): the engine started on a written data
// folder by the player's own start-up steps, headless: the engine core, the managed runtime the
// folder carries (a level's script components need it to load), the engine without a graphics
// device and an initial scene. One-way: run it only in a child.
//
//     const std::string failure = StartHeadlessEngine(dataFolder);
//     if (!failure.empty())
//         return failure;
#include <string>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/LoadManagedRuntime.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Startup/EngineCore.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"

/// "" once the engine runs with an active scene, else what failed (a line).
inline std::string StartHeadlessEngine(const std::string& dataFolder)
{
    InitializeEngineCore();
    dynamic_array<core::string> assemblyFolders(kMemString);
    assemblyFolders.push_back(core::string((dataFolder + "/Managed").c_str()));
    if (!LoadManagedRuntime(assemblyFolders, core::string((dataFolder + "/Mono/etc").c_str()),
            core::string((dataFolder + "/Mono/x86_64/libmono.so").c_str()), 0, nullptr))
        return "the managed runtime did not load\n";
    GetGfxDeviceOptions().forcedRenderer = kGfxRendererNull;
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), dataFolder.c_str()))
        return "the engine did not start\n";
    if (!PlayerInitEngineGraphics(true))
        return "the engine's graphics did not start\n";
    NativeSceneManager* scenes = GetNativeSceneManager();
    if (scenes == nullptr)
        return "no scene manager\n";
    scenes->EnsureInitialScene();
    return "";
}
