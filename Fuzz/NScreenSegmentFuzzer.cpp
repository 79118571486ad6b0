// The NScreen bridge's update against a segment whose header and input a remote screen host
// wrote: a 64 x 64 window on the null device, with an input manager and the event queue. Checked
// on every input:
// - a segment smaller than the bridge needs is refused at connection;
// - every header is used within the segment: pixels are written only for the window's own size,
//   every one of them then opaque, and nothing past them; every size asked of the window is
//   positive and fits the mapped area;
// - no input index leaves its table: the key events are consumed and no key outside the key
//   table, nor a mouse-button key past the seventh, is held.
//
// Input: byte 0 bit 0 set: the rest sizes a second segment (its first 4 bytes, little-endian) that
// the bridge must refuse when too small; otherwise the rest is the header the host wrote (its
// first 296 bytes, the mutex excluded), followed by the previous frame's mouse position.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/XR/NScreen/NScreenBridge.h"
#include "Runtime/XR/NScreen/NScreenSharedMem.h"

namespace
{
constexpr int32_t kFuzzWindowSide = 64;

class FuzzScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return kFuzzWindowSide; }
    int32_t GetScreenHeight() const override { return kFuzzWindowSide; }
};

class FuzzPlatform : public PlayerPlatformServices
{
public:
    bool RequestResolution(int32_t width, int32_t height, bool, int32_t) override
    {
        requests.emplace_back(width, height);
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> requests;
};

int32_t FuzzScreenId(int32_t offset)
{
    return 900000 + (static_cast<int32_t>(getpid()) % 50000) * 2 + offset;
}

struct FuzzState
{
    FuzzScreen screen;
    FuzzPlatform platform;
    NullGfxDevice device;
    InputManager* input = nullptr;
    NScreenSharedMem* host = nullptr;
    NScreenBridge* bridge = nullptr;
};

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        FillGlobalManagerTableTypes();
        FuzzState* made = new FuzzState;
        made->input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(made->input != nullptr, "no InputManager could be made");
        SetGlobalManagerByIndex(kGlobalManagerInputManager, made->input);
        SetGfxDevice(&made->device);
        SetFrameScreenServices(&made->screen);
        SetPlayerPlatformServices(&made->platform);
        made->host = new NScreenSharedMem(FormatString("%s%d", kNScreenSegmentPrefix, FuzzScreenId(0)), kNScreenPixelAreaSize, true);
        QUELT_FUZZ_CHECK(made->host->Open(), "the host's segment could not be made");
        made->bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(made->bridge != nullptr && made->bridge->Connect(FuzzScreenId(0)), "the bridge did not connect");
        // The segment's name would outlive the process otherwise.
        std::atexit([] { State().host->Close(); });
        return made;
    }();
    return *state;
}

void CheckSmallSegment(const uint8_t* bytes, size_t count)
{
    uint32_t requested = 0;
    std::memcpy(&requested, bytes, std::min<size_t>(count, sizeof(requested)));
    const size_t pixelArea = requested % (kNScreenPixelAreaSize + 4096);
    NScreenSharedMem host(FormatString("%s%d", kNScreenSegmentPrefix, FuzzScreenId(1)), pixelArea, true);
    if (!host.Open())
        return;
    NScreenBridge* bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
    const bool connected = bridge->Connect(FuzzScreenId(1));
    QUELT_FUZZ_CHECK(connected == (pixelArea >= kNScreenPixelAreaSize), "a segment was taken or refused against its size");
    bridge->Update();
    DestroyObjectInstance(bridge);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    if (size == 0)
        return 0;
    if ((data[0] & 1) != 0)
    {
        CheckSmallSegment(data + 1, size - 1);
        return 0;
    }
    NScreenSegmentHeader* header = state.host->GetHeader();
    uint8_t* pixels = state.host->GetPixels();
    const size_t headerBytes = offsetof(NScreenSegmentHeader, mutex);
    std::memset(static_cast<void*>(header), 0, headerBytes);
    std::memcpy(static_cast<void*>(header), data + 1, std::min(size - 1, headerBytes));
    NScreenSegmentHeader written;
    std::memcpy(static_cast<void*>(&written), header, headerBytes);
    // The bytes past the window's pixels are marked: nothing may write there.
    const size_t windowBytes = static_cast<size_t>(kFuzzWindowSide) * kFuzzWindowSide * 4;
    std::memset(pixels, 0x5A, windowBytes + 64);
    state.platform.requests.clear();
    state.input->ResetInputState();

    state.bridge->Update();

    const bool windowSize = header->width == kFuzzWindowSide && header->height == kFuzzWindowSide;
    for (size_t i = 0; i < windowBytes + 64; ++i)
    {
        const bool alpha = windowSize && i < windowBytes && (i % 4) == 3;
        QUELT_FUZZ_CHECK(pixels[i] == (alpha ? 255 : 0x5A), "a pixel byte was written outside the window's own pixels");
    }
    for (const auto& request : state.platform.requests)
    {
        QUELT_FUZZ_CHECK(request.first > 0 && request.second > 0, "a window size of nothing was asked for");
        QUELT_FUZZ_CHECK(static_cast<uint64_t>(request.first) * static_cast<uint64_t>(request.second) * 4 <= kNScreenPixelAreaSize,
            "a window size that does not fit the segment was asked for");
    }
    QUELT_FUZZ_CHECK(header->keyEventCount == 0, "the key events were not consumed");
    QUELT_FUZZ_CHECK(!state.input->GetKey(kKeyCodeCount) && !state.input->GetKey(-1), "a key outside the table is held");
    // The code after the seventh mouse button is a key of the table: a key event may hold it.
    const KeyCode pastButtons = static_cast<KeyCode>(NScreenBridge::kFirstMouseButtonKey + NScreenBridge::kMouseButtonCount);
    const int32_t keyEvents = std::clamp(written.keyEventCount, 0, NScreenSegmentHeader::kMaxKeyEvents);
    const bool keyEventNamesIt = std::find(written.keyCodes, written.keyCodes + keyEvents, pastButtons) != written.keyCodes + keyEvents;
    QUELT_FUZZ_CHECK(keyEventNamesIt || !state.input->GetKey(pastButtons), "a mouse button past the seventh is held");
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->EndFrame();
    state.input->EndFrame();
    return 0;
}
