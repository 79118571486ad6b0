#include "Runtime/Player/Input/TouchTracker.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
bool IsTouchPhaseEnded(int32_t phase)
{
    return phase == kTouchPhaseEnded || phase == kTouchPhaseCanceled;
}

float TouchDistanceSquared(Vector2f a, Vector2f b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// True when the earlier timestamp lies at most 149999 µs before the later one (the same instant
// included): close enough in time for a second tap.
bool IsWithinTapTime(uint64_t earlier, uint64_t later)
{
    return later >= earlier && later - earlier < TouchTracker::kTapTimeoutMicroseconds;
}

// A finger's tap tolerance: 0.4 cm.
constexpr float kTapRadiusCentimetres = 0.4f;
constexpr float kInchesPerCentimetre = 0.393701f;
// Moving less than this keeps a stationary touch stationary, in pixels.
constexpr float kMoveThreshold = 0.5f;
// A touch at the origin has never been given a position: its first movement is no delta.
constexpr float kUnsetPositionLength = 0.00001f;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
} // namespace

bool TouchSlot::HasEnded() const
{
    return IsTouchPhaseEnded(phase) || IsTouchPhaseEnded(pendingPhase);
}

TouchTracker::TouchTracker(bool mouseMode, float dpi) : TouchTracker(mouseMode, false, dpi)
{
}

TouchTracker::TouchTracker(bool mouseMode, bool creationFlag, float dpi)
    : m_Slots(nullptr), m_UsedIds(0), m_Frame(1), m_Dpi(dpi), m_TapRadiusSquared(0.0f), m_TapRadiusComputed(false),
      m_CreationFlag(creationFlag), m_ReservedFlag(false), m_MultiTouchEnabled(!mouseMode), m_MouseMode(mouseMode)
{
    void* block = AllocateMemory(sizeof(TouchSlot) * kSlotCount, alignof(TouchSlot), kMemInput);
    m_Slots = static_cast<TouchSlot*>(block);
    for (int i = 0; i < kSlotCount; ++i)
        new (&m_Slots[i]) TouchSlot();
    Reset();
}

TouchTracker::~TouchTracker()
{
    FreeMemory(m_Slots, kMemInput);
}

void TouchTracker::Reset()
{
    for (int i = 0; i < kSlotCount; ++i)
        m_Slots[i] = TouchSlot();
    m_UsedIds = 0;
    m_Frame = 1;
}

void TouchTracker::AddTouchEvent(int32_t pointerId, int32_t phase, uint64_t ticks, uint64_t ticksPerSecond, float x, float y)
{
    if (!IsMultiTouchEnabled() && pointerId >= 1)
        return;
    // Stay in integers and divide first, so that nanosecond ticks of a long uptime cannot overflow.
    // A clock without a rate cannot be converted; its ticks are taken as microseconds.
    uint64_t microseconds = ticks;
    if (ticksPerSecond != 0 && ticksPerSecond <= kMicrosecondsPerSecond)
        microseconds = ticks * (kMicrosecondsPerSecond / ticksPerSecond);
    else if (ticksPerSecond > kMicrosecondsPerSecond)
        microseconds = ticks / (ticksPerSecond / kMicrosecondsPerSecond);
    UpdateTouch(pointerId, Vector2f(x, y), phase, microseconds, m_Frame);
}

void TouchTracker::UpdateTouch(int32_t pointerId, Vector2f position, int32_t phase, uint64_t microseconds, uint64_t frame)
{
    UpdateTouchSlot(pointerId, position, phase, microseconds, frame);
}

TouchSlot* TouchTracker::UpdateTouchSlot(int32_t pointerId, Vector2f position, int32_t phase, uint64_t microseconds, uint64_t frame)
{
    ExpireStaleTouches(microseconds);

    TouchSlot* carried[kSlotCount];
    const int carriedCount = CollectSlots(pointerId, carried);
    TouchSlot* chosen = nullptr;
    TouchSlot* reusable = nullptr;
    int carriedTapCount = 0;
    for (int i = 0; i < carriedCount; ++i)
    {
        TouchSlot& slot = *carried[i];
        if (phase != kTouchPhaseBegan && !slot.HasEnded())
        {
            // One live touch per pointer: a stray duplicate gives way to the later slot.
            if (chosen != nullptr)
                ExpireTouch(*chosen);
            chosen = &slot;
        }
        else if (phase == kTouchPhaseBegan && slot.HasEnded())
        {
            if (slot.lastFrame < m_Frame)
                reusable = &slot;
            if (IsWithinTapTime(slot.lastTimestamp, microseconds) && IsInsideTapRadius(slot.position, position))
                carriedTapCount = slot.tapCount;
        }
    }

    if (phase != kTouchPhaseBegan)
    {
        if (chosen == nullptr)
            return nullptr;
        TouchSlot& touch = *chosen;
        if (IsTouchPhaseEnded(phase))
        {
            // A touch that began in this frame reports Began now and its end in the next frame.
            if (frame == touch.beganFrame)
                touch.pendingPhase = phase;
            else
                touch.phase = phase;
            if (phase == kTouchPhaseCanceled)
            {
                for (int i = 0; i < kSlotCount; ++i)
                {
                    TouchSlot& other = m_Slots[i];
                    if (&other != &touch && other.IsInUse() && !other.HasEnded())
                        other.pendingPhase = kTouchPhaseCanceled;
                }
            }
        }
        else if (phase == kTouchPhaseMoved)
        {
            if (touch.phase == kTouchPhaseStationary &&
                TouchDistanceSquared(position, touch.position) >= kMoveThreshold * kMoveThreshold)
                touch.phase = kTouchPhaseMoved;
        }
        if (TouchDistanceSquared(touch.position, Vector2f()) > kUnsetPositionLength * kUnsetPositionLength)
        {
            touch.positionDelta.x += position.x - touch.position.x;
            touch.positionDelta.y += position.y - touch.position.y;
        }
        touch.position = position;
        if (touch.lastTimestamp != 0)
            touch.timeDelta += static_cast<float>(static_cast<double>(microseconds - touch.lastTimestamp) / 1000000.0);
        touch.lastTimestamp = microseconds;
        touch.lastFrame = frame;
        return &touch;
    }

    TouchSlot* touch = reusable != nullptr ? reusable : AllocateTouch();
    if (touch == nullptr)
        return nullptr;
    touch->tapCount = carriedTapCount;
    touch->pointerId = pointerId;
    touch->position = position;
    touch->startPosition = position;
    touch->beganFrame = frame;
    touch->lastFrame = frame;
    touch->pressure = 1.0f;
    touch->maximumPressure = 1.0f;
    for (float& value : touch->further)
        value = 0.0f;
    touch->phase = phase;
    touch->lastTimestamp = microseconds;
    // Without a tap radius no two taps are ever near enough to count together.
    if (GetTapRadiusSquared() == 0.0f)
        touch->tapCount = 1;
    else
        touch->tapCount += 1;
    RenumberToLowestId(*touch);
    return touch;
}

void TouchTracker::NextFrame()
{
    ++m_Frame;
    StepFrame();
}

void TouchTracker::StepFrame()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        // A pending end is what this step delivers, so only the phase itself decides.
        if (!slot.IsInUse() || IsTouchPhaseEnded(slot.phase))
            continue;
        slot.positionDelta = Vector2f();
        slot.timeDelta = 0.0f;
        slot.lastFrame = m_Frame;
        if (IsTouchPhaseEnded(slot.pendingPhase))
        {
            slot.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
        {
            slot.phase = kTouchPhaseStationary;
        }
    }
}

void TouchTracker::MergeQuickTaps()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (!slot.IsInUse() || slot.beganFrame != m_Frame || slot.lastFrame != m_Frame ||
            !IsTouchPhaseEnded(slot.pendingPhase) || IsTouchPhaseEnded(slot.phase))
            continue;
        TouchSlot* quicker = nullptr;
        for (int j = 0; j < kSlotCount && quicker == nullptr; ++j)
        {
            TouchSlot& other = m_Slots[j];
            if (j == i || !other.IsInUse() || other.HasEnded() || other.pointerId != slot.pointerId ||
                other.beganFrame != m_Frame || other.lastFrame != m_Frame || other.tapCount <= slot.tapCount)
                continue;
            const bool nearInTime = IsWithinTapTime(slot.lastTimestamp, other.lastTimestamp) ||
                IsWithinTapTime(other.lastTimestamp, slot.lastTimestamp);
            if (nearInTime && IsInsideTapRadius(slot.position, other.position))
                quicker = &other;
        }
        if (quicker != nullptr)
        {
            // The first tap is folded into the second, which takes over the freed ID.
            slot.pendingPhase = 0;
            ExpireTouch(slot);
            RenumberToLowestId(*quicker);
        }
        else
        {
            RenumberToLowestId(slot);
        }
    }
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
        count += m_Slots[i].IsInUse() && m_Slots[i].lastFrame == m_Frame ? 1 : 0;
    return count;
}

int TouchTracker::GetActiveTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
        count += m_Slots[i].IsInUse() && !m_Slots[i].HasEnded() ? 1 : 0;
    return count;
}

bool TouchTracker::GetTouch(int n, Touch& out) const
{
    if (n < 0)
        return false;
    for (int i = 0; i < kSlotCount; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (!slot.IsInUse() || slot.lastFrame != m_Frame)
            continue;
        if (n-- == 0)
        {
            out = slot;
            return true;
        }
    }
    return false;
}

int TouchTracker::GetTapCountAt(uint64_t microseconds, Vector2f position)
{
    int tapCount = 0;
    for (int i = 0; i < kSlotCount; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (slot.IsInUse() && IsWithinTapTime(slot.lastTimestamp, microseconds) &&
            IsInsideTapRadius(slot.position, position) && slot.tapCount > tapCount)
            tapCount = slot.tapCount;
    }
    return tapCount;
}

bool TouchTracker::HasPointer(int32_t pointerId) const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Slots[i].IsInUse() && m_Slots[i].pointerId == pointerId)
            return true;
    }
    return false;
}

int TouchTracker::CollectSlots(int32_t pointerId, TouchSlot** out)
{
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Slots[i].IsInUse() && m_Slots[i].pointerId == pointerId)
            out[count++] = &m_Slots[i];
    }
    return count;
}

TouchSlot* TouchTracker::AllocateTouch()
{
    int freeId = -1;
    for (int id = 0; id < kSlotCount && freeId < 0; ++id)
        freeId = (m_UsedIds & (1u << id)) == 0 ? id : -1;
    if (freeId < 0)
        return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (!slot.IsInUse())
        {
            slot = TouchSlot();
            slot.touchId = freeId;
            m_UsedIds |= 1u << freeId;
            return &slot;
        }
    }
    return nullptr;
}

void TouchTracker::ExpireTouch(TouchSlot& slot)
{
    if (!slot.IsInUse())
    {
        ReportError("Trying to expire empty touch slot!");
        return;
    }
    m_UsedIds &= ~(1u << slot.touchId);
    slot = TouchSlot();
}

bool TouchTracker::IsMultiTouchEnabled() const
{
    return !m_MouseMode && m_MultiTouchEnabled;
}

void TouchTracker::SetMultiTouchEnabled(bool enabled)
{
    if (!m_MouseMode)
        m_MultiTouchEnabled = enabled;
}

float TouchTracker::GetTapRadiusSquared()
{
    if (!m_TapRadiusComputed)
    {
        const float radius = m_Dpi * kTapRadiusCentimetres * kInchesPerCentimetre;
        m_TapRadiusSquared = radius * radius;
        m_TapRadiusComputed = true;
    }
    return m_TapRadiusSquared;
}

bool TouchTracker::IsInsideTapRadius(Vector2f a, Vector2f b)
{
    return TouchDistanceSquared(a, b) < GetTapRadiusSquared();
}

void TouchTracker::ExpireStaleTouches(uint64_t microseconds)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (slot.IsInUse() && slot.lastFrame < m_Frame && IsTouchPhaseEnded(slot.phase) &&
            microseconds > slot.lastTimestamp && microseconds - slot.lastTimestamp > kTapTimeoutMicroseconds)
            ExpireTouch(slot);
    }
}

void TouchTracker::RenumberToLowestId(TouchSlot& slot)
{
    for (int id = 0; id < slot.touchId; ++id)
    {
        if ((m_UsedIds & (1u << id)) == 0)
        {
            m_UsedIds = (m_UsedIds & ~(1u << slot.touchId)) | (1u << id);
            slot.touchId = id;
            return;
        }
    }
}
