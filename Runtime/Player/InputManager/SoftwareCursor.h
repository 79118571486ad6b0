#pragma once
// The software mouse cursor: a texture drawn over each display at the pointer position, used
// when the game sets a cursor texture that the window system cannot show itself. The cursor,
// the screen's cursor visibility and the drawing calls belong to the platform layer and the
// graphics layers above this one, which install SoftwareCursorServices; until they do (or while
// any member is missing) no software cursor is drawn.
#include <cstdint>

struct ColorRGBA32;
struct Rectf;

/// The current cursor texture as the platform layer keeps it.
struct SoftwareCursorImage
{
    /// The texture, opaque here; null when no software cursor is set.
    const void* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    /// The hot spot, in texture pixels from its top left corner.
    float hotSpotX = 0.0f;
    float hotSpotY = 0.0f;
};

/// What drawing the software cursor needs of the platform and graphics layers.
struct SoftwareCursorServices
{
    /// The current software cursor (texture null when none is set).
    SoftwareCursorImage (*m_GetCursorImage)() = nullptr;
    /// Whether the screen manager shows the cursor.
    bool (*m_IsCursorVisible)() = nullptr;
    /// Saves the device's world, view and projection matrices.
    void (*m_SaveDeviceMatrices)() = nullptr;
    /// Restores what m_SaveDeviceMatrices saved.
    void (*m_RestoreDeviceMatrices)() = nullptr;
    /// Sets the viewport and a pixel projection over the display's rectangle.
    void (*m_SetupDisplayPixelCoordinates)(int32_t displayIndex) = nullptr;
    /// Draws the texture into a screen rectangle (a negative height draws downward), tinted.
    void (*m_DrawTextureSimple)(const Rectf& rectangle, const void* texture, const ColorRGBA32& color) = nullptr;
};

/// Installs the services (kept, not copied; null uninstalls). Main thread, start-up.
void SetSoftwareCursorServices(const SoftwareCursorServices* services);
/// The installed services, or null while none are installed or any member is missing. Any thread.
const SoftwareCursorServices* GetSoftwareCursorServices();

/// Draws the software cursor over display `displayIndex` at the input manager's mouse position:
/// nothing without services, without a cursor texture, while the cursor is hidden or while no
/// input manager exists. Main thread, render step.
void DrawSoftwareCursor(int32_t displayIndex);
