#pragma once
// What applying the player settings' default cursor needs of the layers above: whether a graphics
// device exists (a cursor texture can only be made current with one) and the screen layer's
// default-cursor call. The graphics and platform layers install them at start-up; until both
// members are set the default cursor is not applied.
class Object;
struct Vector2f;

/// The graphics device query and the screen layer's default-cursor call.
struct DefaultCursorServices
{
    /// True when the main graphics device exists.
    bool (*m_HasGfxDevice)() = nullptr;
    /// Makes the texture (null: the system cursor) with that hot spot the default mouse cursor.
    void (*m_SetDefaultCursor)(Object* texture, const Vector2f& hotSpot) = nullptr;
};

/// Installs the services (kept, not copied; null uninstalls). Main thread, start-up.
void SetDefaultCursorServices(const DefaultCursorServices* services);
/// The installed services, or null while none are installed or a member is missing. Any thread.
const DefaultCursorServices* GetDefaultCursorServices();
