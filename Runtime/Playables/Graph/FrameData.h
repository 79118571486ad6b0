#pragma once
// The record of one evaluation pass over a graph, handed to every prepare and process step, and
// the 32-byte form managed behaviours receive it in.
#include <cstdint>

/// Why a pass runs.
enum PlayableEvaluationType : int32_t
{
    kEvaluationFrameUpdate = 0,
    kEvaluationGraphStarted = 1,
    kEvaluationGraphStopped = 2,
    kEvaluationManual = 3,
    kEvaluationGraphDestroyed = 4,
};

struct FrameData
{
    uint64_t m_FrameID = 0;
    double m_DeltaTime = 0.0;
    /// Local time of the root of the tree being walked; written by the walk.
    double m_RootLocalTime = 0.0;
    float m_ReservedWeight = 1.0f;
    /// Sample counter of the clock driving the graph; 0 for manual and command passes.
    uint64_t m_SampleClock = 0;
    uint32_t m_SampleRate = 0;
    int32_t m_Reserved = 0;
    /// The script output's user data object in its process pass; null while preparing.
    void* m_UserData = nullptr;
    /// Product of the input weights from the root to the current playable.
    float m_EffectiveWeight = 1.0f;
    /// Weight of the input the current playable was reached through.
    float m_Weight = 1.0f;
    /// Product of the speeds from the root, root included.
    float m_EffectiveSpeed = 1.0f;
    /// 1 while the whole path from the root plays.
    int32_t m_EffectivePlayState = 1;
    int32_t m_EvaluationType = kEvaluationFrameUpdate;
    /// Non-zero inside a worker job: the walk stops at the first playable that needs the main thread.
    int32_t m_JobMode = 0;
};

/// Bits of PlayableFrameInfo::m_Flags.
enum PlayableFrameInfoFlags : int32_t
{
    kFrameInfoManualEvaluation = 1,
    kFrameInfoTimeSetExplicitly = 2,
    kFrameInfoWrapped = 4,
    kFrameInfoStoppedAtDuration = 8,
};

/// Laid out exactly as the managed FrameData struct.
struct PlayableFrameInfo
{
    uint64_t m_FrameID;
    double m_DeltaTime;
    float m_Weight;
    float m_EffectiveWeight;
    float m_EffectiveSpeed;
    int32_t m_Flags;
};
static_assert(sizeof(PlayableFrameInfo) == 32, "the managed FrameData is 32 bytes");
