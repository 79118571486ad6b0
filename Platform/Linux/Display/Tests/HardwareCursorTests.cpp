/*
 * Tests the mouse cursor against real SDL cursors: a texture becomes either a window-system
 * cursor, which is cached, or a software cursor, which the engine has to draw. A fake texture
 * service supplies opaque pixels and counts the copies, so a test can tell a reused cursor from a
 * rebuilt one. The third argument of SetHardwareCursor picks the kind: 0 tries a hardware cursor
 * and 1 forces a software one.
 */
#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"

#include <SDL2/SDL.h>

#include "Platform/Linux/Display/HardwareCursor.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// Textures of 32 x 32 opaque pixels, each object its own device texture; counts the pixel copies
// (one per window-system cursor made).
class FakeCursorTextures : public CursorTextureServices
{
public:
    uintptr_t GetTextureID(Object& texture) override { return static_cast<uintptr_t>(texture.GetInstanceID()); }
    int32_t GetWidth(Object&) override { return 32; }
    int32_t GetHeight(Object&) override { return 32; }
    bool CopyMipToImage(Object&, uint8_t* pixels, int32_t width, int32_t height) override
    {
        for (int32_t i = 0; i < width * height * 4; ++i)
            pixels[i] = 0xFF;
        ++copies;
        return true;
    }
    int32_t copies = 0;
};

class HardwareCursorTest : public WindowSystemTest
{
protected:
    void SetUp() override
    {
        WindowSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        // Object creation by class record needs the classes registered first.
        EnsureAllClassesRegistered();
        m_Window = CreatePlatformWindow("cursor", nullptr, 0, 0, 64, 64, false, false);
        // A stand-in for a texture: any engine object has an instance ID.
        m_Texture = CreateObjectOfType(GameObject::GetClassTypeRecord());
        SetCursorTextureServices(&m_Textures);
        // Clears any default texture, so that each test starts from the window system's own arrow.
        SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    }
    void TearDown() override
    {
        // The cursors go first, while the texture service and the texture they were made from
        // still exist.
        ShutdownCursors();
        SetCursorTextureServices(nullptr);
        // Null when a test has destroyed the texture itself; this keeps it from being destroyed
        // twice.
        if (m_Texture != nullptr)
            DestroyObjectInstance(m_Texture);
        DestroyPlatformWindow(m_Window);
        WindowSystemTest::TearDown();
    }

    FakeCursorTextures m_Textures;
    Object* m_Texture = nullptr;
    PlatformWindow* m_Window = nullptr;
};
} // namespace

TEST_F(HardwareCursorTest, TheSameTextureAndHotSpotReusesItsCursor)
{
    SetHardwareCursor(m_Texture, Vector2f(1.0f, 2.0f), 0);
    SDL_Cursor* first = GetCurrentCursorHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SDL_GetCursor(), first);
    SetHardwareCursor(m_Texture, Vector2f(1.0f, 2.0f), 0);
    EXPECT_EQ(GetCurrentCursorHandle(), first);
    // One copy for two calls: the second found the cached cursor and read no pixels.
    EXPECT_EQ(m_Textures.copies, 1);
    EXPECT_EQ(GetCachedCursorCount(), 1);
    EXPECT_EQ(GetCurrentCursorTexture(), nullptr) << "a hardware cursor draws itself";
}

TEST_F(HardwareCursorTest, AnotherHotSpotReplacesTheEntry)
{
    SetHardwareCursor(m_Texture, Vector2f(0.0f, 0.0f), 0);
    SetHardwareCursor(m_Texture, Vector2f(0.5f, 0.0f), 0);
    // Two copies but one entry: the hot spot is part of what must match, yet a texture keeps a
    // single entry, so a change of 0.5 rebuilds the cursor in place.
    EXPECT_EQ(m_Textures.copies, 2);
    EXPECT_EQ(GetCachedCursorCount(), 1);
    EXPECT_FLOAT_EQ(GetCurrentCursorHotspot().x, 0.5f);
}

TEST_F(HardwareCursorTest, SoftwareModeReplacesAHardwareEntryAndHidesTheSystemCursor)
{
    SetHardwareCursor(m_Texture, Vector2f(0.0f, 0.0f), 0);
    SetHardwareCursor(m_Texture, Vector2f(0.0f, 0.0f), 1);
    EXPECT_EQ(GetCurrentCursorHandle(), nullptr);
    EXPECT_EQ(GetCurrentCursorTexture(), m_Texture);
    // SDL_QUERY reads the visibility without changing it. The system cursor must be hidden or it
    // would show beside the drawn one.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(m_Textures.copies, 1) << "a software cursor copies no pixels";

    // The texture is destroyed while it is the current cursor; the getter must then answer null,
    // not a dangling pointer.
    DestroyObjectInstance(m_Texture);
    EXPECT_EQ(GetCurrentCursorTexture(), nullptr) << "the texture is gone";
    m_Texture = nullptr;
}

TEST_F(HardwareCursorTest, NoTextureReturnsToTheWindowSystemsArrow)
{
    // Taken before any texture is set, so it is the arrow that a null texture has to bring back.
    SDL_Cursor* arrow = SDL_GetCursor();
    SetHardwareCursor(m_Texture, Vector2f(0.0f, 0.0f), 0);
    EXPECT_NE(SDL_GetCursor(), arrow);
    SetHardwareCursor(nullptr, Vector2f(0.0f, 0.0f), 0);
    EXPECT_EQ(SDL_GetCursor(), arrow);
    EXPECT_EQ(GetCurrentCursorHandle(), arrow);
}

TEST_F(HardwareCursorTest, ADefaultTextureIsWhatNoTextureReturnsTo)
{
    // Setting a default also makes it current at once, so its handle can be read here and compared
    // after the null texture.
    SetDefaultCursor(m_Texture, Vector2f(3.0f, 3.0f));
    SDL_Cursor* defaultCursor = GetCurrentCursorHandle();
    ASSERT_NE(defaultCursor, nullptr);
    SetHardwareCursor(nullptr, Vector2f(0.0f, 0.0f), 0);
    EXPECT_EQ(GetCurrentCursorHandle(), defaultCursor);
    EXPECT_EQ(SDL_GetCursor(), defaultCursor);
}
