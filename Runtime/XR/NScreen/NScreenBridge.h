#pragma once
// The remote screen bridge (class 280): with "-nscreenid N" the player mirrors its window into the
// shared-memory segment "/QueltRemoteGameNScreenN" a host process made, and takes the host's mouse
// and keys as its own input. The host's bytes are untrusted: sizes, counts, key codes and mouse
// buttons are checked before they reach a table, and pixels are written only when the window
// fits the mapped area. Nothing of the bridge is serialized.
//
// The NScreen module creates it at engine initialisation when the option is given and destroys it
// at clean-up; Update runs from a player-loop entry. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Object/Object.h"

class NScreenSharedMem;

class NScreenBridge : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(NScreenBridge, Object)

public:
    /// Mouse buttons the host may name: the key codes 323 (first button) to 329.
    static constexpr int32_t kMouseButtonCount = 7;
    static constexpr int32_t kFirstMouseButtonKey = 323;

    NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NScreenBridge() override;

    /// Opens and maps the host's segment of screen `screenId`; false, disconnected, when there is
    /// none (the reason is printed).
    bool Connect(int32_t screenId);
    /// Forgets the segment; the screen number becomes -1.
    void Disconnect();
    /// One frame: the window's pixels to the host (or the host's size asked of the window), then
    /// the host's input to the input manager and the event queue. Nothing while disconnected or
    /// while the host holds the segment.
    void Update();

    int32_t GetScreenId() const { return m_ScreenId; }
    bool IsConnected() const { return m_SharedMemory != nullptr; }

private:
    void CopyWindow(int32_t width, int32_t height);
    void RequestHostSize(int32_t width, int32_t height);

    int32_t m_ScreenId = -1;
    NScreenSharedMem* m_SharedMemory = nullptr;
    Vector2f m_PreviousMouse = Vector2f(0.0f, 0.0f);
    bool m_PreviousButtons[2] = {false, false};
    // The size last asked of the window, so that a host the window cannot match is asked for once.
    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
};

/// Registers class 280 with its factory; the NScreen module's registration calls it. Main thread,
/// start-up.
void RegisterNScreenBridgeClass();
