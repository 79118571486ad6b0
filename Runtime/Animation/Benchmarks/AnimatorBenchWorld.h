#pragma once
// Benchmark support: what real Animators need around them for a whole frame update, as the player
// sets it up: the object model, a playable graph manager of its own whose world plays and renders
// at a fixed frame delta (kAnimatorBenchDelta), the time manager and the animation module. Everything goes again with
// it, so that a program's later benchmarks find the object model and the object registry as they
// would alone; a scene declares it first, so that its Animators and assets go before it.
#include <new>

#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"

inline constexpr double kAnimatorBenchDelta = 1.0 / 30.0;

class AnimatorBenchWorld
{
public:
    AnimatorBenchWorld()
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        FillGlobalManagerTableTypes();
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        m_Manager = new (block) PlayableGraphManager();
        m_Manager->SetEnvironment(Environment());
        m_PreviousManager = SetCurrentPlayableGraphManager(m_Manager);
        m_Time = InstallLegacyTestTimeManager(m_SavedTime);
        InitializeAnimationModule();
        SetWorldPlaying(true);
        GetPlayerLoopState().worldPlayingThisFrame = true;
        table.Build();
    }
    ~AnimatorBenchWorld()
    {
        m_Manager->ProcessGraphCommands();
        m_Manager->~PlayableGraphManager();
        FreeMemory(m_Manager, kMemDirector);
        SetCurrentPlayableGraphManager(m_PreviousManager);
        CleanupAnimationModule();
        GetTypeTreeCache().Clear();
        RestoreLegacyTestTimeManager(m_Time, m_SavedTime);
        TearDownObjectModelForTest();
    }
    AnimatorBenchWorld(const AnimatorBenchWorld&) = delete;
    AnimatorBenchWorld& operator=(const AnimatorBenchWorld&) = delete;

    /// One frame as the player loop runs it: the frame clock, then the graphs' two phases of the
    /// frame (the state machines and the prepare step, then the evaluate step).
    void Frame()
    {
        m_Manager->PrepareFrameUpdate();
        m_Manager->EvaluatePhase(3);
        m_Manager->EvaluatePhase(4);
    }

private:
    static PlayableManagerEnvironment Environment()
    {
        PlayableManagerEnvironment environment;
        environment.m_IsWorldPlaying = [] { return true; };
        environment.m_IsRenderingEnabled = [] { return true; };
        environment.m_IsDeviceValid = [] { return true; };
        environment.m_DeltaTime = [] { return float(kAnimatorBenchDelta); };
        environment.m_UnscaledDeltaTime = [] { return float(kAnimatorBenchDelta); };
        environment.m_FixedDeltaTime = [] { return 0.02f; };
        return environment;
    }

    PlayableGraphManager* m_Manager = nullptr;
    PlayableGraphManager* m_PreviousManager = nullptr;
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
};
