#include "Modules/Audio/Public/Bindings/AudioScriptClipReader.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
Mutex s_ScratchLock;
ScriptingGCHandleRecord s_Scratch;

// Scripts read the array's Length; the runtime keeps it as a pointer-wide word.
void SetScratchLength(ScriptingArrayPtr array, uint64_t length)
{
    memcpy(reinterpret_cast<char*>(array) + kScriptingArrayLengthOffset, &length, sizeof(length));
}

// Made by the first read of the domain, on whichever thread that is; the strong handle pins it.
ScriptingArrayPtr ScratchArray()
{
    ScriptingObjectPtr held = GetScriptingGCHandleRecordTarget(s_Scratch);
    if (held != nullptr)
        return reinterpret_cast<ScriptingArrayPtr>(held);
    ScriptingClassPtr single = GetCommonScriptingClasses().single;
    if (single == nullptr)
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(single, sizeof(float), kAudioScriptClipScratchFloats);
    if (array == nullptr)
        return nullptr;
    AcquireScriptingGCHandle(s_Scratch, reinterpret_cast<ScriptingObjectPtr>(array), kScriptingGCHandleStrong);
    return array;
}

// Attached for one callback's length; the main thread is attached already and is left alone.
class ScopedScriptingAttach
{
public:
    explicit ScopedScriptingAttach(MonoDomain* domain) { AttachCurrentThreadToScripting(domain); }
    ~ScopedScriptingAttach() { DetachCurrentThreadFromScripting(); }
    ScopedScriptingAttach(const ScopedScriptingAttach&) = delete;
    ScopedScriptingAttach& operator=(const ScopedScriptingAttach&) = delete;
};
} // namespace

void ReadScriptClipSamples(MonoDomain* domain, ScriptingObjectPtr clip, int32_t instanceID, void* destination,
    unsigned int bytes)
{
    if (clip == nullptr || destination == nullptr || bytes == 0 || !IsManagedRuntimeBound())
        return;
    ScopedScriptingAttach attach(domain);
    // The table may be filled here; its fill lets the scratch array go, so it comes before the lock.
    if (GetAudioModuleScriptingClasses().invokePCMReaderCallback == nullptr)
        return;
    MutexAutoLock lock(s_ScratchLock);
    ScriptingArrayPtr array = ScratchArray();
    if (array == nullptr)
        return;
    constexpr unsigned int kPieceBytes = kAudioScriptClipScratchFloats * sizeof(float);
    auto* out = static_cast<uint8_t*>(destination);
    for (unsigned int served = 0; served < bytes;)
    {
        const unsigned int piece = std::min(bytes - served, kPieceBytes);
        SetScratchLength(array, (piece + sizeof(float) - 1) / sizeof(float));
        ScriptingObjectPtr exception = nullptr;
        InvokePCMReader(clip, reinterpret_cast<ScriptingObjectPtr>(array), &exception);
        if (exception != nullptr)
        {
            LogManagedException(exception, instanceID, nullptr, true);
            break;
        }
        memcpy(out + served, GetScriptingArrayElementPtr(array, 0, sizeof(float)), piece);
        served += piece;
    }
    SetScratchLength(array, kAudioScriptClipScratchFloats);
}

void SetScriptClipPosition(MonoDomain* domain, ScriptingObjectPtr clip, int32_t position)
{
    if (clip == nullptr || !IsManagedRuntimeBound())
        return;
    ScopedScriptingAttach attach(domain);
    InvokePCMSetPosition(clip, position);
}

void ReleaseAudioScriptClipScratchArray()
{
    MutexAutoLock lock(s_ScratchLock);
    if (s_Scratch.HasHandle())
        ReleaseScriptingGCHandle(s_Scratch);
}
