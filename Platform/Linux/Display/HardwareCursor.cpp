/*
 * Turns textures into window-system cursors and tracks which cursor is in use. One lazily made
 * manager holds the default cursor, a copy of the current one and a cache keyed by device texture
 * ID. Setting a texture looks in that cache first, rebuilds the entry when mode or hot spot no
 * longer fit, and then shows the cursor or hides it for software drawing. The getters read the
 * current copy, and shutdown frees the handles made here and drops the manager.
 */
#include "Platform/Linux/Display/HardwareCursor.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Kept outside the manager, so the installed services survive ShutdownCursors.
CursorTextureServices* s_CursorTextureServices = nullptr;

struct CursorManager
{
    // Copied into current whenever a null texture is set.
    HardwareCursor defaultCursor;
    HardwareCursor current;
    // True when the default handle came from GetCursor; such a handle is not ours and must not be
    // freed at shutdown.
    bool defaultIsSystemCursor = false;
    // Owns the handles of its entries; current merely shares one of them.
    std::map<uintptr_t, HardwareCursor> cache;
};
CursorManager* s_CursorManager = nullptr;

CursorManager& Cursors()
{
    if (s_CursorManager == nullptr)
        s_CursorManager = new CursorManager();
    return *s_CursorManager;
}

// The stack holds small images; larger ones take the temporary allocator.
constexpr size_t kCursorStackScratchBytes = 2000;

bool CursorObjectExists(int32_t instanceID)
{
    // The load is tried only when the registry does not have the object, so this check can bring a
    // texture back into memory.
    return FindRegisteredObject(instanceID) != nullptr || LoadObjectForInstanceID(instanceID) != nullptr;
}
} // namespace

void SetCursorTextureServices(CursorTextureServices* services)
{
    s_CursorTextureServices = services;
}

HardwareCursor CreateCursorFromTexture(Object& texture, const Vector2f& hotspot, int32_t mode)
{
    HardwareCursor cursor;
    cursor.hotspot = hotspot;
    // A software cursor needs no pixels, so this works without texture services; the handle stays
    // null and the instance ID marks the kind.
    if (mode == 1)
    {
        cursor.textureInstanceID = texture.GetInstanceID();
        return cursor;
    }
    if (s_CursorTextureServices == nullptr)
        return cursor;
    const int32_t width = s_CursorTextureServices->GetWidth(texture);
    const int32_t height = s_CursorTextureServices->GetHeight(texture);
    // A size that is not positive must stop here, before the casts to size_t would turn a negative
    // value into a huge byte count.
    if (width <= 0 || height <= 0)
        return cursor;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t bytes = rowBytes * static_cast<size_t>(height);
    uint8_t* image = static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempAlloc));
    if (!s_CursorTextureServices->CopyMipToImage(texture, image, width, height))
    {
        FreeMemory(image, kMemTempAlloc);
        return cursor;
    }
    alignas(16) uint8_t stackScratch[kCursorStackScratchBytes];
    // A 16 x 16 image takes 1024 bytes and stays on the stack; 32 x 32 takes 4096 and is
    // allocated. The comparison with stackScratch further down decides whether there is anything
    // to free.
    uint8_t* scratch = bytes < kCursorStackScratchBytes ? stackScratch : static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempAlloc));
    // The texture's first row is its bottom row; the cursor's first row is its top row.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(scratch + static_cast<size_t>(row) * rowBytes, image + static_cast<size_t>(height - 1 - row) * rowBytes, rowBytes);
    FreeMemory(image, kMemTempAlloc);
    SDL_Surface* surface = CreateRGBSurfaceFrom(scratch, width, height, static_cast<int32_t>(rowBytes));
    if (surface != nullptr)
    {
        // The cursor copies the pixels: the surface and its scratch may go afterwards.
        cursor.handle = CreateColorCursor(surface, static_cast<int32_t>(hotspot.x), static_cast<int32_t>(hotspot.y));
        FreeSurface(surface);
    }
    if (scratch != stackScratch)
        FreeMemory(scratch, kMemTempAlloc);
    return cursor;
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorManager& cursors = Cursors();
    if (texture != nullptr)
    {
        cursors.defaultCursor = CreateCursorFromTexture(*texture, hotspot, 0);
        cursors.defaultIsSystemCursor = false;
    }
    else
    {
        // Starting from an empty record resets the hot spot and instance ID too; the hotspot
        // argument is ignored for the system cursor.
        cursors.defaultCursor = HardwareCursor();
        cursors.defaultCursor.handle = GetCursor();
        cursors.defaultIsSystemCursor = true;
    }
    cursors.current = cursors.defaultCursor;
    SetCursor(cursors.current.handle);
}

void SetHardwareCursor(Object* texture, const Vector2f& hotspot, int32_t mode)
{
    CursorManager& cursors = Cursors();
    if (texture == nullptr)
    {
        cursors.current = cursors.defaultCursor;
        SetCursor(cursors.defaultCursor.handle);
        return;
    }
    const uintptr_t textureID = s_CursorTextureServices != nullptr ? s_CursorTextureServices->GetTextureID(*texture) : 0;
    auto found = cursors.cache.find(textureID);
    bool reuse = false;
    if (found != cursors.cache.end())
    {
        const HardwareCursor& entry = found->second;
        // A hardware request needs a handle, so an entry left by software mode or by a failed
        // creation is built again. A software request needs an instance ID whose object can still
        // be found or loaded, which a hardware entry, with ID 0, does not have.
        if (mode == 0)
            reuse = entry.handle != nullptr;
        else if (mode == 1)
            reuse = entry.textureInstanceID != 0 && CursorObjectExists(entry.textureInstanceID);
        else
            reuse = true;
        // The hot spot is fixed when a cursor is created, so a change above the tiny tolerance on
        // either axis forces a new one.
        reuse = reuse && std::fabs(hotspot.x - entry.hotspot.x) <= 0.000001f && std::fabs(hotspot.y - entry.hotspot.y) <= 0.000001f;
        if (!reuse)
        {
            // The replaced entry's window-system cursor is released with it.
            FreeCursor(entry.handle);
            cursors.cache.erase(found);
        }
    }
    // No entry is left under this key here, since an unusable one was erased above, so emplace
    // inserts the new cursor.
    if (!reuse)
        found = cursors.cache.emplace(textureID, CreateCursorFromTexture(*texture, hotspot, mode)).first;
    cursors.current = found->second;
    if (mode == 0)
        SetCursor(cursors.current.handle);
    else
        ShowCursor(false);
}

Object* GetCurrentCursorTexture()
{
    const int32_t id = Cursors().current.textureInstanceID;
    if (id == 0)
        return nullptr;
    if (Object* object = FindRegisteredObject(id))
        return object;
    return LoadObjectForInstanceID(id);
}

SDL_Cursor* GetCurrentCursorHandle()
{
    return Cursors().current.handle;
}

Vector2f GetCurrentCursorHotspot()
{
    return Cursors().current.hotspot;
}

void ShutdownCursors()
{
    if (s_CursorManager == nullptr)
        return;
    // Current is not freed separately: its handle belongs to the default cursor or to a cache
    // entry, and freeing it as well would release it twice.
    if (!s_CursorManager->defaultIsSystemCursor)
        FreeCursor(s_CursorManager->defaultCursor.handle);
    for (auto& entry : s_CursorManager->cache)
        FreeCursor(entry.second.handle);
    delete s_CursorManager;
    s_CursorManager = nullptr;
}

int32_t GetCachedCursorCount()
{
    return static_cast<int32_t>(Cursors().cache.size());
}
