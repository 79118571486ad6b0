#include "Runtime/Animation/Recorder/AnimatorRecorder.h"

#include <cstring>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

AnimatorRecorder::AnimatorRecorder(MemLabelIdentifier label) : m_Label(label) {}

AnimatorRecorder::~AnimatorRecorder()
{
    FreeAllFrames();
}

void AnimatorRecorder::FreeFrame(Frame& frame)
{
    if (frame.avatarMemory != nullptr)
        FreeMemory(frame.avatarMemory, m_Label);
    if (frame.controllerMemory != nullptr)
        FreeMemory(frame.controllerMemory, m_Label);
    frame = Frame{};
}

void AnimatorRecorder::FreeAllFrames()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
}

void AnimatorRecorder::Init(int32_t frameCount)
{
    FreeAllFrames();
    if (frameCount <= 0)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
        {
            // "where" is the message's own wording: scripts and tools match it as it stands.
            ReportWarning("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
            frameCount = kMaxFrameCount;
        }
        m_Frames.resize_initialized(size_t(frameCount), Frame{});
        m_FrameCount = int32_t(m_Frames.size());
    }
    m_First = m_Last = m_Current = -1;
}

void* AnimatorRecorder::CopyBlock(const BlobCopyPlan& plan)
{
    if (plan.GetSize() == 0)
        return nullptr;
    void* block = AllocateMemory(plan.GetSize(), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
    if (block != nullptr)
        plan.Write(static_cast<uint8_t*>(block));
    return block;
}

void* AnimatorRecorder::CopyBlock(const dynamic_array<uint8_t>& bytes)
{
    if (bytes.empty())
        return nullptr;
    void* block = AllocateMemory(bytes.size(), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
    if (block != nullptr)
        std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

template<class T>
void* AnimatorRecorder::WriteBlock(T& memory, uint64_t alignment, BlobCopyPlan& plan)
{
    // An Animator's memories keep their shape from frame to frame: the walk is made once, and
    // then again only when a pointer or a count it went by has changed.
    if (plan.Matches(&memory))
        return CopyBlock(plan);
    if (!m_Writer.Init(m_Scratch, 0, -2))
        return nullptr;
    m_Writer.CapturePlan(&plan);
    m_Writer.WriteRoot(memory, alignment);
    return plan.IsReady() ? CopyBlock(plan) : CopyBlock(m_Scratch);
}

void AnimatorRecorder::RecordFrame(AvatarMemory& avatarMemory, ControllerMemory* controllerMemory, float deltaTime)
{
    if (m_FrameCount < 0)
    {
        ReportWarning("Could not record Animator. Frame allocation has failed.");
        return;
    }
    const float time = m_First == -1 ? 0.0f : TimeAt(m_Current) + deltaTime;

    Frame frame;
    frame.avatarMemory = static_cast<AvatarMemory*>(WriteBlock(avatarMemory, 16, m_AvatarPlan));
    if (controllerMemory != nullptr)
        frame.controllerMemory = static_cast<ControllerMemory*>(WriteBlock(*controllerMemory, 8, m_ControllerPlan));
    frame.time = time;
    if (frame.avatarMemory == nullptr || (controllerMemory != nullptr && frame.controllerMemory == nullptr))
    {
        // A frame that would restore only half the Animator is worse than none.
        FreeFrame(frame);
        ReportWarning("Could not record Animator. Frame allocation has failed.");
        return;
    }

    const int32_t index = Next(m_Current);
    if (index == m_First || m_First == -1)
        m_First = m_First == -1 ? 0 : Next(m_First);
    m_Current = m_Last = index;
    if (m_FrameCount > 0 || size_t(index) < m_Frames.size())
    {
        // A ring slot, or (unbounded, after a seek back) a frame past the new last one: either way
        // the frame there is no longer reachable and its blocks go.
        FreeFrame(m_Frames[size_t(index)]);
        m_Frames[size_t(index)] = frame;
    }
    else
        m_Frames.push_back(frame);
}

AnimatorRecorder::SeekResult AnimatorRecorder::Seek(float time)
{
    if (m_First == -1)
        return {};
    int32_t chosen = -1;
    for (int32_t index = m_First;; index = Next(index))
    {
        // A NaN time is later than no frame: the walk ends at the last frame.
        if (m_Frames[size_t(index)].time > time)
            break;
        chosen = index;
        if (index == m_Last)
            break;
    }
    if (chosen == -1)
        chosen = m_First;
    m_Current = chosen;

    const Frame& frame = m_Frames[size_t(chosen)];
    if (ControllerMemory* controller = frame.controllerMemory)
    {
        for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
            controller->GetStateMachineMemory(i)->m_ResetPlayableGraph = true;
    }
    return {frame.avatarMemory, frame.controllerMemory, frame.time};
}

float AnimatorRecorder::GetCurrentTime() const
{
    return TimeAt(m_Current);
}

float AnimatorRecorder::GetStartTime() const
{
    return m_Current < 0 ? -1.0f : TimeAt(m_First);
}

float AnimatorRecorder::GetStopTime() const
{
    return m_Current < 0 ? -1.0f : TimeAt(m_Last);
}

int32_t AnimatorRecorder::GetRecordedFrameCount() const
{
    if (m_First == -1)
        return 0;
    if (m_FrameCount > 0)
        return (m_Last - m_First + m_FrameCount) % m_FrameCount + 1;
    return m_Last - m_First + 1;
}
