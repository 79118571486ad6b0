#include "Runtime/XR/NScreen/NScreenBridge.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/XR/NScreen/NScreenSharedMem.h"

namespace
{
constexpr PersistentTypeID kNScreenBridgeClassID = 280;
// A window side larger than this is never asked for, whatever the host writes.
constexpr int32_t kNScreenMaxSide = 16384;

void NScreenQueueMouseEvent(InputEventType type, const Vector2f& position, const Vector2f& delta, int32_t button)
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue == nullptr)
        return;
    InputEvent event;
    event.type = type;
    event.mousePosition = position;
    event.delta = delta;
    event.button = button;
    event.clickCount = type == InputEventType::MouseDown || type == InputEventType::MouseUp ? 1 : 0;
    queue->QueueEvent(event);
}
} // namespace

// The NScreen module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(NScreenBridge, kNScreenBridgeClassID)

void RegisterNScreenBridgeClass()
{
    RegisterCatalogueClass(kNScreenBridgeClassID, &NScreenBridge::CreateInstance, int32_t(sizeof(NScreenBridge)),
        ClassCallbacks{nullptr, nullptr, nullptr});
}

NScreenBridge::NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

NScreenBridge::~NScreenBridge()
{
    Disconnect();
}

bool NScreenBridge::Connect(int32_t screenId)
{
    Disconnect();
    m_ScreenId = screenId;
    const core::string name = FormatString("%s%d", kNScreenSegmentPrefix, screenId);
    m_SharedMemory = new (AllocateMemory(sizeof(NScreenSharedMem), alignof(NScreenSharedMem), kMemVR))
        NScreenSharedMem(name, kNScreenPixelAreaSize, false);
    if (!m_SharedMemory->Open())
    {
        // Without a host the player runs on alone; the reason was printed once.
        Disconnect();
        return false;
    }
    m_PreviousMouse = Vector2f(0.0f, 0.0f);
    m_PreviousButtons[0] = m_PreviousButtons[1] = false;
    m_RequestedWidth = m_RequestedHeight = 0;
    return true;
}

void NScreenBridge::Disconnect()
{
    m_ScreenId = -1;
    if (m_SharedMemory == nullptr)
        return;
    m_SharedMemory->~NScreenSharedMem();
    FreeMemory(m_SharedMemory, kMemVR);
    m_SharedMemory = nullptr;
}

void NScreenBridge::CopyWindow(int32_t width, int32_t height)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    uint8_t* pixels = m_SharedMemory->GetPixels();
    if (!device->CaptureScreenshot(0, 0, width, height, pixels))
        return;
    // Alpha is the high byte of each little-endian pixel word; the pixels start 4-aligned.
    static_assert(kNScreenHeaderSize % 4 == 0);
    uint32_t* words = reinterpret_cast<uint32_t*>(pixels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        words[i] |= 0xFF000000u;
}

void NScreenBridge::RequestHostSize(int32_t width, int32_t height)
{
    // A size that would not fit the mapping is asked for smaller: as wide as the host wants (up to
    // a sane limit) and as high as the area then allows.
    const int64_t capacity = static_cast<int64_t>(m_SharedMemory->GetPixelAreaSize());
    const int32_t clampedWidth = std::min(width, kNScreenMaxSide);
    const int64_t fittingHeight = capacity / (static_cast<int64_t>(clampedWidth) * 4);
    const int32_t clampedHeight = static_cast<int32_t>(std::min<int64_t>({height, kNScreenMaxSide, fittingHeight}));
    if (clampedHeight <= 0)
        return;
    // Asked once per size: the window manager may refuse it, and every request resizes the window.
    if (clampedWidth == m_RequestedWidth && clampedHeight == m_RequestedHeight)
        return;
    m_RequestedWidth = clampedWidth;
    m_RequestedHeight = clampedHeight;
    GetPlayerPlatformServices().RequestResolution(clampedWidth, clampedHeight, false, 0);
}

void NScreenBridge::Update()
{
    if (m_ScreenId < 0 || m_SharedMemory == nullptr || !m_SharedMemory->IsMapped())
        return;
    if (!m_SharedMemory->Lock())
    {
        // A segment that shrank under the mapping was closed: the host is gone for this bridge.
        if (!m_SharedMemory->IsMapped())
            Disconnect();
        return;
    }
    NScreenSegmentHeader* shared = m_SharedMemory->GetHeader();
    // One copy of what the host wrote: it is checked once and cannot change under the checks.
    NScreenSegmentHeader host;
    std::memcpy(static_cast<void*>(&host), shared, offsetof(NScreenSegmentHeader, mutex));

    const FrameScreenServices& screen = GetFrameScreenServices();
    if (host.width > 0 && host.height > 0)
    {
        // Only a size the window has is multiplied out, so the product cannot overflow.
        const bool windowSize = host.width == screen.GetScreenWidth() && host.height == screen.GetScreenHeight();
        if (windowSize && static_cast<uint64_t>(host.width) * static_cast<uint64_t>(host.height) * 4 <= m_SharedMemory->GetPixelAreaSize())
            CopyWindow(host.width, host.height);
        else
            RequestHostSize(host.width, host.height);
    }

    if (InputManager* input = GetInputManagerPtr())
    {
        if (host.mouseButton >= 0 && host.mouseButton < kMouseButtonCount)
        {
            const KeyCode key = static_cast<KeyCode>(kFirstMouseButtonKey + host.mouseButton);
            if (host.mouseButtonState == NScreenSegmentHeader::kButtonPressed)
                input->SetKeyState(key, true);
            else if (host.mouseButtonState == NScreenSegmentHeader::kButtonReleased)
                input->SetKeyState(key, false);
        }
        const int32_t keyCount = std::clamp(host.keyEventCount, 0, NScreenSegmentHeader::kMaxKeyEvents);
        for (int32_t i = 0; i < keyCount; ++i)
        {
            const int32_t code = host.keyCodes[i];
            if (code <= 0 || code >= kKeyCodeCount)
                continue;
            if (host.keyKinds[i] == NScreenSegmentHeader::kKeyDown)
                input->SetKeyState(static_cast<KeyCode>(code), true);
            else if (host.keyKinds[i] == NScreenSegmentHeader::kKeyUp)
                input->SetKeyState(static_cast<KeyCode>(code), false);
        }
        shared->keyEventCount = 0;

        const Vector2f mouse(static_cast<float>(host.mouseX), static_cast<float>(host.mouseY));
        const Vector2f delta(mouse.x - m_PreviousMouse.x, mouse.y - m_PreviousMouse.y);
        input->mousePosition = mouse;
        input->mouseDelta = delta;
        input->mouseScrollDelta = Vector2f(0.0f, 0.0f);
        m_PreviousMouse = mouse;

        if (host.resetInput != 0)
        {
            input->ResetInputState();
            shared->mouseButtonState = NScreenSegmentHeader::kButtonNothing;
            shared->keyEventCount = 0;
            shared->resetInput = 0;
        }

        const bool buttons[2] = {input->GetKey(static_cast<KeyCode>(kFirstMouseButtonKey)),
            input->GetKey(static_cast<KeyCode>(kFirstMouseButtonKey + 1))};
        if (delta.x * delta.x + delta.y * delta.y > 1e-6f)
        {
            const bool dragging = buttons[0] || buttons[1];
            NScreenQueueMouseEvent(dragging ? InputEventType::MouseDrag : InputEventType::MouseMove, mouse, delta,
                dragging && !buttons[0] ? 1 : 0);
        }
        for (int32_t button = 0; button < 2; ++button)
        {
            if (buttons[button] != m_PreviousButtons[button])
                NScreenQueueMouseEvent(buttons[button] ? InputEventType::MouseDown : InputEventType::MouseUp, mouse,
                    Vector2f(0.0f, 0.0f), button);
            m_PreviousButtons[button] = buttons[button];
        }
    }
    m_SharedMemory->Unlock();
}
