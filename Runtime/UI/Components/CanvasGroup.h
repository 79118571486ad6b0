#pragma once
// A behaviour (class 225) that fades, and keeps from interaction and raycasts, everything below
// its GameObject. A change of its values while it is enabled and active tells the subtree through
// "OnCanvasGroupChanged"; canvas renderers then read their inherited alpha again, which is computed
// on demand by walking up to the canvas (ComputeCanvasGroupAlpha). Main thread.
#include "Runtime/Objects/Behaviours/Behaviour.h"

class Transform;

class CanvasGroup : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)

public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasGroup() override;

    /// The behaviour's fields, then "m_Alpha", "m_Interactable", "m_BlocksRaycasts" and
    /// "m_IgnoreParentGroups", aligned to 4 after the booleans.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The behaviour's step; then, unless the mode has bits 0 and 2, tells the subtree.
    void ApplyLoadedState(int32_t mode) override;
    /// Keeps a loaded alpha in [0, 1].
    void CheckConsistency() override;
    /// Enabling and disabling change the alphas below.
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    /// A value different from the stored one (exact comparison before clamping) is clamped to
    /// [0, 1], stored and announced.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

    /// Tells the GameObject and its descendants when the group is enabled on an active GameObject.
    void AnnounceChange();

    /// Registers the handlers of the re-parenting messages (the class's initialisation).
    static void InitializeClass();

private:
    /// Tells the subtree when the GameObject is active, whatever the enabled flag.
    void BroadcastChange();

    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

/// The alpha of the groups between `transform` (included) and `canvasTransform` (excluded): the
/// product of the enabled groups' alphas, stopping after a group that ignores its parents, times
/// `factor` unless such a group was met. Null `canvasTransform` walks to the root.
float ComputeCanvasGroupAlpha(const Transform* transform, const Transform* canvasTransform, float factor);
