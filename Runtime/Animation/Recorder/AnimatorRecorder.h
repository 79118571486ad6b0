#pragma once
// An Animator's recording: per evaluated frame, contiguous copies of its avatar memory and its
// controller memory and the time since the first frame. A bounded recording is a ring that
// overwrites its oldest frame once full; an unbounded one grows. Playback seeks a time and restores
// the Animator from the chosen frame's copies. Main thread, like the Animator that owns it.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

struct AvatarMemory;
struct ControllerMemory;

class AnimatorRecorder
{
public:
    /// The most frames a bounded recording keeps.
    static constexpr int32_t kMaxFrameCount = 10000;

    /// One recorded frame; both blocks belong to the recorder.
    struct Frame
    {
        AvatarMemory* avatarMemory = nullptr;
        /// Null for an Animator without a controller.
        ControllerMemory* controllerMemory = nullptr;
        float time = 0.0f;
    };

    /// What Seek chose: the frame's blocks (null for an empty recorder) and its time.
    struct SeekResult
    {
        const AvatarMemory* avatarMemory = nullptr;
        const ControllerMemory* controllerMemory = nullptr;
        float time = 0.0f;
    };

    /// No frames and not initialised; the frame blocks come from `label` (the Animator's).
    explicit AnimatorRecorder(MemLabelIdentifier label);
    virtual ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    /// Discards every frame and starts a recording of at most `frameCount` frames; 0 or less
    /// records without limit, above kMaxFrameCount is warned about and clamped.
    void Init(int32_t frameCount);
    /// Copies both memories into a new frame timed the current frame's time plus `deltaTime` (0
    /// for the first). Before any Init it warns and stores nothing.
    void RecordFrame(AvatarMemory& avatarMemory, ControllerMemory* controllerMemory, float deltaTime);
    /// The last frame not later than `time` (the first when all are later); it becomes current, and
    /// its state machines are told to rebind their clips at their next step.
    SeekResult Seek(float time);

    /// Times of the current, first and last frame; −1 while nothing is recorded.
    float GetCurrentTime() const;
    float GetStartTime() const;
    float GetStopTime() const;

    /// −1 before Init, 0 unbounded, else the ring's capacity.
    int32_t GetFrameCount() const { return m_FrameCount; }
    /// Frames kept now (the ring's filled slots or the unbounded list's length).
    int32_t GetRecordedFrameCount() const;

private:
    float TimeAt(int32_t index) const { return index < 0 ? -1.0f : m_Frames[size_t(index)].time; }
    // A compare, not a division: this runs for every recorded frame.
    int32_t Next(int32_t index) const { return m_FrameCount > 0 && index + 1 >= m_FrameCount ? 0 : index + 1; }
    void FreeFrame(Frame& frame);
    void FreeAllFrames();
    // A block of the recorder's label holding `bytes` or the plan's block; null when the
    // allocation fails.
    void* CopyBlock(const dynamic_array<uint8_t>& bytes);
    void* CopyBlock(const BlobCopyPlan& plan);
    // `memory` laid out as one block by the blob writer, through `plan` when it still fits.
    template<class T>
    void* WriteBlock(T& memory, uint64_t alignment, BlobCopyPlan& plan);

    dynamic_array<Frame> m_Frames{kMemDynamicArray};
    int32_t m_FrameCount = -1;
    int32_t m_First = -1;
    int32_t m_Last = -1;
    int32_t m_Current = -1;
    MemLabelIdentifier m_Label;
    // The blob writer and its output, kept between frames so that neither grows again each time,
    // and the copy plans of the last walk of each memory.
    BlobWriteTransfer m_Writer{kMemDynamicArray};
    dynamic_array<uint8_t> m_Scratch{kMemDynamicArray};
    BlobCopyPlan m_AvatarPlan{kMemDynamicArray};
    BlobCopyPlan m_ControllerPlan{kMemDynamicArray};
};
