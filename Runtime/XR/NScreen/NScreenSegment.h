#pragma once
// The layout of the NScreen shared-memory segment that a remote screen host creates and the player
// maps: the host writes the size it wants and its mouse and key input, the player writes the
// window's pixels after the header. The host is another process and its bytes are untrusted: the
// player reads the header once per update into its own copy and checks every count and code.
#include <pthread.h>

#include <cstddef>
#include <cstdint>

struct NScreenSegmentHeader
{
    static constexpr int32_t kMaxKeyEvents = 32;
    /// Per-key event kinds.
    static constexpr int32_t kKeyDown = 4;
    static constexpr int32_t kKeyUp = 5;
    /// Mouse button states.
    static constexpr int32_t kButtonPressed = 0;
    static constexpr int32_t kButtonReleased = 1;
    static constexpr int32_t kButtonNothing = 2;

    int32_t width;  // the window size the host wants
    int32_t height;
    int32_t reserved;
    int32_t resetInput; // non-zero: the host asks for the input state to be let go
    int32_t mouseX;     // window pixels
    int32_t mouseY;
    int32_t mouseButton; // 0 is the first button
    int32_t mouseButtonState;
    int32_t keyEventCount;
    int32_t keyCodes[kMaxKeyEvents];
    int32_t keyKinds[kMaxKeyEvents];
    pthread_mutex_t mutex; // process-shared, made by the host
};

/// The pixels start right after the header.
constexpr size_t kNScreenHeaderSize = 336;
/// The pixel area the player asks for: a 1280 x 720 window, 4 bytes a pixel.
constexpr size_t kNScreenPixelAreaSize = 3686400;
constexpr size_t kNScreenSegmentSize = kNScreenHeaderSize + kNScreenPixelAreaSize;
/// The segment's name is this prefix (after "/") and the decimal screen number.
constexpr const char* kNScreenSegmentPrefix = "QueltRemoteGameNScreen";

static_assert(sizeof(pthread_mutex_t) == 40, "the segment holds a 40-byte process-shared mutex");
static_assert(sizeof(NScreenSegmentHeader) == kNScreenHeaderSize, "the segment header is a fixed 336-byte layout");
static_assert(offsetof(NScreenSegmentHeader, resetInput) == 12);
static_assert(offsetof(NScreenSegmentHeader, mouseButtonState) == 28);
static_assert(offsetof(NScreenSegmentHeader, keyEventCount) == 32);
static_assert(offsetof(NScreenSegmentHeader, keyCodes) == 36);
static_assert(offsetof(NScreenSegmentHeader, keyKinds) == 164);
static_assert(offsetof(NScreenSegmentHeader, mutex) == 296);
