#pragma once
// What the screen-space GUI elements ask of the GUI layer that places and picks them: an element's
// screen rectangle within a view rectangle, and the element a camera's GUI layer finds under a
// screen point. The GUI layer subsystem, which keeps the elements of each camera, installs its
// object; until it does, no element has a place on the screen: every rectangle is empty and no
// point hits an element. Main thread.
#include "Runtime/Math/Rect.h"

class Camera;
class GUIElement;
struct Vector2f;

class GUILayerServices
{
public:
    constexpr GUILayerServices() = default;
    constexpr virtual ~GUILayerServices() = default;

    /// The element's rectangle on the screen, placed within `view` (pixels, origin bottom left).
    virtual Rectf GetScreenRect(const GUIElement& element, const Rectf& view)
    {
        (void)element, (void)view;
        return Rectf();
    }
    /// The element of the camera's GUI layer under `position` (pixels), or null: none outside the
    /// camera's viewport; otherwise, of the elements on a layer the camera draws (the ignore-raycast
    /// layer 2 excluded) whose screen rectangle holds the point, the one nearest the viewer.
    virtual GUIElement* HitTest(const Camera& camera, const Vector2f& position)
    {
        (void)camera, (void)position;
        return nullptr;
    }
};

/// Installs the services (kept, not copied); null restores the absent GUI layer.
void SetGUILayerServices(GUILayerServices* services);
/// The installed services, or the absent GUI layer.
GUILayerServices& GetGUILayerServices();
