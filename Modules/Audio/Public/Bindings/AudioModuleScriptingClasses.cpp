#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
AudioModuleScriptingClasses* s_AudioModuleScriptingClasses = nullptr;

// The static method of the table's entry, with the one flag when it takes it.
void InvokeAudioSettingsMethod(ScriptingMethodPtr AudioModuleScriptingClasses::*entry, const bool* flag,
    ScriptingObjectPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (!IsManagedRuntimeBound())
        return;
    ScriptingMethodPtr method = GetAudioModuleScriptingClasses().*entry;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    if (flag != nullptr)
        call.AddBoolean(*flag);
    ScriptingObjectPtr thrown = nullptr;
    call.SetLogExceptions(exception == nullptr);
    call.Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
}
} // namespace

void FillAudioModuleScriptingClasses()
{
    ClearAudioModuleScriptingClasses();
    void* block = AllocateMemory(sizeof(AudioModuleScriptingClasses), alignof(AudioModuleScriptingClasses), kMemScriptManager);
    AudioModuleScriptingClasses* table = new (block) AudioModuleScriptingClasses{};
    s_AudioModuleScriptingClasses = table;
    table->invokeOnAudioConfigurationChanged =
        FindScriptingMethodOrError(kAudioModuleAssemblyName, "QueltEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    table->invokeOnAudioManagerUpdate =
        FindScriptingMethodOrError(kAudioModuleAssemblyName, "QueltEngine", "AudioSettings", "InvokeOnAudioManagerUpdate");
}

void ClearAudioModuleScriptingClasses()
{
    FreeMemory(s_AudioModuleScriptingClasses, kMemScriptManager);
    s_AudioModuleScriptingClasses = nullptr;
}

const AudioModuleScriptingClasses& GetAudioModuleScriptingClasses()
{
    if (s_AudioModuleScriptingClasses == nullptr)
    {
        FillAudioModuleScriptingClasses();
        RegisterScriptingClassesCleanup(&FillAudioModuleScriptingClasses, &ClearAudioModuleScriptingClasses);
    }
    return *s_AudioModuleScriptingClasses;
}

void InvokeAudioConfigurationChanged(bool deviceWasChanged, ScriptingObjectPtr* exception)
{
    InvokeAudioSettingsMethod(&AudioModuleScriptingClasses::invokeOnAudioConfigurationChanged, &deviceWasChanged, exception);
}

void InvokeAudioManagerUpdate(ScriptingObjectPtr* exception)
{
    InvokeAudioSettingsMethod(&AudioModuleScriptingClasses::invokeOnAudioManagerUpdate, nullptr, exception);
}
