#pragma once
// Moves and turns the root motion of its subtree as a parent transform would: the subtree's
// absolute root transform is rotated by the offset rotation and moved by the offset position.
// The rotation is kept as set; readers get it normalised (identity for a zero rotation). Setting
// its time sets its inputs' time too.
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/Blobs/Xform.h"

class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    AnimationOffsetPlayable(const BlobFloat3& position, const BlobFloat4& rotation);

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;

    BlobFloat3 GetPosition() const { return m_Position; }
    void SetPosition(const BlobFloat3& position) { m_Position = BlobFloat3{position.x, position.y, position.z, 0.0f}; }
    /// The stored rotation over its length; (0, 0, 0, 1) when its squared length is not above 1e-30.
    BlobFloat4 GetRotation() const;
    BlobFloat4 GetStoredRotation() const { return m_Rotation; }
    void SetRotation(const BlobFloat4& rotation) { m_Rotation = rotation; }

private:
    BlobFloat3 m_Position;
    BlobFloat4 m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};
