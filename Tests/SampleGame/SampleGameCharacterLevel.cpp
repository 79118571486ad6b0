// The animated character level's stored objects and its exported table. Its clips are written
// with their compiled curve data, which a player reads and never builds: the writer builds it
// with the muscle clip builder (every curve streamed, so that the player samples the keys' cubic
// Hermite segments, not per-frame samples) and reads it into the clip through the clip's own
// type-checked transfer, as a file would bring it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Animation/Clips/MuscleClipBuilder.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/SampleGameCharacter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Turns degrees into radians. It is a double, so the trigonometry below runs in double and narrows
// to float once, at the end.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// A rotation key about one axis: time (s), angle, in- and out-slope (degrees, degrees/s).
struct AngleKey
{
    float time, degrees, inSlope, outSlope;
};
// A curve turns about one axis alone, so its quaternion keys have at most two components that are
// not zero: the axis' own and w.
struct AngleCurve
{
    const char* path;  // below "Character" for the Animator's clips; "" for the Propeller's own
    int32_t axis;      // 0 x, 1 y, 2 z
    std::vector<AngleKey> keys;
};
// One description feeds both the stored clip and the exported table, so a changed key reaches the
// two together. The legacy flag decides whether the clip also gets compiled data.
struct CharacterClip
{
    const char* name;
    float length;
    bool legacy;
    std::vector<AngleCurve> curves;
};

// Paths start below "Character" and leave its own name out. The table's exporter keeps the part
// after the last '/', so a path that is not empty must contain one.
constexpr const char* kHipPath = "Root/Hip";
constexpr const char* kSpinePath = "Root/Hip/Spine";
constexpr const char* kChestPath = "Root/Hip/Spine/Chest";

// Unequal in- and out-slopes at the inner keys, so that a sampler that takes one slope for both
// sides of a key, or linear segments, is off by far more than the tolerance.
const std::vector<CharacterClip>& CharacterClips()
{
    // Built on first use and kept until the program ends, which is why FindCharacterClip may hand
    // out pointers into it. Keys stand in rising time, and the last one falls on the clip's
    // length, since that length becomes the compiled stop time.
    static const std::vector<CharacterClip> clips = {
        {"Idle", kSampleGameCharacterIdleLength, false,
            {{kSpinePath, 2, {{0.0f, 0.0f, 0.0f, 40.0f}, {0.3f, 15.0f, 12.0f, -6.0f}, {0.65f, 7.0f, -30.0f, -18.0f}, {1.0f, 0.0f, -10.0f, 0.0f}}}}},
        {"Walk", kSampleGameCharacterMoveLength, false,
            {{kHipPath, 0, {{0.0f, 0.0f, 0.0f, 25.0f}, {0.4f, 8.0f, 6.0f, -10.0f}, {0.8f, 0.0f, -30.0f, 0.0f}}},
                {kSpinePath, 0, {{0.0f, 0.0f, 0.0f, -40.0f}, {0.4f, -12.0f, 10.0f, 20.0f}, {0.8f, 0.0f, 45.0f, 0.0f}}},
                {kChestPath, 0, {{0.0f, 0.0f, 0.0f, 15.0f}, {0.4f, 6.0f, -5.0f, 4.0f}, {0.8f, 0.0f, -20.0f, 0.0f}}}}},
        {"Run", kSampleGameCharacterMoveLength, false,
            {{kHipPath, 0, {{0.0f, 0.0f, 0.0f, -60.0f}, {0.4f, -15.0f, 20.0f, -25.0f}, {0.8f, 0.0f, 70.0f, 0.0f}}},
                {kSpinePath, 0, {{0.0f, 0.0f, 0.0f, 90.0f}, {0.4f, 25.0f, -30.0f, 10.0f}, {0.8f, 0.0f, -80.0f, 0.0f}}},
                {kChestPath, 0, {{0.0f, 0.0f, 0.0f, -30.0f}, {0.4f, -10.0f, 15.0f, -5.0f}, {0.8f, 0.0f, 35.0f, 0.0f}}}}},
        // 360 degrees about z in 2 s: the quaternion's z and w follow sin and cos of half the angle.
        {kSampleGameCharacterSpinClip, kSampleGameCharacterSpinLength, true,
            {{"", 2, {{0.0f, 0.0f, 180.0f, 180.0f}, {0.5f, 90.0f, 180.0f, 180.0f}, {1.0f, 180.0f, 180.0f, 180.0f},
                         {1.5f, 270.0f, 180.0f, 180.0f}, {2.0f, 360.0f, 180.0f, 180.0f}}}}},
        {kSampleGameCharacterWobbleClip, kSampleGameCharacterWobbleLength, true,
            {{"", 0, {{0.0f, 0.0f, 0.0f, 90.0f}, {0.5f, 20.0f, -10.0f, -40.0f}, {1.0f, 0.0f, -50.0f, 0.0f}}}}},
    };
    // The table lists the clips in this order. The controller's clip numbers do not come from here
    // but from the name list in WriteSampleGameCharacter.
    return clips;
}

// The quaternion component keys of an angle curve (component 0-3 for x, y, z, w): the axis
// component is sin(a/2), w is cos(a/2), the other two stay 0; slopes by the chain rule.
void QuaternionComponentKey(const AngleCurve& curve, const AngleKey& key, int32_t component, float out[3])
{
    // Wobble's middle key, 20 degrees about x, gives x = sin(10°) = 0.173648 and w = cos(10°) =
    // 0.984808. Its in-slope of -10 degrees/s halves to -0.0872665 rad/s, so x gets -0.0859407 and
    // w gets 0.0151537. The angle is not wrapped: Spin's 360 degrees ends at w = -1, the same
    // rotation as w = 1, and so the component curves run on smoothly from 270 degrees instead of
    // jumping back.
    const double half = 0.5 * double(key.degrees) * kDegrees;
    const double in = 0.5 * double(key.inSlope) * kDegrees;
    const double outSlope = 0.5 * double(key.outSlope) * kDegrees;
    // w is tested before the axis, as its derivative has the other form: cos(a/2) changes by
    // -sin(a/2) times half the angle's slope.
    if (component == 3)
    {
        out[0] = float(std::cos(half));
        out[1] = float(-std::sin(half) * in);
        out[2] = float(-std::sin(half) * outSlope);
    }
    else if (component == curve.axis)
    {
        out[0] = float(std::sin(half));
        out[1] = float(std::cos(half) * in);
        out[2] = float(std::cos(half) * outSlope);
    }
    else
        out[0] = out[1] = out[2] = 0.0f;
}

QuaternionCurve MakeQuaternionCurve(const AngleCurve& curve)
{
    QuaternionCurve record;
    record.path = curve.path;
    for (const AngleKey& key : curve.keys)
    {
        // The first index is the component and the second is 0 for the value, 1 for the in-slope
        // and 2 for the out-slope, so each quaternion below gathers one column.
        float c[4][3];
        for (int32_t component = 0; component < 4; ++component)
            QuaternionComponentKey(curve, key, component, c[component]);
        record.curve.AddKey(Keyframe<Quaternionf>(key.time, Quaternionf(c[0][0], c[1][0], c[2][0], c[3][0]),
            Quaternionf(c[0][1], c[1][1], c[2][1], c[3][1]), Quaternionf(c[0][2], c[1][2], c[2][2], c[3][2])));
    }
    return record;
}

// The compiled data of a clip, as a file stores it beside the clip's other fields.
struct StoredClipData
{
    // The arena that BuildMuscleClip fills. The muscle pointer aims into it and is not freed by
    // itself, so it is good only as long as this object lives.
    ChainedBlobAllocator blobs{kMemAnimation};
    ClipMuscleConstant* muscle = nullptr;
    uint32_t size = 0;
    AnimationClipBindingConstant bindings;

    // The type name of the stored tree. It is the name handed to ReadTypeChecked, so that these
    // bytes pass for an AnimationClip's.
    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        // The size goes ahead of the blob, so a reader knows it before it comes to the muscle
        // clip.
        transfer.Transfer(size, "m_MuscleClipSize");
        // The allocator is set for the blob alone and taken away again before the bindings, which
        // are ordinary fields.
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(*muscle, "m_MuscleClip");
        transfer.SetBlobAllocator(nullptr);
        transfer.Transfer(bindings, "m_ClipBindingConstant");
    }
};

// Works on the rotation curves the clip already holds, so MakeCharacterClip fills them in first.
// The data reaches the clip as bytes and not as a pointer, because the arena it is built in goes
// away when this function returns.
bool CompileCharacterClip(AnimationClip& clip, const CharacterClip& description, std::string& error)
{
    MuscleClipBuilder builder;
    // Each curve is added under its transform path. One that comes back as anything but streamed
    // stops the writer, because the player would then work from other data than the keys in the
    // exported table.
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
        if (AddRotationCurve(curve.curve, curve.path.c_str(), builder, true) != kMuscleClipStreamed)
        {
            error = std::string("the clip ") + description.name + " has a curve that does not stream";
            return false;
        }
    // Must outlive both StoreObject calls below, which follow its muscle pointer into its arena.
    StoredClipData stored;
    dynamic_array<int32_t> references(kMemDynamicArray);
    stored.muscle = BuildMuscleClip(builder, stored.bindings.genericBindings, references, stored.blobs);
    if (stored.muscle == nullptr)
    {
        error = std::string("the clip ") + description.name + " did not compile";
        return false;
    }
    // The times and the loop flag are set before the object is stored, since the clip receives
    // what the bytes hold. The stop time is the description's length, for example 0.8 s for Walk.
    stored.muscle->m_StartTime = 0.0f;
    stored.muscle->m_StopTime = description.length;
    stored.muscle->m_LoopTime = true;
    // The reserve a reader makes for the blob: what the stored blob and its tables take, which
    // the rest of the object always holds.
    stored.size = 1;
    // The first store measures and the second one counts. The size is a field of fixed width, so
    // putting the real number in place of the 1 does not change the length: a first pass of 1000
    // bytes would give 1000 - 4 = 996. The result also covers the bindings, which makes it an
    // upper bound for the blob.
    stored.size = uint32_t(StoreObject(stored).bytes.size() - sizeof(uint32_t));
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, clip, 0, nullptr, "AnimationClip");
    // Whether the clip now has a muscle clip is the test that the read arrived.
    if (clip.GetMuscleClip() == nullptr)
    {
        error = std::string("the clip ") + description.name + " did not take its compiled data";
        return false;
    }
    return true;
}

// The object is listed in `made` as soon as it exists, so the caller knows of it even when a later
// step fails and the function that asked for it returns early.
template<class Class>
Class* MakeCharacterObject(std::vector<Object*>& made)
{
    auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
    made.push_back(object);
    return object;
}

// Fills the clip in the order the later steps need: curves, event, range, then compilation. Null
// means that compiling failed and `error` says why; the clip is still in `made` then.
AnimationClip* MakeCharacterClip(const CharacterClip& description, std::vector<Object*>& made, std::string& error)
{
    auto* clip = MakeCharacterObject<AnimationClip>(made);
    clip->SetName(description.name);
    clip->SetLegacy(description.legacy);
    clip->SetWrapMode(kWrapLoop);
    for (const AngleCurve& curve : description.curves)
        clip->GetRotationCurves().push_back(MakeQuaternionCurve(curve));
    // The comparison is by text, not by pointer. The table's "event Run" line is written
    // separately from the same constants, so moving the event to another clip means changing both
    // places.
    if (std::string(description.name) == "Run")
    {
        AnimationEvent event;
        event.time = kSampleGameCharacterStepTime;
        event.functionName = kSampleGameCharacterStepFunction;
        event.floatParameter = kSampleGameCharacterStepFloat;
        clip->AddEvent(event);
    }
    // The curves went straight into the clip's own vector, so the range is marked stale by hand
    // once they are all in.
    clip->InvalidateRange();
    // Legacy clips, Spin and Wobble, are finished with their curves alone. Idle, Walk and Run go
    // on to be compiled.
    if (!description.legacy && !CompileCharacterClip(*clip, description, error))
        return nullptr;
    return clip;
}

// Compares names as text and returns null for an unknown one. The callers in this file dereference
// the result at once, so a name they pass has to be in CharacterClips.
const CharacterClip* FindCharacterClip(const char* name)
{
    for (const CharacterClip& clip : CharacterClips())
        if (std::string(clip.name) == name)
            return &clip;
    return nullptr;
}

// CRC-32 over the characters without the closing zero. Parameter, state and layer IDs, the keys of
// the string table and the hashes in the exported table all come from here, so they agree as long
// as the spelling does.
uint32_t NameHash(const char* text)
{
    return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}

// The controller: "Speed", Idle (clip 0) and Move (the tree over clips 1 and 2), both looping.
ControllerBuild CharacterControllerBuild()
{
    const uint32_t speed = NameHash("Speed");
    ControllerBuild build;
    build.parameters = {{speed, 1, 0.0f}};
    StateMachineBuild machine;
    // A state has the hash of its short name, "Idle", and that of its full path, "Base
    // Layer.Idle". The prefix must stay the layer's name as WriteSampleGameCharacter hashes it and
    // as the table's state lines spell it.
    const auto describe = [](const char* name) {
        StateDescription state;
        state.loop = true;
        state.writeDefaultValues = true;
        state.nameId = NameHash(name);
        const std::string full = std::string("Base Layer.") + name;
        state.pathId = state.fullPathId = NameHash(full.c_str());
        return state;
    };
    StateBuild idle;
    idle.name = "Idle";
    idle.state = describe("Idle");
    idle.motions = {ClipMotion(0, kSampleGameCharacterIdleLength)};
    StateBuild move;
    move.name = "Move";
    move.state = describe("Move");
    // The tree is a flat list with the root first, and the children are positions in that list: 1
    // is walk and 2 is run. The leaves' clip numbers count the controller's clips instead and
    // merely happen to be the same. Thresholds pair with children in order, so a Speed of 0.4 lies
    // between 0 and 1 and blends 0.6 of Walk with 0.4 of Run.
    NodeDescription root;
    root.parameterId = speed;
    root.children = {1, 2};
    root.thresholds = {0.0f, 1.0f};
    // A leaf's duration scales its clip's own length: 1 plays each loop in its 0.8 s.
    NodeDescription walk;
    walk.clip = 1;
    NodeDescription run;
    run.clip = 2;
    move.motions = {MotionDescription{{root, walk, run}}};
    machine.states = {idle, move};
    // `from` and `destination` are positions in machine.states, 0 for Idle and 1 for Move. The
    // first speed change, to 0.4 at frame 10, exceeds the threshold of 0.1 and starts this
    // transition; it need not wait for Idle to reach any point of its loop.
    TransitionBuild enter;
    enter.from = 0;
    enter.transition.destination = 1;
    enter.transition.hasFixedDuration = true;
    enter.transition.duration = kSampleGameCharacterEnterDuration;
    enter.conditions = {{3, speed, kSampleGameCharacterSpeedThreshold}};
    // The drop of Speed to 0 at frame 80 meets the condition, but the exit time holds the
    // transition back until 0.9 of Move's loop, that is 0.72 s into a loop of 0.8 s.
    TransitionBuild leave;
    leave.from = 1;
    leave.transition.destination = 0;
    leave.transition.hasExitTime = true;
    leave.transition.exitTime = kSampleGameCharacterLeaveExitTime;
    leave.transition.duration = kSampleGameCharacterLeaveDuration;
    leave.conditions = {{4, speed, kSampleGameCharacterSpeedThreshold}};
    // These values are repeated by hand in the transition lines of WriteSampleGameCharacterTable,
    // flags and modes included, so the two have to change together.
    machine.transitions = {enter, leave};
    build.stateMachines = {machine};
    return build;
}

// The Character's transforms from the top: Root, then the four bones, each a step above its father.
constexpr int32_t kChainLength = kSampleGameCharacterBoneCount + 1;
// Link 0 is the Root, which skins nothing, so skin bone b is link b + 1. The names after the Root
// must keep the order of kSampleGameCharacterBones, which the bind poses in the table are labelled
// with.
constexpr const char* kChainNames[kChainLength] = {"Root", "Hip", "Spine", "Chest", "Head"};
Vector3f ChainLocalPosition(int32_t link)
{
    return Vector3f(0.0f, link == 0 ? 0.0f : kSampleGameCharacterBoneStep, 0.0f);
}
// Height of skin bone b (0 Hip ... 3 Head) in the Character's space.
float BoneHeight(int32_t bone)
{
    // The sum of the local steps down to that bone, as no link is turned at rest and the Root adds
    // nothing: 0.5 for the Hip and 2.0 for the Head. A change to ChainLocalPosition must be
    // matched here, or the bind poses no longer undo the rest pose.
    return float(bone + 1) * kSampleGameCharacterBoneStep;
}

// The bone numbers count the skin bones from the Hip, not the links from the Root, and the two
// weights add up to 1.
struct TubeVertex
{
    float position[3];
    float normal[3];
    int32_t bones[2];
    float weights[2];
};

// Rings from the Hip to the Head; a ring between two bones is shared by them in proportion to
// its height between theirs.
std::vector<TubeVertex> TubeVertices()
{
    std::vector<TubeVertex> vertices;
    // The tube runs from y = 0.5 to y = 2.0, so its nine rings lie 0.1875 apart.
    const float bottom = BoneHeight(0), top = BoneHeight(kSampleGameCharacterBoneCount - 1);
    for (int32_t ring = 0; ring < kSampleGameCharacterTubeRings; ++ring)
    {
        const float y = bottom + (top - bottom) * float(ring) / float(kSampleGameCharacterTubeRings - 1);
        // The height counted in bone steps above the Hip: the whole part picks the lower bone and
        // the rest is the upper bone's weight. Ring 3 is at y = 1.0625, so `along` is 1.125 and
        // the ring takes 0.875 of the Spine and 0.125 of the Chest.
        const float along = (y - bottom) / kSampleGameCharacterBoneStep;
        // The top ring has `along` = 3, whose upper neighbour would be a bone 4 that does not
        // exist. The limit keeps the pair at Chest and Head and gives the Head the full weight of
        // 1.
        const int32_t lower = std::min(int32_t(along), kSampleGameCharacterBoneCount - 2);
        const float upperWeight = along - float(lower);
        for (int32_t segment = 0; segment < kSampleGameCharacterTubeSegments; ++segment)
        {
            // The angle stops one segment short of the full circle, so no vertex is doubled at the
            // seam; TubeTriangles closes the ring by its indices.
            const double angle = 2.0 * 3.14159265358979323846 * double(segment) / double(kSampleGameCharacterTubeSegments);
            TubeVertex vertex;
            vertex.normal[0] = float(std::cos(angle));
            vertex.normal[1] = 0.0f;
            vertex.normal[2] = float(std::sin(angle));
            vertex.position[0] = kSampleGameCharacterTubeRadius * vertex.normal[0];
            vertex.position[1] = y;
            vertex.position[2] = kSampleGameCharacterTubeRadius * vertex.normal[2];
            vertex.bones[0] = lower;
            vertex.bones[1] = lower + 1;
            vertex.weights[0] = 1.0f - upperWeight;
            vertex.weights[1] = upperWeight;
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

// Two triangles for each of the 16 segments in the 8 bands between rings, 256 in all. The ends
// stay open. The indices rely on TubeVertices writing ring after ring with the segments in order,
// and the highest is 143, well within 16 bits.
std::vector<uint16_t> TubeTriangles()
{
    std::vector<uint16_t> indices;
    const int32_t n = kSampleGameCharacterTubeSegments;
    for (int32_t ring = 0; ring + 1 < kSampleGameCharacterTubeRings; ++ring)
        for (int32_t segment = 0; segment < n; ++segment)
        {
            // The remainder leads the last segment back to the first: for ring 0 and segment 15, a
            // = 15, b = 0, c = 31 and d = 16, which gives the triangles 15 31 0 and 0 31 16.
            const uint16_t a = uint16_t(ring * n + segment), b = uint16_t(ring * n + (segment + 1) % n);
            const uint16_t c = uint16_t(a + n), d = uint16_t(b + n);
            // The halves share the edge from b to c and run through it in opposite directions, so
            // both face the same way. Swapping two corners in one of them would turn it over.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    return indices;
}

Mesh* MakeTubeMesh(std::vector<Object*>& made)
{
    auto* mesh = MakeCharacterObject<Mesh>(made);
    mesh->SetName("Character Tube");
    SampleGameMeshData data;
    std::vector<BoneWeights4> skin;
    for (const TubeVertex& vertex : TubeVertices())
    {
        data.positions.insert(data.positions.end(), vertex.position, vertex.position + 3);
        data.normals.insert(data.normals.end(), vertex.normal, vertex.normal + 3);
        // One texture point serves the whole tube: the texture is plain white, and the colour
        // comes from the material.
        data.uvs.insert(data.uvs.end(), {0.5f, 0.5f});
        BoneWeights4 weights;
        weights.boneIndex[0] = vertex.bones[0];
        weights.boneIndex[1] = vertex.bones[1];
        weights.weight[0] = vertex.weights[0];
        weights.weight[1] = vertex.weights[1];
        // One record per vertex, in the vertices' order, so that `skin` is as long as the
        // positions SetBoneWeights goes with.
        skin.push_back(weights);
    }
    data.indices = TubeTriangles();
    const float r = kSampleGameCharacterTubeRadius;
    // Centre and half size: y = 1.25 with 0.75 to either side covers the tube exactly from 0.5 to
    // 2.0.
    const AABB bounds(Vector3f(0.0f, 0.5f * (BoneHeight(0) + BoneHeight(3)), 0.0f),
        Vector3f(r, 0.5f * (BoneHeight(3) - BoneHeight(0)), r));
    FillSampleGameMesh(*mesh, data, bounds);
    mesh->SetBoneWeights(skin.data(), uint32_t(skin.size()));
    // Body rests at the Character's origin, so the mesh and the Character share one space, and the
    // inverse of a bone's unturned rest matrix is a plain shift down by its height: -0.5 for the
    // Hip, -2.0 for the Head. The order has to be that of the renderer's bones and of the
    // vertices' bone numbers.
    Matrix4x4f bindposes[kSampleGameCharacterBoneCount];
    for (int32_t bone = 0; bone < kSampleGameCharacterBoneCount; ++bone)
    {
        bindposes[bone].SetIdentity();
        bindposes[bone].SetTranslate(Vector3f(0.0f, -BoneHeight(bone), 0.0f));
    }
    mesh->SetBindposes(bindposes, kSampleGameCharacterBoneCount);
    return mesh;
}

// Appends the GameObject and then its Transform, and that order fixes their path IDs. A null
// father makes a top node. The caller runs BuildTransformHierarchy once on the top node, after the
// whole tree is linked.
GameObject* MakeCharacterNode(const char* name, Transform* father, std::vector<Object*>& made, std::vector<Object*>& objects)
{
    auto* gameObject = MakeCharacterObject<GameObject>(made);
    gameObject->SetName(name);
    auto* transform = MakeCharacterObject<Transform>(made);
    transform->Reset();
    gameObject->AppendComponent(*transform);
    if (father != nullptr)
    {
        // The link is written on both sides, in the father's child list and in the child's parent
        // pointer, as neither line does the other's part.
        father->GetChildrenInternal().push_back(transform);
        transform->SetParentInternal(father);
    }
    objects.push_back(gameObject);
    objects.push_back(transform);
    return gameObject;
}
} // namespace

void MapSampleGameCharacterObjects(SerializedFileFixture& fixture, const std::vector<Object*>& objects)
{
    // The path ID is the position in the list, so the loops that add the objects must walk the
    // same list in the same order. The propeller's writer maps Spin and Wobble to 9700 and 9701
    // first; the later call for the whole level gives them the same numbers again, as new objects
    // go behind them.
    int64_t pathID = kSampleGameCharacterPathID;
    for (Object* object : objects)
        fixture.MapReference(object->GetInstanceID(), 0, pathID++);
}

bool WriteSampleGameCharacterClipsOnPropeller(Animation& animation, std::vector<Object*>& made, std::vector<Object*>& objects,
    std::string& error)
{
    // Spin comes before Wobble in `objects`, so they take the level's first two path IDs. The
    // clips are neither mapped nor stored here; that is left to the callers.
    for (const char* name : {kSampleGameCharacterSpinClip, kSampleGameCharacterWobbleClip})
    {
        AnimationClip* clip = MakeCharacterClip(*FindCharacterClip(name), made, error);
        if (clip == nullptr)
            return false;
        animation.AddClip(*clip, name);
        objects.push_back(clip);
    }
    return true;
}

// Builds the level in order of dependence: transforms, avatar, clips and controller, animator,
// skinned body, camera. A failure in the avatar or in a clip returns before anything of this level
// is mapped or stored here.
bool WriteSampleGameCharacter(SerializedFileFixture& fixture, std::vector<Object*>& made, std::vector<Object*>& objects,
    std::string& error)
{
    GameObject* character = MakeCharacterNode("Character", nullptr, made, objects);
    Transform* father = character->GetTransform();
    // `father` moves down with each new link, which makes a chain rather than five children of one
    // node. Afterwards chain[0] is the Root and chain[1] to chain[4] are the skin bones.
    std::vector<Transform*> chain;
    for (const char* name : kChainNames)
    {
        GameObject* link = MakeCharacterNode(name, father, made, objects);
        father = link->GetTransform();
        chain.push_back(father);
    }
    // Body hangs on the Character and not on a bone, so the bones reach the mesh through the skin
    // alone and do not also carry its node along.
    GameObject* body = MakeCharacterNode("Body", character->GetTransform(), made, objects);
    body->SetLayer(kSampleGameCharacterLayer);
    // Runs after the last child is linked, and the positions are set on the finished hierarchy.
    // Both come before the avatar, which is built from these transforms and would otherwise take a
    // wrong rest pose.
    BuildTransformHierarchy(*character->GetTransform());
    for (int32_t link = 0; link < kChainLength; ++link)
        chain[size_t(link)]->SetLocalPosition(ChainLocalPosition(link));

    auto* avatar = MakeCharacterObject<Avatar>(made);
    avatar->SetName("CharacterAvatar");
    const HumanDescription description;
    // The builder answers with an error text, and an empty one means success.
    const core::string built = AvatarBuilder::BuildAvatar(*avatar, *character, description, AvatarBuilderOptions{});
    if (!built.empty())
    {
        error = built.c_str();
        return false;
    }
    objects.push_back(avatar);

    auto* controller = MakeCharacterObject<AnimatorController>(made);
    controller->SetName("CharacterController");
    // The order gives the numbers that CharacterControllerBuild uses: 0 for Idle, 1 for Walk, 2
    // for Run. Reordering the names would make the states play other clips.
    for (const char* name : {"Idle", "Walk", "Run"})
    {
        AnimationClip* clip = MakeCharacterClip(*FindCharacterClip(name), made, error);
        if (clip == nullptr)
            return false;
        controller->EditAnimationClips().push_back(clip->GetInstanceID());
        objects.push_back(clip);
    }
    // The controller's constant lives in its own arena, so it goes with the controller; the
    // builder empties the records it made when it goes, so it stays until they are stored.
    BuiltController constant(CharacterControllerBuild(), controller->EditArena());
    // The layer carries the hash of the name that also begins the states' full paths.
    constant.Constant().m_LayerArray[0]->m_Binding = NameHash("Base Layer");
    // The controller now points at records that `constant` looks after. No return lies between
    // here and the call that clears the pointer at the end; one added in between would leave the
    // controller pointing at emptied records.
    controller->SetControllerConstant(&constant.Constant(), 0);
    // The way back from hash to text for the names hashed in CharacterControllerBuild and for the
    // layer. A new state needs both its short name and its full path here.
    for (const char* name : {"Speed", "Idle", "Move", "Base Layer", "Base Layer.Idle", "Base Layer.Move"})
        controller->EditStringTable()[NameHash(name)] = name;
    objects.push_back(controller);

    auto* animator = MakeCharacterObject<Animator>(made);
    animator->Reset();
    character->AppendComponentWithoutAttach(*animator);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    animator->SetHasTransformHierarchy(true);
    animator->SetEnabled(true);
    objects.push_back(animator);

    Mesh* mesh = MakeTubeMesh(made);
    objects.push_back(mesh);
    auto* material = MakeCharacterObject<Material>(made);
    material->SetName("Character");
    material->SetShaderID(kSampleGameShaderStandIn);
    QueltTexEnv texture;
    texture.m_Texture = kSampleGameWhiteTextureStandIn;
    material->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = texture;
    // The same four numbers go into the table's material line.
    material->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] = QueltSavedColor{kSampleGameCharacterColor[0],
        kSampleGameCharacterColor[1], kSampleGameCharacterColor[2], kSampleGameCharacterColor[3]};
    objects.push_back(material);
    auto* renderer = MakeCharacterObject<SkinnedMeshRenderer>(made);
    body->AppendComponentWithoutAttach(*renderer);
    renderer->SetMesh(mesh);
    int32_t bones[kSampleGameCharacterBoneCount];
    // Skips the Root, so that entry b is skin bone b, as the vertex weights and bind poses count
    // them.
    for (int32_t bone = 0; bone < kSampleGameCharacterBoneCount; ++bone)
        bones[bone] = chain[size_t(bone + 1)]->GetInstanceID();
    renderer->SetBones(bones, kSampleGameCharacterBoneCount);
    // The Hip is the root bone, and the local bounds below are measured from it: 0.75 above the
    // Hip's 0.5 is 1.25, the middle of the tube.
    renderer->SetRootBone(chain[1]);
    renderer->SetQuality(2);
    // Round the root bone, with room for the bends: culling takes it as it is.
    renderer->SetLocalAABB(AABB(Vector3f(0.0f, 0.75f, 0.0f), Vector3f(1.5f, 1.5f, 1.5f)));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material->GetInstanceID(), 0);
    objects.push_back(renderer);
    // Each GameObject stores its own active flag, as a game's scenes have them all on.
    for (Object* object : objects)
        if (auto* gameObject = dynamic_cast<GameObject*>(object))
            gameObject->Activate();

    // Collected apart from the character's objects and joined to them at the end, after the loop
    // that activates those, so the camera's node is activated by itself.
    std::vector<Object*> cameraObjects;
    GameObject* cameraNode = MakeCharacterNode("Character Camera", nullptr, made, cameraObjects);
    BuildTransformHierarchy(*cameraNode->GetTransform());
    cameraNode->GetTransform()->SetLocalPosition(Vector3f(kSampleGameCharacterCameraPosition[0],
        kSampleGameCharacterCameraPosition[1], kSampleGameCharacterCameraPosition[2]));
    auto* camera = MakeCharacterObject<Camera>(made);
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(kSampleGameCharacterBackground[0], kSampleGameCharacterBackground[1],
        kSampleGameCharacterBackground[2], kSampleGameCharacterBackground[3]));
    camera->SetFieldOfView(kSampleGameCharacterCameraFieldOfView);
    camera->SetNear(kSampleGameCharacterCameraNear);
    camera->SetFar(kSampleGameCharacterCameraFar);
    // On top of the main scene's camera, which it clears away: the frame shows the character alone.
    camera->SetDepth(10.0f);
    // A single bit, 1 << 8 = 256. In this level Body is the one node put on that layer, so a
    // further node to be drawn needs SetLayer as well.
    camera->SetCullingMask(1u << kSampleGameCharacterLayer);
    cameraNode->AppendComponentWithoutAttach(*camera);
    cameraObjects.push_back(camera);
    cameraNode->Activate();
    objects.insert(objects.end(), cameraObjects.begin(), cameraObjects.end());
    // Mapped first, then stored: their references point at one another.
    MapSampleGameCharacterObjects(fixture, objects);
    // Counts from the same start over the same list as the mapping, so each object is stored under
    // the ID the others refer to. With Spin and Wobble in front, the Character's GameObject gets
    // 9702, the avatar 9716 and the camera 9727.
    int64_t pathID = kSampleGameCharacterPathID;
    for (Object* object : objects)
        fixture.AddObject(*object, pathID++);
    // Let go of the constant only after AddObject has stored the controller, and before `constant`
    // is destroyed on return.
    controller->SetControllerConstant(nullptr, 0);
    return true;
}

// The geometry, keys and bones come from the functions that also build the stored objects, so they
// cannot drift apart. The event, parameter, state, threshold and transition lines are spelled out
// here and must follow CharacterControllerBuild and MakeCharacterClip by hand. `error` may be
// null.
bool WriteSampleGameCharacterTable(const char* path, std::string* error)
{
    FILE* file = std::fopen(path, "w");
    if (file == nullptr)
    {
        if (error != nullptr)
            *error = std::string("cannot write ") + path;
        return false;
    }
    std::fprintf(file, "# The sample game's animated character level (Tests/SampleGame/SampleGameCharacter.h)\n");
    // The Root has no father in the table; after that each link names the one before it, such as
    // "bone Spine Hip".
    const char* father = "-";
    for (int32_t link = 0; link < kChainLength; ++link)
    {
        const Vector3f position = ChainLocalPosition(link);
        std::fprintf(file, "bone %s %s %.9g %.9g %.9g 0 0 0 1\n", kChainNames[link], father, position.x, position.y, position.z);
        father = kChainNames[link];
    }
    std::fprintf(file, "bone Propeller - 0 0 0 0 0 0 1\n");
    for (int32_t bone = 0; bone < kSampleGameCharacterBoneCount; ++bone)
    {
        std::fprintf(file, "bindpose %s", kSampleGameCharacterBones[bone]);
        // In column-major order the diagonal sits at 0, 5, 10 and 15, and 13 is column 3, row 1,
        // the shift in y. For the Spine that entry is -1, the same matrix MakeTubeMesh sets.
        for (int32_t i = 0; i < 16; ++i)
            std::fprintf(file, " %.9g", i == 13 ? -BoneHeight(bone) : (i % 5 == 0 ? 1.0f : 0.0f));
        std::fprintf(file, "\n");
    }
    const std::vector<TubeVertex> vertices = TubeVertices();
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const TubeVertex& v = vertices[i];
        std::fprintf(file, "vertex %zu %.9g %.9g %.9g %d %.9g %d %.9g\n", i, v.position[0], v.position[1], v.position[2], v.bones[0],
            v.weights[0], v.bones[1], v.weights[1]);
    }
    const std::vector<uint16_t> triangles = TubeTriangles();
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        std::fprintf(file, "triangle %u %u %u\n", triangles[i], triangles[i + 1], triangles[i + 2]);
    std::fprintf(file, "material %.9g %.9g %.9g %.9g\n", kSampleGameCharacterColor[0], kSampleGameCharacterColor[1],
        kSampleGameCharacterColor[2], kSampleGameCharacterColor[3]);
    std::fprintf(file, "camera %.9g %.9g %.9g 0 0 0 1 %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", kSampleGameCharacterCameraPosition[0],
        kSampleGameCharacterCameraPosition[1], kSampleGameCharacterCameraPosition[2], kSampleGameCharacterCameraFieldOfView,
        kSampleGameCharacterCameraNear, kSampleGameCharacterCameraFar, kSampleGameCharacterBackground[0],
        kSampleGameCharacterBackground[1], kSampleGameCharacterBackground[2], kSampleGameCharacterBackground[3]);
    for (const CharacterClip& clip : CharacterClips())
    {
        // The closing 1 is the loop flag; it holds for all five clips, as MakeCharacterClip sets
        // them all to wrap by looping.
        std::fprintf(file, "clip %s %.9g 1\n", clip.name, clip.length);
        for (const AngleCurve& curve : clip.curves)
        {
            // Shortens "Root/Hip/Spine" to "Spine", the name the bone lines use. An empty path
            // stands for the Propeller itself.
            const std::string where = curve.path[0] == '\0' ? std::string("Propeller") : std::string(std::strrchr(curve.path, '/') + 1);
            for (const AngleKey& key : curve.keys)
                for (int32_t component = 0; component < 4; ++component)
                {
                    // All four components are written, the two that stay 0 as well, so a reader
                    // finds a complete quaternion at each key time.
                    float c[3];
                    QuaternionComponentKey(curve, key, component, c);
                    std::fprintf(file, "key %s %s %d %.9g %.9g %.9g %.9g\n", clip.name, where.c_str(), component, key.time, c[0], c[1], c[2]);
                }
        }
    }
    std::fprintf(file, "event Run %.9g %s %.9g\n", kSampleGameCharacterStepTime, kSampleGameCharacterStepFunction,
        kSampleGameCharacterStepFloat);
    std::fprintf(file, "parameter Speed 0\n");
    // The hash is printed as a signed number, so one with its top bit set appears negative. A
    // reader comparing it with an unsigned hash has to convert it first.
    std::fprintf(file, "state Idle %d Idle\n", int32_t(NameHash("Base Layer.Idle")));
    std::fprintf(file, "state Move %d Walk Run\n", int32_t(NameHash("Base Layer.Move")));
    std::fprintf(file, "threshold Move Walk 0\nthreshold Move Run 1\n");
    // Nine digits bring a float back exactly, which is why the threshold appears as 0.100000001
    // and the duration as 0.200000003. The zeros after the threshold are "no exit time", and the 1
    // marks the duration as seconds.
    std::fprintf(file, "transition Idle Move 3 %.9g 0 0 1 %.9g 0\n", kSampleGameCharacterSpeedThreshold, kSampleGameCharacterEnterDuration);
    std::fprintf(file, "transition Move Idle 4 %.9g 1 %.9g 0 %.9g 0\n", kSampleGameCharacterSpeedThreshold,
        kSampleGameCharacterLeaveExitTime, kSampleGameCharacterLeaveDuration);
    for (const SampleGameCharacterSpeedChange& change : kSampleGameCharacterSpeedChanges)
        std::fprintf(file, "speed %d %.9g\n", change.frame, change.speed);
    std::fprintf(file, "crossfade %d %s %s %.9g\n", kSampleGameCharacterCrossFadeFrame, kSampleGameCharacterSpinClip,
        kSampleGameCharacterWobbleClip, kSampleGameCharacterCrossFadeSeconds);
    for (size_t shot = 0; shot < std::size(kSampleGameCharacterShotFrames); ++shot)
        std::fprintf(file, "shot %d %s\n", kSampleGameCharacterShotFrames[shot], kSampleGameCharacterShotNames[shot]);
    std::fprintf(file, "quit %d\n", kSampleGameCharacterQuitFrame);
    // The stream's error flag is read before fclose, after which the stream may no longer be
    // asked. fclose stands first in the condition, so the file is closed even after a failed
    // write, and its own result catches an error that shows up only when the last buffer is
    // flushed.
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written)
    {
        if (error != nullptr)
            *error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}
