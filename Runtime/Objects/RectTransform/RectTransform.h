#pragma once
// The Transform of user-interface GameObjects: a rectangle inside the parent's rectangle. Two
// anchors pick a sub-rectangle of the parent (as fractions of its size), the anchored position
// places the pivot relative to the anchors, the size delta adds to the size the anchors span, and
// the pivot is the point of the rectangle (as a fraction of its size) that sits at the local
// position. From these five pairs the RectTransform derives the local position's x and y and a
// cached local rectangle, and keeps both up to date: every layout change updates at once, and a
// new, reset, replaced or loaded RectTransform is dirty until its first read or update.
//
// It tells the GameObject's components when its rectangle changed
// ("OnRectTransformDimensionsChange", children before their parent) and when it is removed
// ("OnRectTransformRemoved"), and asks the scripts to apply layout-driven values again.
//
// Main thread only, like the Transform operations it calls.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Transform/Transform.h"

class RectTransform : public Transform
{
    QUELT_DECLARE_OBJECT_CLASS(RectTransform, Transform)

public:
    /// UpdateRectTransform's answer bits.
    static constexpr uint32_t kLocalPositionChanged = 1;
    static constexpr uint32_t kRectChanged = 2;

    /// The Transform construction, then the layout defaults (anchors and pivot at the centre, size
    /// delta (100, 100), anchored position (0, 0), an empty rectangle, dirty).
    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RectTransform() override;

    // Class callbacks.

    /// The "m_Position" rename, the OnTransformChanged handler, and the local z animation binding
    /// (made, not yet registered with the animation module). Start-up, after the classes are
    /// numbered and before the message table is built.
    static void InitializeClass();
    /// Frees the animation binding. Shutdown.
    static void CleanupClass();

    // Object operations.

    /// Transform's loaded state, then an update that sends its messages (and asks the scripts to
    /// apply driven values again) only when the mode has none of the bits 0xD.
    void ApplyLoadedState(int32_t mode) override;
    /// The identity local pose and the layout defaults; dirty.
    void Reset() override;
    /// Fits the size delta (and the pivot) to the sprite of the GameObject's SpriteRenderer.
    void PostReset() override;
    /// "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition" (stored also as "m_Position"),
    /// "m_SizeDelta", "m_Pivot" after the Transform's fields, each a "Vector2f"; every read leaves
    /// the rectangle dirty.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Component operations.

    /// Mode 1 (this RectTransform destroyed while active) broadcasts "OnRectTransformRemoved" to
    /// the subtree; every mode asks the scripts to apply driven values again.
    void Deactivate(int32_t deactivationMode) override;

    // Transform's appended operation.

    /// After taking a Transform's place: the layout defaults except the anchored position, dirty,
    /// then PostReset.
    void OnReplacedTransform() override;

    // Layout.

    /// The local rectangle around the pivot, brought up to date (without messages) first.
    Rectf GetRect();
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    /// The setters store a value that is not nearly equal (AlmostEqualUlps) to the stored one in
    /// both components and then update with messages; a nearly equal value changes nothing.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    /// Stores the anchored position with no update (a RectTransform taking a Transform's place).
    void SetAnchoredPositionDirect(const Vector2f& value) { m_AnchoredPosition = value; }
    /// True while the local position and the rectangle wait for a recomputation.
    bool IsRectDirty() const { return rectDirty; }

    /// Recomputes the local position and the rectangle; with `sendMessages` announces a moved
    /// position (OnTransformChanged 0x101) and a changed rectangle ("OnRectTransformDimensionsChange",
    /// after the RectTransform children updated). Answers kLocalPositionChanged | kRectChanged bits.
    uint32_t UpdateRectTransform(bool sendMessages);
    /// The rectangle in the parent's rectangle space: its lower-left corner and its size. A parent
    /// that is not a RectTransform (or none) counts as the empty rectangle at the origin.
    void CalculateRectInParentSpace(Vector2f& corner, Vector2f& size);
    /// The world position and the rectangle's size, after a pending update (without messages).
    void GetSizeAndPosition(Vector3f& worldPosition, Vector2f& size);
    /// After a change of parent: adjusts the size delta and the anchored position so that the
    /// rectangle keeps the saved size and world position, then updates.
    void RestoreSizeAndPosition(const Vector3f& savedPosition, const Vector2f& savedSize, bool sendMessages);
    /// The OnTransformChanged handler: a new parent updates; a position moved through the Transform
    /// operations becomes the anchored position that reproduces it.
    void OnTransformChanged(uint32_t flags);

    // Scripts.

    /// "SendReapplyDrivenProperties" of the managed RectTransform with this object's wrapper.
    /// Callers check first that the scripting manager exists (IsScriptingManagerPresent).
    void SendReapplyDrivenProperties();
    /// Driven properties are not tracked.
    bool IsDriven() const { return false; }

private:
    /// The layout defaults but the anchored position.
    void SetLayoutDefaultsKeepingPosition();
    /// The recomputation that starts every update: answers the kLocalPositionChanged and
    /// kRectChanged bits, and clears rectDirty.
    uint32_t RecalculateLocalPositionAndRect();
    /// Stores `value` into `field` unless nearly equal in both components; true when stored.
    static bool StoreUnlessNearlyEqual(Vector2f& field, const Vector2f& value);

    Rectf cachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool rectDirty;
};

/// Nearly equal: the sign bits agree and the magnitudes, read as integers, differ by at most
/// `maxUlps`; with different sign bits only values that compare equal (0 and -0). Any thread.
bool AlmostEqualUlps(float a, float b, int32_t maxUlps = 10);
/// Both components nearly equal.
bool AlmostEqualUlps(const Vector2f& a, const Vector2f& b, int32_t maxUlps = 10);
/// True when the scripting manager exists (global manager slot 5).
bool IsScriptingManagerPresent();
