// Clip blobs (streamed words, dense samples, constants) and a muscle clip's slots and options from
// untrusted bytes; when the muscle clip passes its validation it is sampled at 64 times drawn from
// the input (forward, backward, infinities, NaN), and root motion and the human pose are evaluated
// between each two. Checked on every input:
// - nothing is read or written out of bounds, and no seek runs on (the walk stops at the data's end);
// - every block the records take is returned ("Animation" live bytes end where they started).
//
// Input: a header of counts (streamed words, streamed curves, dense frames and curves, rate and
// begin time, dense samples, constants, value deltas), then the words, the samples, the
// constants, one byte per slot (0xFF: no curve, else a curve number, possibly out of range), the
// option bytes and 64 sample times as raw float bits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
float FloatBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

template<typename T>
void FillArray(BlobArray<T>& array, uint32_t count, FuzzByteReader& reader, ChainedBlobAllocator& blobs)
{
    if (!AllocateBlobArray(array, count, blobs))
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = reader.U32();
        std::memcpy(&array[i], &bits, sizeof(T));
    }
}

void Run(FuzzByteReader& reader)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    Clip* clip = CreateClip(blobs);
    if (clip == nullptr)
        return;
    const uint32_t words = reader.Below(2048);
    clip->m_StreamedClip.curveCount = reader.Below(48);
    clip->m_DenseClip.m_FrameCount = int32_t(reader.Below(40)) - 2;
    clip->m_DenseClip.m_CurveCount = reader.Below(12);
    clip->m_DenseClip.m_SampleRate = FloatBits(reader.U32());
    clip->m_DenseClip.m_BeginTime = FloatBits(reader.U32());
    const uint32_t samples = reader.Below(512);
    const uint32_t constants = reader.Below(16);
    const uint32_t deltaSlack = reader.Below(3);  // 1: one delta per curve; else one more or fewer
    FillArray(clip->m_StreamedClip.data, words, reader, blobs);
    FillArray(clip->m_DenseClip.m_SampleArray, samples, reader, blobs);
    FillArray(clip->m_ConstantClip.data, constants, reader, blobs);

    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, blobs);
    if (constant == nullptr)
        return;
    const uint64_t curves = clip->GetCurveCount();
    if (deltaSlack != 1)
    {
        const uint64_t count = deltaSlack == 0 && curves > 0 ? curves - 1 : curves + 1;
        AllocateBlobArray(constant->m_ValueArrayDelta, uint32_t(count), blobs);
    }
    for (uint32_t i = 0; i < constant->m_ValueArrayDelta.size(); ++i)
        constant->m_ValueArrayDelta[i] = ValueDelta{FloatBits(reader.U32()), FloatBits(reader.U32())};
    for (int32_t& slot : constant->m_IndexArray)
    {
        const uint8_t byte = reader.Byte();
        slot = byte == 0xFF ? -1 : int32_t(byte % (curves + 2 == 0 ? 1 : curves + 2));
    }
    const uint8_t options = reader.Byte();
    const uint8_t more = reader.Byte();
    constant->m_LoopTime = options & 1;
    constant->m_LoopBlend = options & 2;
    constant->m_LoopBlendOrientation = options & 4;
    constant->m_LoopBlendPositionY = options & 8;
    constant->m_LoopBlendPositionXZ = options & 16;
    constant->m_KeepOriginalOrientation = options & 32;
    constant->m_KeepOriginalPositionY = options & 64;
    constant->m_KeepOriginalPositionXZ = options & 128;
    constant->m_HeightFromFeet = more & 1;
    constant->m_Mirror = more & 2;
    const bool human = more & 4;
    constant->m_OrientationOffsetY = FloatBits(reader.U32());
    constant->m_StopTime = FloatBits(reader.U32());

    if (FindMuscleClipFault(*constant, 0) == nullptr)
    {
        ClipSampleCache* cache = CreateClipSampleCache(*clip, blobs);
        std::vector<float> previous(size_t(curves) + 1), current(size_t(curves) + 1);
        if (cache != nullptr)
        {
            ClipEvaluationInput input;
            input.speed = (more & 8) != 0 ? -1.0f : 1.0f;
            input.mirror = (more & 16) != 0;
            input.accumulateLoops = (more & 32) != 0;
            for (int i = 0; i < 64; ++i)
            {
                input.previousTime = input.time;
                input.time = FloatBits(reader.U32());
                std::swap(previous, current);
                SampleClip(*clip, input.time, *cache, current.data());
                RootMotionOutput motion;
                EvaluateRootMotion(*constant, input, previous.data(), current.data(), motion, human);
                HumanPose pose;
                HumanPoseClear(pose);
                EvaluateClipHumanPose(*constant, input, current.data(), motion, pose);
                for (uint32_t c = 0; c < curves; ++c)
                    SampleClipCurve(*clip, *cache, c, input.time);
            }
            BuildClipMuscleStartStop(*constant, human, blobs);
            ComputeClipAverageSpeed(*constant, 1 + (more >> 6), blobs);
        }
        DestroyClipSampleCache(cache, blobs);
    }
    blobs.Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t before = GetMemoryManager().GetLiveBytes(kMemAnimation);
    FuzzByteReader reader(data, size);
    Run(reader);
    QUELT_FUZZ_CHECK(GetMemoryManager().GetLiveBytes(kMemAnimation) == before, "an animation block was not returned");
    return 0;
}
