#pragma once
// The camera component that draws the screen-space GUI elements (class 92): after its camera's
// scene, every element of the registry on a layer the camera draws, ordered by the z of its
// Transform's local position (lowest first, so the highest ends on top), and the answer to which
// element lies under a screen point. Its class start-up makes the element registry and installs the
// GUI layer's services; the clean-up takes both away. Main thread.
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class Camera;
class GlobalShaderState;
class GUIElement;
struct Vector2f;

class GUILayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)

public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUILayer() override;

    /// The behaviour's fields only.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The layer itself joins no list: the camera asks its GameObject for it.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static void InitializeClass();
    static void CleanupClass();

    /// Applies the registry's pending changes, then draws the elements on a layer of `cullingMask`
    /// in z order over `cameraRect` with sRGB writing off (put back afterwards).
    static void Render(const Camera& camera, uint32_t cullingMask, GlobalShaderState& context, const Rectf& cameraRect);
    /// The element under `screenPoint` (pixels) for this layer's camera: none outside its viewport;
    /// else of the elements on a layer the camera draws, the ignore-raycast layer 2 excluded, whose
    /// rectangle holds the point, the one of greatest local z (the first in instance-ID order on a
    /// tie). Pending changes are not applied.
    GUIElement* HitTest(const Vector2f& screenPoint) const;
};
