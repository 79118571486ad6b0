#include "Runtime/Text/Module/TextRenderingModule.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceLifecycleCallbacks.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/DynamicFontTexture.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Module/TextRenderingModuleService.h"
#include "Runtime/Text/Scripting/TextRenderingBindings.h"

namespace
{
// A program that links the module registers it: the core calls the slot's function once, with the
// other optional modules, in slot order.
struct TextRenderingModuleInstallation
{
    TextRenderingModuleInstallation() { SetModuleRegistrationHook(kModuleSlotTextRendering, &RegisterTextRenderingCallbacks); }
};
TextRenderingModuleInstallation s_TextRenderingModuleInstallation;

EngineCleanupServices s_EngineCleanupServices;
bool s_ListEntriesRegistered = false;

void FreeUnusedTextMeshGenerators()
{
    TextMeshGenerator::GarbageCollect();
}

void FlushTextMeshGenerators()
{
    TextMeshGenerator::Flush();
}

// A rebuilt font texture moves every glyph: cached generator meshes point at old texels, and every
// text mesh is generated anew.
void RebuildTextAfterFontTexture()
{
    TextMeshGenerator::Flush();
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindObjectsOfType(TextMesh::GetClassTypeRecord(), meshes);
    for (Object* mesh : meshes)
        static_cast<TextMesh*>(mesh)->ApplyToMesh();
}
} // namespace

void RegisterTextRenderingCallbacks()
{
    // Font and TextMesh register themselves against their catalogue records during static
    // initialisation (Font with the font engine's start-up and clean-up as its class callbacks).
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Each list refuses on its own when full, with the report.
    callbacks.registerScriptBindings.Register(&RegisterTextRenderingScriptBindings);
    callbacks.initialize.Register(&InitializeTextRenderingModule);
    callbacks.cleanup.Register(&CleanupTextRenderingModule);
}

void InitializeTextRenderingModule()
{
    CreateTextRenderingModuleInterface();
    SetPlayerLoopEntry(kPlayerLoopHookTextUpkeep, &FreeUnusedTextMeshGenerators);
    if (!s_ListEntriesRegistered)
    {
        s_ListEntriesRegistered = true;
        GetCallbackRegistry().beforeSceneActivation.Register(&FlushTextMeshGenerators);
        GetGfxDeviceCreatedCallbacks().Register(&ResetAllDynamicFontTextures);
        GetGfxDeviceShutdownCallbacks().Register(&FlushTextMeshGenerators);
    }
    SetFontTextureRebuiltFunction(&RebuildTextAfterFontTexture);
    // The object clean-up at quit frees the cached records before the remaining objects go.
    if (&GetEngineCleanupServices() != &s_EngineCleanupServices)
    {
        s_EngineCleanupServices = GetEngineCleanupServices();
        s_EngineCleanupServices.freeCachedTextGenerators = &FlushTextMeshGenerators;
        SetEngineCleanupServices(&s_EngineCleanupServices);
    }
}

void CleanupTextRenderingModule()
{
    DestroyTextRenderingModuleInterface();
    TextMeshGenerator::Flush();
}
