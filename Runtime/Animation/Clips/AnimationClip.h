#pragma once
// The animation asset: editable curves with events, sample rate, wrap mode and bounds, which the
// legacy animation component samples and scripts edit; and, from the stored clip only, a muscle
// clip in the clip's own blob allocator with its binding table, which the animator evaluates. A
// run-time change of the curves or of the sample rate discards the muscle clip and the table:
// such a clip plays through the legacy path only. Users linked to the clip hear "OnDidModifyMotion"
// and "OnDidDeleteMotion"; legacy states that play it are reached through the clip-modified hook.
// Main thread; a loading thread fills a clip it reads, which then becomes visible through
// ApplyLoadedState on the main thread.
#include <cstdint>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Clips/ClipBounds.h"
#include "Runtime/Animation/Clips/CurveRecords.h"
#include "Runtime/Animation/Clips/Motion.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct ClipMuscleConstant;
class AnimationClip;

/// A legacy state's node in the list of states playing a clip (the state links itself in and out).
struct AnimationClipStateNode
{
    AnimationClipStateNode* previous = nullptr;
    AnimationClipStateNode* next = nullptr;
    /// The owning state.
    void* state = nullptr;
};

/// Told when a clip changed (the clip) or is going away (null), with the clip's state list head.
using AnimationClipModifiedHook = void (*)(AnimationClip* clip, AnimationClipStateNode& states);

/// The index of an attribute hash in the table of built-in animator attributes, −1 when absent
/// (indices above 13 are humanoid goals, muscles and hand attributes).
using AnimationClipBuiltinAttributeLookup = int32_t (*)(uint32_t attributeHash);

/// Delivers one crossed event to the receiver's scripts.
using AnimationEventFireFunction = void (*)(const AnimationEvent& event, Object* receiver, const void* stateInfo,
    const void* clipInfo);

/// One interval of clip time an animator step crossed.
struct AnimationEventFireRequest
{
    float from = 0.0f;
    float to = 0.0f;
    /// Only its sign bit counts.
    float speed = 1.0f;
    const void* stateInfo = nullptr;
    const void* clipInfo = nullptr;
    /// Events at time 0 may fire in the last loop pass.
    bool fireTimeZeroInLastPass = false;
    AnimationEventFireFunction fire = nullptr;
};

/// The counts of a clip's curves by kind, from its binding table and muscle clip.
struct AnimationClipStats
{
    uint32_t size = 0;
    uint32_t positionCurves = 0;
    uint32_t rotationCurves = 0;
    uint32_t eulerCurves = 0;
    uint32_t scaleCurves = 0;
    uint32_t muscleCurves = 0;
    uint32_t genericCurves = 0;
    uint32_t pptrCurves = 0;
    uint32_t totalCurves = 0;
    uint32_t constantCurves = 0;
    uint32_t denseCurves = 0;
    uint32_t streamedCurves = 0;
};

class AnimationClip : public Motion
{
    QUELT_DECLARE_OBJECT_CLASS(AnimationClip, Motion)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    /// Hook with null, the state list emptied, "OnDidDeleteMotion" to the users, users cleared.
    void ReleaseBeforeDestroy() override;
    /// NotifyModified without discarding: the range is recomputed and users and hook are told.
    void ApplyLoadedState(int32_t mode) override;
    /// Sends "OnDidModifyMotion" when the name changes.
    void SetName(const char* name) override;

    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    /// One element: this clip's instance ID.
    virtual dynamic_array<int32_t> GetClipInstanceIDs() const;

    /// Null without a muscle clip or with a stored size of 0.
    const ClipMuscleConstant* GetMuscleClip() const;
    bool HasMuscleClip() const { return GetMuscleClip() != nullptr; }
    const AnimationClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }

    /// The clip's time range (start, stop), cached until the next invalidation.
    void GetRange(float& start, float& stop);
    /// The stop time of the range.
    float GetLength();
    void InvalidateRange();

    float GetSampleRate() const { return m_SampleRate; }
    /// Refuses rates below 0.00001 with a message; otherwise stores the rate and discards the
    /// muscle clip.
    void SetFrameRate(float rate);
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    /// Drops the muscle clip, its blob memory and the binding table.
    void ClearCaches();
    /// (ClearCaches when discarding), "OnDidModifyMotion" to the users, range invalidated, hook.
    void NotifyModified(bool discard);
    /// Makes every rotation curve continuous and smooths its slopes again, then calls the hook.
    void EnsureQuaternionContinuity();

    /// Fires the events the request's interval crossed, through its fire function.
    void FireAnimationEvents(const AnimationEventFireRequest& request, Object* receiver);
    void GetStats(AnimationClipStats& stats) const;

    /// The events in time order.
    const dynamic_array<AnimationEvent>& GetEvents() const { return m_Events; }
    /// Inserts before the first event of an equal or later time.
    void AddEvent(const AnimationEvent& event);
    /// Replaces the list by `events` in a stable time order.
    void SetEvents(const AnimationEvent* events, size_t count);
    void ClearEvents();

    /// Assigns (a curve given) or removes (null) the curve of one property of a legacy clip:
    /// Transform rotations, Euler angles, positions and scales go to the component of their
    /// path's vector record, anything else is a float curve by path, class, script and attribute.
    /// Failures are logged; every change discards the muscle clip.
    void SetCurve(const core::string& path, const TypeRecord* type, int32_t script, const core::string& attribute,
        const AnimationCurveFloat* curve);
    /// The float curve of one property (a component of Transform's rotation, position or scale,
    /// or a float curve); false when there is none.
    bool GetCurve(const core::string& path, const TypeRecord* type, int32_t script, const core::string& attribute,
        AnimationCurveFloat& out) const;
    /// Removes every curve (events stay) and discards the muscle clip.
    void ClearCurves();
    /// Whether the muscle clip holds no curves (the editable curves do not count).
    bool IsEmpty() const;

    dynamic_array<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
    dynamic_array<Vector3Curve>& GetEulerCurves() { return m_EulerCurves; }
    dynamic_array<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
    dynamic_array<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
    dynamic_array<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
    dynamic_array<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }

    AnimationClipStateNode& GetStateList() { return m_States; }
    static void SetModifiedHook(AnimationClipModifiedHook hook);
    static AnimationClipModifiedHook GetModifiedHook();
    /// Installed by the evaluation core, which owns the attribute table; without it, a clip
    /// without a muscle clip is not a human motion.
    static void SetBuiltinAttributeLookup(AnimationClipBuiltinAttributeLookup lookup);

    /// Registers the field renames of older files.
    static void InitializeClass();

private:
    void CallModifiedHook(AnimationClip* clip);
    // Frees the curves, events, muscle clip and binding table: what a rejected read leaves.
    void ClearAllData();
    // After a read: the error of a field the reader found corrupt, or of an inconsistent muscle clip.
    void ValidateAfterRead(const char* corruptField);
    void FireForward(const AnimationEventFireRequest& request, Object* receiver);
    void FireBackward(const AnimationEventFireRequest& request, Object* receiver);

    ChainedBlobAllocator m_Blobs;
    AnimationClipStateNode m_States;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_EulerCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
    dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
    dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
    dynamic_array<AnimationEvent> m_Events{kMemAnimation};
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    float m_CachedStart = 0.0f;
    float m_CachedStop = 0.0f;
    ClipBounds m_Bounds;
};
