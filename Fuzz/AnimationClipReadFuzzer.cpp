// The stored form of animation clips (class 74) from untrusted bytes, read by the binary read or
// type-checked under the current layout at class version 6, 5 or 4, then used as a player would:
// every curve and the muscle clip sampled at five times, the events fired over a long looping
// interval. Checked on every input:
// - no read runs past its bytes or leaves a field open; a read that found corrupt data leaves a
//   clip without curves, events or muscle clip;
// - a muscle clip that survives the read is one the sampler can read (it is sampled);
// - firing ends after a bounded number of events;
// - an accepted uncompressed clip written back and read again keeps its bytes from then on.
//
// Input: byte 0 picks the read (bit 0: type-checked; bits 1-2: stored version 6, 5 or 4 for the
// type-checked read); the rest is the object's bytes.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kSampleTimes[] = {-1.0f, 0.0f, 0.25f, 1.0f, 7.5f};

struct AnimationClipFuzzState
{
    AnimationClipFuzzState()
    {
        AnimationClip* clip = NewClip();
        for (int32_t version : {6, 5, 4})
        {
            TypeTree* tree = new TypeTree(kMemTempAlloc);
            TypeTreeBuildTransfer build;
            build.Init(tree, 0, clip, 256);
            build.TransferRoot(*clip, "AnimationClip");
            tree->GetNode(tree->Root()).m_Version = int16_t(version);
            layouts.push_back(tree);
        }
        DestroyObjectInstance(clip);
    }

    static AnimationClip* NewClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(clip != nullptr, "a clip to read into could not be made");
        return clip;
    }

    std::vector<TypeTree*> layouts;
};

bool ReadClip(AnimationClipFuzzState& state, AnimationClip& clip, uint8_t selector, const uint8_t* data, size_t size)
{
    if ((selector & 1) == 0)
        return ReadFuzzRoot(clip, "AnimationClip", data, size);
    const size_t layout = size_t((selector >> 1) & 3) % state.layouts.size();
    return ReadTypeCheckedFuzzRoot(*state.layouts[layout], clip, "AnimationClip", data, size, 0);
}

size_t g_Fired = 0;

void CountFired(const AnimationEvent&, Object*, const void*, const void*)
{
    ++g_Fired;
}

void UseClip(AnimationClip& clip)
{
    volatile float sink = 0.0f;
    for (float time : kSampleTimes)
    {
        for (const QuaternionCurve& curve : clip.GetRotationCurves())
            sink = sink + curve.curve.Evaluate(time).w;
        for (dynamic_array<Vector3Curve>* curves : {&clip.GetEulerCurves(), &clip.GetPositionCurves(), &clip.GetScaleCurves()})
        {
            for (const Vector3Curve& curve : *curves)
                sink = sink + curve.curve.Evaluate(time).x;
        }
        for (const FloatCurve& curve : clip.GetFloatCurves())
            sink = sink + curve.curve.Evaluate(time);
    }
    float start = 0.0f;
    float stop = 0.0f;
    clip.GetRange(start, stop);

    if (const ClipMuscleConstant* muscle = clip.GetMuscleClip())
    {
        if (const Clip* blob = muscle->m_Clip.Get())
        {
            ChainedBlobAllocator scratch(kMemTempAlloc);
            ClipSampleCache* cache = CreateClipSampleCache(*blob, scratch);
            std::vector<float> values(size_t(blob->GetCurveCount()) + 1);
            if (cache != nullptr)
            {
                for (float time : kSampleTimes)
                    SampleClip(*blob, time, *cache, values.data());
            }
            DestroyClipSampleCache(cache, scratch);
            scratch.Release();
        }
    }

    AnimationEventFireRequest request;
    request.from = 0.0f;
    request.to = 1.0e6f;
    request.fire = &CountFired;
    g_Fired = 0;
    clip.FireAnimationEvents(request, nullptr);
    QUELT_FUZZ_CHECK(g_Fired <= clip.GetEvents().size() * 1000 + 1000, "firing walked more passes than its bound");
}

// A muscle clip as a stored clip holds it, for the seeds: read into a clip type-checked, it gives
// the clip a streamed curve (frames at 0, 1 and 3 and the closing frame), a dense curve of three
// rows at rate 10 and two constants.
struct SeedMuscleClip
{
    ChainedBlobAllocator blobs{kMemTempAlloc};
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
    uint32_t size = 1832;

    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(size, "m_MuscleClipSize");
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(*muscle, "m_MuscleClip");
        transfer.SetBlobAllocator(nullptr);
    }
};

uint32_t Bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

void FillSeedMuscleClip(SeedMuscleClip& seed)
{
    Clip* blob = new (seed.blobs.Allocate(sizeof(Clip), 8)) Clip();
    seed.muscle->m_Clip = blob;
    const uint32_t words[] = {Bits(0.0f), 1, 0, Bits(0.0f), Bits(0.0f), Bits(1.0f), Bits(0.0f), Bits(1.0f), 1, 0,
        Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(1.0f), Bits(3.0f), 1, 0, Bits(0.5f), Bits(0.0f), Bits(0.0f), Bits(1.0f),
        Bits(1.0e30f), 1, 0, Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(2.0f),
        Bits(std::numeric_limits<float>::infinity()), 0};
    AllocateBlobArray(blob->m_StreamedClip.data, uint32_t(sizeof(words) / 4), seed.blobs);
    std::memcpy(blob->m_StreamedClip.data.data(), words, sizeof(words));
    blob->m_StreamedClip.curveCount = 1;
    blob->m_DenseClip.m_FrameCount = 3;
    blob->m_DenseClip.m_CurveCount = 1;
    blob->m_DenseClip.m_SampleRate = 10.0f;
    AllocateBlobArray(blob->m_DenseClip.m_SampleArray, 3, seed.blobs);
    for (uint32_t i = 0; i < 3; ++i)
        blob->m_DenseClip.m_SampleArray[i] = float(i);
    AllocateBlobArray(blob->m_ConstantClip.data, 2, seed.blobs);
    blob->m_ConstantClip.data[0] = 4.0f;
    blob->m_ConstantClip.data[1] = 5.0f;
    AllocateBlobArray(seed.muscle->m_ValueArrayDelta, 4, seed.blobs);
    seed.muscle->m_StopTime = 3.0f;
    seed.muscle->m_LoopTime = true;
}

void FillSeedCurves(AnimationClip& clip)
{
    FloatCurve position;
    position.path = "Root/Hips";
    position.attribute = "m_LocalPosition.x";
    position.classID = Transform::GetClassTypeRecord();
    for (int i = 0; i < 6; ++i)
        position.curve.m_Curve.push_back(Keyframe<float>(float(i) * 0.2f, float(i % 3), 0.5f, -0.5f));
    clip.GetFloatCurves().push_back(position);
    Vector3Curve scale;
    scale.path = "Root";
    for (int i = 0; i < 5; ++i)
        scale.curve.m_Curve.push_back(Keyframe<Vector3f>(float(i) * 0.25f, Vector3f(1.0f, float(i), 2.0f)));
    clip.GetScaleCurves().push_back(scale);
    QuaternionCurve turn;
    turn.path = "Root/Hips/Spine";
    for (int i = 0; i < 4; ++i)
        turn.curve.m_Curve.push_back(Keyframe<Quaternionf>(float(i) * 0.5f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
    clip.GetRotationCurves().push_back(turn);
    PPtrCurve sprites;
    sprites.path = "Root";
    sprites.attribute = "m_Sprite";
    sprites.curve.push_back(PPtrKeyframe{0.0f, 0});
    sprites.curve.push_back(PPtrKeyframe{1.0f, 0});
    clip.GetPPtrCurves().push_back(sprites);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Footstep";
    clip.AddEvent(event);
}

void WriteSeeds(AnimationClipFuzzState& state, const std::string& folder)
{
    AnimationClip* clip = AnimationClipFuzzState::NewClip();
    clip->SetName("Walk");
    WriteFuzzSeedFile(folder, "empty-binary", 0, WriteFuzzRoot(*clip, "AnimationClip"));
    FillSeedCurves(*clip);
    const std::vector<uint8_t> plain = WriteFuzzRoot(*clip, "AnimationClip");
    WriteFuzzSeedFile(folder, "curves-binary", 0, plain);
    WriteFuzzSeedFile(folder, "curves-type-checked", 1, plain);
    WriteFuzzSeedFile(folder, "curves-version-5", 1 | 2, plain);
    WriteFuzzSeedFile(folder, "curves-version-4", 1 | 4, plain);
    clip->SetCompressed(true);
    const std::vector<uint8_t> compressed = WriteFuzzRoot(*clip, "AnimationClip");
    WriteFuzzSeedFile(folder, "compressed-binary", 0, compressed);
    WriteFuzzSeedFile(folder, "compressed-type-checked", 1, compressed);
    DestroyObjectInstance(clip);

    clip = AnimationClipFuzzState::NewClip();
    clip->SetName("Muscle");
    SeedMuscleClip seed;
    FillSeedMuscleClip(seed);
    TypeTree* layout = BuildFuzzStoredLayout(SeedMuscleClip(), "AnimationClip");
    const std::vector<uint8_t> muscleBytes = WriteFuzzRoot(seed, "AnimationClip");
    ReadTypeCheckedFuzzRoot(*layout, *clip, "AnimationClip", muscleBytes.data(), muscleBytes.size(), 0);
    delete layout;
    QUELT_FUZZ_CHECK(clip->GetMuscleClip() != nullptr, "the seed's muscle clip was refused");
    const std::vector<uint8_t> muscle = WriteFuzzRoot(*clip, "AnimationClip");
    WriteFuzzSeedFile(folder, "muscle-binary", 0, muscle);
    WriteFuzzSeedFile(folder, "muscle-type-checked", 1, muscle);
    DestroyObjectInstance(clip);
    (void)state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationClipFuzzState& state = FuzzObjectState<AnimationClipFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    AnimationClip* clip = AnimationClipFuzzState::NewClip();
    const bool accepted = ReadClip(state, *clip, selector, data + 1, size - 1);
    if (!accepted)
    {
        QUELT_FUZZ_CHECK(clip->GetFloatCurves().empty() && clip->GetEvents().empty() && clip->GetMuscleClip() == nullptr,
            "a corrupt read left part of a clip");
    }
    UseClip(*clip);
    if (accepted && !clip->IsCompressed())
    {
        // The stored muscle clip size is kept as it was read, and checked against what follows it:
        // a written clip may be read once into another form (a size its own bytes cannot hold is
        // refused), after which its bytes stay as they are.
        const std::vector<uint8_t> written = WriteFuzzRoot(*clip, "AnimationClip");
        AnimationClip* again = AnimationClipFuzzState::NewClip();
        QUELT_FUZZ_CHECK(ReadFuzzRoot(*again, "AnimationClip", written.data(), written.size()), "a written clip was refused");
        const std::vector<uint8_t> settled = WriteFuzzRoot(*again, "AnimationClip");
        AnimationClip* third = AnimationClipFuzzState::NewClip();
        QUELT_FUZZ_CHECK(ReadFuzzRoot(*third, "AnimationClip", settled.data(), settled.size()), "a written clip was refused");
        QUELT_FUZZ_CHECK(WriteFuzzRoot(*third, "AnimationClip") == settled, "a written clip read back as another");
        DestroyObjectInstance(third);
        DestroyObjectInstance(again);
    }
    DestroyObjectInstance(clip);
    return 0;
}
