/*
 * Looks up the audio module's managed classes and methods, keeps them in one heap-allocated table,
 * and calls the methods from native code. The first request for the table fills it and registers
 * the fill and clear functions, so that it can be dropped and rebuilt along with the managed
 * domain. The public invokers name a method by its table member and pack target and argument into
 * a small record; one shared routine then makes the call. The table pointer has no lock, and a
 * reference to the table dies at the next fill or clear.
 */
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"

#include <new>

#include "Modules/Audio/Public/Bindings/AudioScriptClipReader.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
// Null means there is no table, and that is the test which triggers a fill. Allocation and release
// must use the same memory label.
AudioModuleScriptingClasses* s_AudioModuleScriptingClasses = nullptr;

// What one invoker passes: the target object (null for a static method) and one argument.
struct AudioInvocation
{
    ScriptingObjectPtr target = nullptr;
    // Adds the argument in its proper type; null for a method that takes none.
    void (*addArgument)(ManagedMethodCall& call, const void* argument) = nullptr;
    // Untyped, so it must suit the function above: the boolean and integer adders read the value
    // at this address, while the object adders take the pointer itself as the object.
    const void* argument = nullptr;
};

// The caller's exception slot is cleared first, so every early return leaves it null and not
// stale. The runtime test comes before the table is touched, since asking for the table may start
// lookups that need a bound runtime.
void InvokeAudioModuleMethod(ScriptingMethodPtr AudioModuleScriptingClasses::*entry, const AudioInvocation& invocation,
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
    // A target makes this an instance call and null makes it a static one, so a target lost by
    // mistake would change the kind of call.
    if (invocation.target != nullptr)
        call.InitForTarget(invocation.target, method);
    else
        call.InitForMethod(method);
    if (invocation.addArgument != nullptr)
        invocation.addArgument(call, invocation.argument);
    ScriptingObjectPtr thrown = nullptr;
    // An exception is either handed to the caller or logged, not both: logging is on just when no
    // slot was given.
    call.SetLogExceptions(exception == nullptr);
    call.Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
}

void AddBooleanArgument(ManagedMethodCall& call, const void* argument)
{
    call.AddBoolean(*static_cast<const bool*>(argument));
}

void AddIntArgument(ManagedMethodCall& call, const void* argument)
{
    call.AddInt(*static_cast<const int32_t*>(argument));
}

void AddObjectArgument(ManagedMethodCall& call, const void* argument)
{
    call.AddObject(static_cast<ScriptingObjectPtr>(const_cast<void*>(argument)));
}

void AddEngineObjectArgument(ManagedMethodCall& call, const void* argument)
{
    call.AddEngineObject(static_cast<ScriptingObjectPtr>(const_cast<void*>(argument)));
}
} // namespace

// Any earlier table is freed first, so references taken from it are invalid from here on.
void FillAudioModuleScriptingClasses()
{
    // Only the table: the shared sample arrays belong to the domain, and live until it goes.
    FreeMemory(s_AudioModuleScriptingClasses, kMemScriptManager);
    s_AudioModuleScriptingClasses = nullptr;
    void* block = AllocateMemory(sizeof(AudioModuleScriptingClasses), alignof(AudioModuleScriptingClasses), kMemScriptManager);
    // The empty braces set all entries to null before the lookups begin.
    AudioModuleScriptingClasses* table = new (block) AudioModuleScriptingClasses{};
    // Made current before the lookups, so a request for the table made during them would find this
    // one and not start a second fill.
    s_AudioModuleScriptingClasses = table;
    table->audioClipPlayable = FindScriptingClassOrError(kAudioModuleAssemblyName, "QueltEngine.Audio", "AudioClipPlayable");
    table->audioMixerPlayable = FindScriptingClassOrError(kAudioModuleAssemblyName, "QueltEngine.Audio", "AudioMixerPlayable");
    table->audioPlayableOutput =
        FindScriptingClassOrError(kAudioModuleAssemblyName, "QueltEngine.Audio", "AudioPlayableOutput");
    table->invokePCMReaderCallback =
        FindScriptingMethodOrError(kAudioModuleAssemblyName, "QueltEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    table->invokePCMSetPositionCallback = FindScriptingMethodOrError(
        kAudioModuleAssemblyName, "QueltEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    table->invokeOnAudioConfigurationChanged =
        FindScriptingMethodOrError(kAudioModuleAssemblyName, "QueltEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    table->invokeOnAudioManagerUpdate =
        FindScriptingMethodOrError(kAudioModuleAssemblyName, "QueltEngine", "AudioSettings", "InvokeOnAudioManagerUpdate");
    table->invokeOnAudioSourcePlay =
        FindScriptingMethodOrError(kAudioModuleAssemblyName, "QueltEngine", "AudioSettings", "InvokeOnAudioSourcePlay");
    table->webCamDevice = FindScriptingClass(kAudioModuleAssemblyName, "QueltEngine", "WebCamDevice");
}

void ClearAudioModuleScriptingClasses()
{
    // The scripts' shared sample array belongs to the domain the table was looked up in.
    ReleaseAudioScriptClipScratchArray();
    ReleaseScriptAudioFilterArray();
    FreeMemory(s_AudioModuleScriptingClasses, kMemScriptManager);
    s_AudioModuleScriptingClasses = nullptr;
}

// Don't hold the returned reference across a domain reload; ask again instead.
const AudioModuleScriptingClasses& GetAudioModuleScriptingClasses()
{
    if (s_AudioModuleScriptingClasses == nullptr)
    {
        FillAudioModuleScriptingClasses();
        RegisterScriptingClassesCleanup(&FillAudioModuleScriptingClasses, &ClearAudioModuleScriptingClasses);
    }
    return *s_AudioModuleScriptingClasses;
}

// The address of the parameter is enough, because the managed call finishes before this function
// returns.
void InvokeAudioConfigurationChanged(bool deviceWasChanged, ScriptingObjectPtr* exception)
{
    InvokeAudioModuleMethod(&AudioModuleScriptingClasses::invokeOnAudioConfigurationChanged,
        AudioInvocation{nullptr, &AddBooleanArgument, &deviceWasChanged}, exception);
}

void InvokeAudioManagerUpdate(ScriptingObjectPtr* exception)
{
    InvokeAudioModuleMethod(&AudioModuleScriptingClasses::invokeOnAudioManagerUpdate, AudioInvocation{}, exception);
}

// The null test matters: the shared routine would take a null target for a static call. The array
// pointer itself is the argument.
void InvokePCMReader(ScriptingObjectPtr clip, ScriptingObjectPtr data, ScriptingObjectPtr* exception)
{
    if (clip == nullptr)
        return;
    InvokeAudioModuleMethod(&AudioModuleScriptingClasses::invokePCMReaderCallback,
        AudioInvocation{clip, &AddObjectArgument, data}, exception);
}

void InvokePCMSetPosition(ScriptingObjectPtr clip, int32_t position, ScriptingObjectPtr* exception)
{
    if (clip == nullptr)
        return;
    InvokeAudioModuleMethod(&AudioModuleScriptingClasses::invokePCMSetPositionCallback,
        AudioInvocation{clip, &AddIntArgument, &position}, exception);
}

// The managed method is static, so the source travels as its argument and not as the target.
void InvokeAudioSourcePlay(ScriptingObjectPtr source, ScriptingObjectPtr* exception)
{
    InvokeAudioModuleMethod(&AudioModuleScriptingClasses::invokeOnAudioSourcePlay,
        AudioInvocation{nullptr, &AddEngineObjectArgument, source}, exception);
}
