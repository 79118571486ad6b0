// A legacy Animation component (class 111) and its clips (class 74) from untrusted bytes, with an
// override controller (class 221), then driven as scripts and the player loop drive them: a fuzzed
// sequence of Play, CrossFade, Blend, PlayQueued, Stop, AddClip, RemoveClip, speed, time,
// wrap-mode, layer and mixing calls and frame steps at any float time, with the component on a
// GameObject that has a child, and override calls (clips of the input as originals and overrides,
// names, purges, targets including itself and a second override, early destruction). Checked on
// every input:
// - nothing is read or written out of bounds and no walk runs on (every loop of an update is
//   bounded by the states and the clip's events);
// - the queue never holds a clone that is no longer in the state list (no use after free);
// - "Animation" and "BaseObject" live bytes are back where they started once everything is
//   destroyed.
//
// Input: byte 0: bit 0 reads the component type-checked, bit 1 under its version-2 layout; bits
// 2-3 the number of clips (0-3); bit 4 runs it with the world playing; bit 5 destroys the clips
// before the override controller. Then the component's length (2 bytes) and bytes; per clip a legacy
// flag byte, a length (2 bytes) and the bytes; a length and the override controller's bytes; the
// rest is the call sequence, one byte a call followed by its arguments.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzComponentRecords.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Tests/StoredAnimationVersion2.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
constexpr int32_t kOverrideControllerClassID = 221;
constexpr size_t kMaxCalls = 4096;

struct LegacyAnimationFuzzState
{
    LegacyAnimationFuzzState()
    {
        Animation::InitializeClass();
        AnimatorOverrideController::InitializeClass();
        current = BuildFuzzClassLayout<Animation>("Animation");
        version2 = BuildFuzzStoredLayout(StoredAnimationVersion2(), "Animation");
    }
    TypeTree* current = nullptr;
    TypeTree* version2 = nullptr;
};

float FloatBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::vector<uint8_t> TakeBlock(FuzzByteReader& reader)
{
    const uint32_t length = uint32_t(reader.Byte()) | (uint32_t(reader.Byte()) << 8);
    std::vector<uint8_t> block;
    for (uint32_t i = 0; i < length && !reader.AtEnd(); ++i)
        block.push_back(reader.Byte());
    return block;
}

AnimationClip* ReadClip(FuzzByteReader& reader)
{
    const bool legacy = (reader.Byte() & 1) != 0;
    const std::vector<uint8_t> bytes = TakeBlock(reader);
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(clip != nullptr, "a clip to read into could not be made");
    ReadFuzzRoot(*clip, "AnimationClip", bytes.data(), bytes.size());
    clip->SetLegacy(legacy);
    clip->ApplyLoadedState(0);
    return clip;
}

// The override controller is read through its own transfer and applied as a loaded asset; its
// stored target and clips are whatever instance IDs the bytes name.
AnimatorOverrideController* ReadOverrideController(FuzzByteReader& reader)
{
    const std::vector<uint8_t> bytes = TakeBlock(reader);
    const TypeRecord* type = FindTypeByPersistentID(kOverrideControllerClassID);
    QUELT_FUZZ_CHECK(type != nullptr && type->factory != nullptr, "the override controller class cannot be made");
    auto* controller = static_cast<AnimatorOverrideController*>(CreateObjectOfType(type));
    QUELT_FUZZ_CHECK(controller != nullptr, "an override controller to read into could not be made");
    ReadFuzzRoot(*controller, "AnimatorOverrideController", bytes.data(), bytes.size());
    controller->ApplyLoadedState(0);
    return controller;
}

void CheckQueue(const Animation& animation)
{
    for (const Animation::QueuedAnimation& entry : animation.GetQueue())
    {
        bool listed = false;
        for (const AnimationState* state : animation.GetStates())
            listed = listed || state == entry.state;
        QUELT_FUZZ_CHECK(listed, "a queue entry outlived its clone");
    }
}

struct Scene
{
    Animation* animation = nullptr;
    AnimatorOverrideController* overrideController = nullptr;
    std::vector<AnimationClip*> clips;
    GameObject* child = nullptr;
    double time = 0.0;
};

core::string PickName(FuzzByteReader& reader, const Scene& scene)
{
    const uint8_t pick = reader.Byte();
    const std::vector<AnimationState*> states(scene.animation->GetStates().begin(), scene.animation->GetStates().end());
    if ((pick & 3) == 0 && !states.empty())
        return states[(pick >> 2) % states.size()]->GetName();
    if ((pick & 3) == 1 && !scene.clips.empty())
        return core::string(scene.clips[(pick >> 2) % scene.clips.size()]->GetName());
    if ((pick & 3) == 2)
        return core::string("");
    return core::string("Walk - Queued Clone");
}

AnimationState* PickState(FuzzByteReader& reader, Scene& scene)
{
    const uint8_t pick = reader.Byte();
    const dynamic_array<AnimationState*>& states = scene.animation->GetStates();
    return states.empty() ? nullptr : states[pick % states.size()];
}

// A clip of the input, 0, or an ID no clip has.
int32_t PickClipID(FuzzByteReader& reader, const Scene& scene)
{
    const uint8_t pick = reader.Byte();
    if ((pick & 3) == 0 || scene.clips.empty())
        return (pick & 4) != 0 ? 0 : -int32_t(pick);
    return scene.clips[(pick >> 2) % scene.clips.size()]->GetInstanceID();
}

void RunOverrideCall(FuzzByteReader& reader, Scene& scene)
{
    AnimatorOverrideController* controller = scene.overrideController;
    const uint8_t what = reader.Byte();
    if (controller == nullptr)
        return;
    switch (what % 10)
    {
    case 0:
    {
        const int32_t original = PickClipID(reader, scene);
        controller->SetOverride(original, PickClipID(reader, scene), (what & 0x10) != 0);
        break;
    }
    case 1:
    {
        const int32_t original = PickClipID(reader, scene);
        controller->SetClip(original, PickClipID(reader, scene), (what & 0x10) != 0);
        break;
    }
    case 2:
    {
        const core::string name = PickName(reader, scene);
        controller->SetClipByName(name.c_str(), PickClipID(reader, scene), (what & 0x10) != 0);
        break;
    }
    case 3:
        controller->PurgeUnusedOverrides();
        break;
    case 4:
    {
        // Read back everything a player or a script asks of it.
        (void)controller->GetAnimationSetBindings();
        (void)controller->GetControllerConstant(true);
        (void)controller->GetAnimationClips();
        (void)controller->GetStateMachineBehaviours();
        (void)controller->GetStateMachineBehaviourVectorDescription();
        const int32_t original = PickClipID(reader, scene);
        (void)controller->GetClip(original, (what & 0x10) != 0);
        (void)controller->GetOverrideClip(original);
        (void)controller->GetOriginalClip(reader.I32());
        (void)controller->GetClipByName(PickName(reader, scene).c_str(), (what & 0x20) != 0);
        break;
    }
    case 5:
    {
        // Itself, a second override controller (both refused), nothing, or any ID.
        const uint8_t target = reader.Byte();
        if ((target & 3) == 0)
            controller->SetController(controller->GetInstanceID());
        else if ((target & 3) == 1)
        {
            auto* other = static_cast<AnimatorOverrideController*>(CreateObjectOfType(AnimatorOverrideController::GetClassTypeRecord()));
            other->SetController(controller->GetInstanceID());
            controller->SetController(other->GetInstanceID());
            DestroyObjectInstance(other);
        }
        else if ((target & 3) == 2)
            controller->SetController(0);
        else
            controller->SetController(PickClipID(reader, scene));
        break;
    }
    case 6:
        controller->SendNotification();
        break;
    case 7:
        controller->RebuildCaches();
        break;
    case 8:
        controller->ClearCaches();
        break;
    default:
        DestroyObjectInstance(controller);
        scene.overrideController = nullptr;
        break;
    }
}

void RunCall(FuzzByteReader& reader, Scene& scene)
{
    Animation& animation = *scene.animation;
    const uint8_t call = reader.Byte();
    switch (call % 17)
    {
    case 0:
        animation.Play(PickName(reader, scene), int32_t(reader.Byte() % 6));
        break;
    case 1:
    {
        const core::string name = PickName(reader, scene);
        animation.CrossFade(name, FloatBits(reader.U32()), int32_t(reader.Byte() % 6));
        break;
    }
    case 2:
    {
        const core::string name = PickName(reader, scene);
        const float weight = FloatBits(reader.U32());
        animation.Blend(name, weight, FloatBits(reader.U32()));
        break;
    }
    case 3:
    {
        const core::string name = PickName(reader, scene);
        const float fade = (reader.Byte() & 1) != 0 ? FloatBits(reader.U32()) : 0.0f;
        animation.QueueCrossFade(name, fade, int32_t(reader.Byte() % 3), int32_t(reader.Byte() % 6));
        break;
    }
    case 4:
        animation.Stop();
        break;
    case 5:
        animation.Stop(PickName(reader, scene));
        break;
    case 6:
        if (!scene.clips.empty())
        {
            AnimationClip& clip = *scene.clips[reader.Byte() % scene.clips.size()];
            const core::string name = PickName(reader, scene);
            const uint8_t range = reader.Byte();
            const int32_t first = (range & 1) != 0 ? reader.I32() : Animation::kFullRangeFirst;
            const int32_t last = (range & 2) != 0 ? reader.I32() : Animation::kFullRangeLast;
            animation.AddClip(clip, name, first, last, (range & 4) != 0);
        }
        break;
    case 7:
        if ((reader.Byte() & 1) != 0 && !scene.clips.empty())
            animation.RemoveClip(scene.clips[reader.Byte() % scene.clips.size()]->GetInstanceID());
        else
            animation.RemoveClip(PickName(reader, scene));
        break;
    case 8:
        if (AnimationState* state = PickState(reader, scene))
        {
            const float speed = FloatBits(reader.U32());
            if ((reader.Byte() & 1) != 0)
                state->SetSpeed(speed);
            else
                state->SetSpeedValues(speed);
        }
        break;
    case 9:
        if (AnimationState* state = PickState(reader, scene))
            state->SetTime(FloatBits(reader.U32()));
        break;
    case 10:
    {
        const int32_t mode = reader.I32();
        if (AnimationState* state = (reader.Byte() & 1) != 0 ? PickState(reader, scene) : nullptr)
            state->SetWrapMode(mode);
        else
            animation.SetWrapMode(mode);
        break;
    }
    case 11:
    case 12:
    {
        // A frame at any time the input gives, also backwards, infinite or not a number.
        const float delta = FloatBits(reader.U32());
        scene.time = (reader.Byte() & 1) != 0 ? double(delta) : scene.time + double(delta);
        animation.UpdateAnimation(scene.time);
        break;
    }
    case 13:
        if (AnimationState* state = PickState(reader, scene))
        {
            const uint8_t what = reader.Byte();
            if ((what & 1) != 0)
                state->SetLayer(reader.I32());
            if ((what & 2) != 0)
                state->AddMixingTransform(scene.child->GetTransform()->GetInstanceID(), (what & 4) != 0);
            if ((what & 8) != 0)
                state->RemoveMixingTransform(scene.child->GetTransform()->GetInstanceID());
            if ((what & 16) != 0)
                state->SetEnabled((what & 32) != 0);
            if ((what & 64) != 0)
                state->SetWeight(FloatBits(reader.U32()));
        }
        break;
    case 14:
    {
        const uint8_t what = reader.Byte();
        if ((what & 1) != 0)
            animation.Rewind();
        if ((what & 2) != 0)
            animation.Rewind(PickName(reader, scene));
        if ((what & 4) != 0)
            animation.Sample();
        if ((what & 8) != 0)
            animation.SyncLayer(int32_t(reader.Byte() % 4));
        if ((what & 16) != 0)
            animation.SetCullingType(int32_t(reader.Byte() % 5));
        if ((what & 32) != 0)
            animation.SetAnimatePhysics((what & 64) != 0);
        break;
    }
    case 16:
        RunOverrideCall(reader, scene);
        break;
    default:
        animation.PlayDefault(int32_t(reader.Byte() % 6));
        break;
    }
    CheckQueue(animation);
}

// Seeds: a component naming its clips, clips with curves and events, and call sequences written
// byte by byte in the input's form.
void AppendBlock(std::vector<uint8_t>& seed, const std::vector<uint8_t>& block)
{
    seed.push_back(uint8_t(block.size() & 0xFF));
    seed.push_back(uint8_t(block.size() >> 8));
    seed.insert(seed.end(), block.begin(), block.end());
}

void AppendFloat(std::vector<uint8_t>& seed, float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    seed.insert(seed.end(), bytes, bytes + 4);
}

AnimationClip* MakeSeedClip(const char* name, int32_t wrapMode)
{
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(wrapMode);
    Vector3Curve move;
    move.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(4, 0, 0)));
    move.curve.AddKey(Keyframe<Vector3f>(1.0f, Vector3f(10, 0, 0), Vector3f(2, 0, 0), Vector3f(10, 0, 0)));
    clip->GetPositionCurves().push_back(move);
    FloatCurve child;
    child.path = "Child";
    child.attribute = "m_LocalScale.y";
    child.classID = Transform::GetClassTypeRecord();
    child.curve.AddKey(Keyframe<float>(0.0f, 1.0f));
    child.curve.AddKey(Keyframe<float>(0.5f, 2.0f));
    clip->GetFloatCurves().push_back(child);
    for (float time : {0.1f, 0.5f, 0.9f})
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = "Step";
        clip->AddEvent(event);
    }
    return clip;
}

void WriteSeeds(LegacyAnimationFuzzState& state, const std::string& folder)
{
    Animation* animation = static_cast<Animation*>(CreateObjectOfType(Animation::GetClassTypeRecord()));
    animation->Reset();
    animation->SetWrapMode(2);
    const std::vector<uint8_t> component = WriteFuzzRoot(*animation, "Animation");
    DestroyObjectInstance(animation);
    AnimationClip* walk = MakeSeedClip("Walk", 2);
    AnimationClip* once = MakeSeedClip("Wave", 1);
    AnimationClip* bounce = MakeSeedClip("Bounce", 4);
    const std::vector<uint8_t> clips[] = {WriteFuzzRoot(*walk, "AnimationClip"), WriteFuzzRoot(*once, "AnimationClip"),
        WriteFuzzRoot(*bounce, "AnimationClip")};
    // An override controller with no target, one pair naming a clip of this process (no clip of
    // the fuzzed run has its ID) and one with a null override.
    auto* overrides = static_cast<AnimatorOverrideController*>(CreateObjectOfType(AnimatorOverrideController::GetClassTypeRecord()));
    overrides->EditOverrides().push_back({walk->GetInstanceID(), once->GetInstanceID()});
    overrides->EditOverrides().push_back({bounce->GetInstanceID(), 0});
    const std::vector<uint8_t> storedOverrides = WriteFuzzRoot(*overrides, "AnimatorOverrideController");
    DestroyObjectInstance(overrides);
    DestroyObjectInstance(walk);
    DestroyObjectInstance(once);
    DestroyObjectInstance(bounce);

    struct Seed
    {
        const char* name;
        uint8_t selector;
        std::vector<uint8_t> calls;
        bool withOverrides = false;
    };
    std::vector<uint8_t> play;
    // Add every clip under its own name, play the first, step, cross-fade to the second, step.
    for (uint8_t clip = 0; clip < 3; ++clip)
        play.insert(play.end(), {6, clip, uint8_t(1 | (clip << 2)), 0});
    play.insert(play.end(), {0, 1, 0});
    for (float t : {0.25f, 0.5f, 0.5f})
    {
        play.insert(play.end(), {11});
        AppendFloat(play, t);
        play.push_back(0);
    }
    play.insert(play.end(), {1, 5});
    AppendFloat(play, 0.3f);
    play.push_back(0);
    play.insert(play.end(), {11});
    AppendFloat(play, 0.4f);
    play.push_back(0);

    std::vector<uint8_t> queue = play;
    // Queue the second twice, remove its clip while queued, step on.
    queue.insert(queue.end(), {3, 5, 0, 0, 0, 3, 5, 0, 0, 4, 7, 1, 1, 11});
    AppendFloat(queue, 2.0f);
    queue.push_back(0);

    std::vector<uint8_t> strange = play;
    // Zero and negative speeds, a time that is not a number, an unknown wrap mode, a huge step.
    strange.insert(strange.end(), {8, 0});
    AppendFloat(strange, -1.0f);
    strange.push_back(1);
    strange.insert(strange.end(), {9, 0});
    AppendFloat(strange, std::numeric_limits<float>::quiet_NaN());
    strange.insert(strange.end(), {10, 3, 0, 0, 0, 1, 0, 12});
    AppendFloat(strange, 1.0e30f);
    strange.push_back(1);

    std::vector<uint8_t> overrideCalls = play;
    // Override each clip by the next, read everything back, purge, try itself and a second
    // override as its target, then step and destroy it while the component plays on.
    for (uint8_t clip = 0; clip < 3; ++clip)
        overrideCalls.insert(overrideCalls.end(), {16, 0, uint8_t(1 | (clip << 2)), uint8_t(1 | (((clip + 1) % 3) << 2))});
    overrideCalls.insert(overrideCalls.end(), {16, 4, 1, 0, 0, 0, 0, 1, 16, 2, 1, 5, 16, 3, 16, 5, 0, 16, 5, 1, 16, 4, 1, 0,
                                                   0, 0, 0, 1, 16, 7, 11});
    AppendFloat(overrideCalls, 0.25f);
    overrideCalls.insert(overrideCalls.end(), {0, 16, 9, 11});
    AppendFloat(overrideCalls, 0.25f);
    overrideCalls.push_back(0);

    const Seed seeds[] = {{"play-and-cross-fade", 0x10 | 3 << 2, play}, {"queued-clone-removed", 0x10 | 3 << 2, queue},
        {"odd-speeds-and-times", 3 << 2 | 1, strange}, {"version-2-culled", 0x10 | 3 << 2 | 1 | 2, play},
        {"override-controller", 0x20 | 0x10 | 3 << 2, overrideCalls, true}};
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> stored = component;
        StoredAnimationVersion2 older;
        if ((seed.selector & 2) != 0)
            stored = WriteFuzzRoot(older, "Animation");
        AppendBlock(bytes, stored);
        for (const std::vector<uint8_t>& clip : clips)
        {
            bytes.push_back(1);
            AppendBlock(bytes, clip);
        }
        AppendBlock(bytes, seed.withOverrides ? storedOverrides : std::vector<uint8_t>());
        bytes.insert(bytes.end(), seed.calls.begin(), seed.calls.end());
        WriteFuzzSeedFile(folder, seed.name, seed.selector, bytes);
    }
    (void)state;
}

void Run(LegacyAnimationFuzzState& state, uint8_t selector, FuzzByteReader& reader)
{
    // The component is read before this input's GameObjects exist: a stored GameObject reference
    // finds nothing.
    const std::vector<uint8_t> stored = TakeBlock(reader);
    Animation* animation = ReadFuzzComponent<Animation>((selector & 2) != 0 ? *state.version2 : *state.current, "Animation",
        (selector & 1) != 0, stored.data(), stored.size());
    if (animation == nullptr)
        return;
    Scene scene;
    scene.animation = animation;
    const uint32_t clipCount = (selector >> 2) & 3;
    for (uint32_t i = 0; i < clipCount; ++i)
        scene.clips.push_back(ReadClip(reader));
    scene.overrideController = ReadOverrideController(reader);

    GameObject& root = CreateGameObject("Fuzzed", {"Transform"});
    GameObject& child = CreateGameObject("Child", {"Transform"});
    child.GetTransform()->SetParent(root.GetTransform(), 0);
    root.AppendComponent(*animation);
    root.Activate();
    animation->ApplyLoadedState(0x1);
    scene.child = &child;
    for (size_t calls = 0; calls < kMaxCalls && !reader.AtEnd(); ++calls)
        RunCall(reader, scene);

    DestroyGameObject(root);
    const bool clipsFirst = (selector & 0x20) != 0;
    if (!clipsFirst && scene.overrideController != nullptr)
        DestroyObjectInstance(scene.overrideController);
    for (AnimationClip* clip : scene.clips)
        DestroyObjectInstance(clip);
    if (clipsFirst && scene.overrideController != nullptr)
        DestroyObjectInstance(scene.overrideController);
    // The sampler's layouts of the animated components are a cache of the process.
    GetTypeTreeCache().Clear();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LegacyAnimationFuzzState& state = FuzzObjectState<LegacyAnimationFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t animationBytes = GetMemoryManager().GetLiveBytes(kMemAnimation);
    const int64_t objectBytes = GetMemoryManager().GetLiveBytes(kMemBaseObject);
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying((data[0] & 0x10) != 0);
    FuzzByteReader reader(data + 1, size - 1);
    Run(state, data[0], reader);
    SetWorldPlaying(wasPlaying);
    QUELT_FUZZ_CHECK(GetMemoryManager().GetLiveBytes(kMemAnimation) == animationBytes, "\"Animation\" did not return to its level");
    QUELT_FUZZ_CHECK(GetMemoryManager().GetLiveBytes(kMemBaseObject) == objectBytes, "\"BaseObject\" did not return to its level");
    return 0;
}
