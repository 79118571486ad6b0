#pragma once
// The mouse cursor image: the default cursor of the player settings and the one scripts set with
// Cursor.SetCursor. A hardware cursor is a window-system colour cursor made from the texture's
// pixels; in the software mode (1) the window-system cursor is hidden and the player's frame code
// draws the texture at the mouse position (GetCurrentCursorTexture). Cursors made from a texture
// are cached by its device texture, so setting the same texture again reuses its cursor.
// Main thread only.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

class Object;
struct SDL_Cursor;

/// What the cursor needs of a texture, which the textures subsystem answers: its device texture
/// handle, its size, and its pixels as 8-bit RGBA rows of width x 4 bytes, bottom row first.
class CursorTextureServices
{
public:
    virtual ~CursorTextureServices() = default;
    virtual uintptr_t GetTextureID(Object& texture) = 0;
    virtual int32_t GetWidth(Object& texture) = 0;
    virtual int32_t GetHeight(Object& texture) = 0;
    /// Fills width x height RGBA pixels from the mip level of that size; false when it cannot.
    virtual bool CopyMipToImage(Object& texture, uint8_t* pixels, int32_t width, int32_t height) = 0;
};
/// Installs the services (kept, not copied); null: no texture can become a cursor.
void SetCursorTextureServices(CursorTextureServices* services);

/// A cursor: the window-system handle (null for a software cursor or a failed one), the texture's
/// instance ID for a software cursor (0 otherwise) and the hot spot in pixels from the top-left.
struct HardwareCursor
{
    SDL_Cursor* handle = nullptr;
    int32_t textureInstanceID = 0;
    Vector2f hotspot{0.0f, 0.0f};
};

/// Mode 0 automatic (hardware), 1 forced software; other values make a hardware cursor, reuse any
/// cached one and hide the window-system cursor as the software mode does.
HardwareCursor CreateCursorFromTexture(Object& texture, const Vector2f& hotspot, int32_t mode);
/// The default cursor: the texture's, or the window system's own when null.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
/// Cursor.SetCursor: null returns to the default cursor.
void SetHardwareCursor(Object* texture, const Vector2f& hotspot, int32_t mode);
/// The software cursor's texture, null for a hardware cursor or a texture that is gone.
Object* GetCurrentCursorTexture();
SDL_Cursor* GetCurrentCursorHandle();
Vector2f GetCurrentCursorHotspot();
/// Frees every cursor made here; a later cursor operation starts afresh.
void ShutdownCursors();
/// The number of cached cursors (tests).
int32_t GetCachedCursorCount();
