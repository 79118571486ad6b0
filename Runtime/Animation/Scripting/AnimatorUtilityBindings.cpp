// The internal calls of AnimatorUtility: the hierarchy optimisation run over the GameObject's own
// Animator. A GameObject without an Animator, or whose Animator cannot be optimised, is left as it is.
#include "Runtime/Animation/Scripting/AnimatorUtilityBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Optimization/TransformHierarchyOptimization.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
// The optimisation's view of a real Animator.
class ComponentAnimator final : public TransformHierarchyAnimator
{
public:
    explicit ComponentAnimator(Animator& animator) : m_Animator(animator) {}
    bool IsOptimizable() const override { return m_Animator.IsOptimizable(); }
    bool HasTransformHierarchy() const override { return m_Animator.GetHasTransformHierarchy(); }
    void SetHasTransformHierarchy(bool hasHierarchy) override { m_Animator.SetHasTransformHierarchy(hasHierarchy); }
    Transform* GetAvatarRoot() override { return m_Animator.GetAvatarRoot(); }
    const Avatar* GetAvatar() const override { return m_Animator.GetAvatar(); }
    void RebuildBindings() override { m_Animator.Rebind(true); }

private:
    Animator& m_Animator;
};

Animator* AnimatorOf(GameObject& gameObject)
{
    return static_cast<Animator*>(FindComponentOfType(gameObject, *Animator::GetClassTypeRecord()));
}

void AnimatorUtility_OptimizeTransformHierarchy(ScriptingObjectPtr go, ScriptingArrayPtr exposedTransforms)
{
    // The names are taken before the GameObject is looked at.
    dynamic_array<core::string> exposed(kMemTempAlloc);
    const int count = exposedTransforms != nullptr ? GetScriptingArrayLength(exposedTransforms) : 0;
    for (int i = 0; i < count; ++i)
    {
        ScriptingStringPtr name = GetScriptingArrayElementString(exposedTransforms, i);
        if (name != nullptr)
            exposed.push_back(ScriptingStringToUTF8(name));
    }
    GameObject& gameObject = NativeOrRaise<GameObject>(go);
    if (Animator* animator = AnimatorOf(gameObject))
    {
        ComponentAnimator view(*animator);
        OptimizeTransformHierarchy(view, gameObject, exposed);
    }
}

void AnimatorUtility_DeoptimizeTransformHierarchy(ScriptingObjectPtr go)
{
    GameObject& gameObject = NativeOrRaise<GameObject>(go);
    if (Animator* animator = AnimatorOf(gameObject))
    {
        ComponentAnimator view(*animator);
        DeoptimizeTransformHierarchy(view, gameObject);
    }
}
} // namespace

#include "AnimatorUtilityBindings.gen.h"
