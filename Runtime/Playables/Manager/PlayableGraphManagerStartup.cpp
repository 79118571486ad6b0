// The manager lives from runtime initialisation to runtime clean-up; its shutdown steps run on the
// object clean-up lists and its pause broadcast on the pause list.
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Manager/PlayableLoopEntries.h"

namespace
{
PlayableGraphManager* s_Manager = nullptr;

// Commands still queued at shutdown are applied, before and again after the objects go, and the
// behaviour classes are forgotten with the scripts they came from.
void ProcessPlayableCommandsAtShutdown()
{
    GetPlayableGraphManager().ClearBehaviourMethodCache();
}

void BroadcastPlayablePause()
{
    GetPlayableGraphManager().BroadcastPause(GetPlayerPauseState() != kPlayerRunning);
}

void CreatePlayableGraphManager(void*)
{
    void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
    s_Manager = new (block) PlayableGraphManager();
    SetStartupPlayableGraphManager(s_Manager);
    InstallPlayableLoopEntries();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.cleanupStage1.Register(&ProcessPlayableCommandsAtShutdown);
    callbacks.cleanupStage2.Register(&ProcessPlayableCommandsAtShutdown);
    callbacks.pauseStateChanged.Register(&BroadcastPlayablePause);
}

void DestroyPlayableGraphManager(void*)
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.cleanupStage1.Unregister(&ProcessPlayableCommandsAtShutdown);
    callbacks.cleanupStage2.Unregister(&ProcessPlayableCommandsAtShutdown);
    callbacks.pauseStateChanged.Unregister(&BroadcastPlayablePause);
    RemovePlayableLoopEntries();
    SetStartupPlayableGraphManager(nullptr);
    s_Manager->~PlayableGraphManager();
    FreeMemory(s_Manager, kMemDirector);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PlayableGraphManagerStartup(&CreatePlayableGraphManager,
    &DestroyPlayableGraphManager, 0);
} // namespace
