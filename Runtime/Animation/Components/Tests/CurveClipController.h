#pragma once
// Test support: a controller asset of one looping state playing a one-second clip made of the
// test's own curves, each binding with its columns' keys (time, value, in slope, out slope, per
// key). A binding may also name the muscle slot its first column drives ("MotionT.z"), for the
// built-in motion and muscle curves; a clip with a goal or muscle curve is a human clip. The clip
// and the controller go with it.
#include <memory>
#include <vector>

#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"

class AnimatorController;
class NamedCurveController;

class CurveClipController
{
public:
    struct Binding
    {
        GenericBinding binding;
        std::vector<std::vector<float>> columns;
        const char* muscleSlot = nullptr;
    };
    /// A built-in curve of the muscle slots ("MotionT.z", "RootT.y", a muscle's name).
    static Binding Muscle(const char* slot, const std::vector<float>& keys);
    /// The root curve of the root-motion tests as the built-in "MotionT.z" curve.
    static Binding ForwardMotion(const std::vector<float>& keys) { return Muscle("MotionT.z", keys); }
    /// The Animator's "GravityWeight" float.
    static Binding GravityWeight(const std::vector<float>& keys);
    /// The local position of the Transform at `path` below the Animator.
    static Binding LocalPosition(const char* path, const std::vector<std::vector<float>>& xyz);

    explicit CurveClipController(const std::vector<Binding>& bindings);
    ~CurveClipController();
    CurveClipController(const CurveClipController&) = delete;
    CurveClipController& operator=(const CurveClipController&) = delete;

    /// Null when the clip could not be built (the test has failed then).
    AnimatorController* Controller() const;

private:
    void Build(const std::vector<Binding>& bindings);

    std::unique_ptr<NamedCurveController> m_Assets;
};
