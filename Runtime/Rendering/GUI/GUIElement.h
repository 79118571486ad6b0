#pragma once
// The base of the legacy screen-space GUI components (class 133, abstract): a behaviour with no
// stored fields of its own, placed on the screen and drawn by the GUI layer of a camera. An enabled
// element queues itself into the element registry, and a disabled one out of it; the set changes
// when a GUI layer renders next. Main thread.
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class GlobalShaderState;
struct Vector2f;

class GUIElement : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUIElement() override;

    /// The behaviour's fields; the element adds none.
    QUELT_DECLARE_OBJECT_TRANSFERS

    void AddToManager() override;
    void RemoveFromManager() override;

    /// Draws the element over a camera whose pixel rectangle is `cameraRect`.
    virtual void Render(const Rectf& cameraRect, GlobalShaderState& context) = 0;
    /// The element's rectangle in pixels for a camera whose pixel rectangle is `cameraRect` (only
    /// its size counts).
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    /// Whether `point` lies in the screen rectangle: its left and bottom edges in, its right and top
    /// edges out; a NaN anywhere misses.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
};
