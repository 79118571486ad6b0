// An Animator (class 95) from untrusted bytes, under the binary layout, the current type-checked
// layout or the version 2 one, with an avatar (class 90) and a controller (class 91) read from
// the input too, on a GameObject with a three-deep hierarchy. The Animator is bound, then driven
// as scripts and files drive it: a fuzzed sequence of avatar and controller assignments, culling
// and update modes at any value, speeds at any float, rebinds, hierarchy flag changes, bone and
// avatar queries at any index, a second graph's output targeting it, the rebuild of every
// Animator, deactivation and reactivation; then three frames of both steps of the frame update,
// inline (no job queue), over the Animator's own output and the second graph's. Checked on every
// input:
// - nothing is read or written out of bounds (the sanitizers), no stored mode indexes a table;
// - a bone query answers null or a Transform of the Animator's own hierarchy, and a GameObject
//   beside that hierarchy is never moved;
// - the bound outputs name live outputs targeting the Animator;
// - "TempJobAlloc" is back at 0, and "Animation" and "Director" at what the process held before
//   its first input, once everything is destroyed and the graph manager has run its commands.
//
// Input: byte 0: bit 0 reads the Animator type-checked, bit 1 under its version-2 layout; bit 2
// runs with the world playing. Then three blocks, each a 2-byte length and its bytes: the
// Animator, the avatar, the controller; the rest is the call sequence, one byte a call followed
// by its arguments. Seeds (QUELT_FUZZ_WRITE_SEEDS=folder) are Animators the engine writes (and a
// version 2 one), with or without the engine's empty controller and a generic avatar the engine's
// builder makes over the target's own hierarchy, followed by one call of each kind; the avatar
// seeds of the avatar target fit the avatar block too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzComponentRecords.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
constexpr size_t kMaxCalls = 1024;

// What an Animator of version 2 stored: the physics flag where the update mode is now.
struct StoredAnimatorVersion2
{
    uint8_t enabled = 1;
    int32_t cullingMode = 1;
    bool applyRootMotion = true;
    bool animatePhysics = true;
    bool hierarchy = true;
    bool constantSampling = true;

    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Align();
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(constantSampling, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

struct AnimatorFuzzState
{
    AnimatorFuzzState()
    {
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        InitializeAnimationModule();
        Transform::InitializeClass();
        table.Build();
        current = BuildFuzzClassLayout<Animator>("Animator");
        version2 = BuildFuzzStoredLayout(StoredAnimatorVersion2(), "Animator");
        animationLevel = GetMemoryLabelLiveBytes(kMemAnimation);
        directorLevel = GetMemoryLabelLiveBytes(kMemDirector);
    }
    TypeTree* current = nullptr;
    TypeTree* version2 = nullptr;
    // What the engine's start-up and the module's registration hold for the whole process (the
    // default graph manager, the module's tables): fixed once, so no input may move them at all.
    int64_t animationLevel = 0;
    int64_t directorLevel = 0;
};

// A graph manager of the input's own: its slot pools grow with use and go with it, so each input
// starts from nothing under "Director".
class InputGraphManager
{
public:
    InputGraphManager()
    {
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        m_Manager = new (block) PlayableGraphManager();
        m_Previous = SetCurrentPlayableGraphManager(m_Manager);
    }
    ~InputGraphManager()
    {
        m_Manager->ProcessGraphCommands();
        m_Manager->~PlayableGraphManager();
        FreeMemory(m_Manager, kMemDirector);
        SetCurrentPlayableGraphManager(m_Previous);
    }
    InputGraphManager(const InputGraphManager&) = delete;
    InputGraphManager& operator=(const InputGraphManager&) = delete;
    PlayableGraphManager& Get() { return *m_Manager; }

private:
    PlayableGraphManager* m_Manager = nullptr;
    PlayableGraphManager* m_Previous = nullptr;
};

std::vector<uint8_t> TakeBlock(FuzzByteReader& reader)
{
    const uint32_t length = uint32_t(reader.Byte()) | (uint32_t(reader.Byte()) << 8);
    std::vector<uint8_t> block;
    for (uint32_t i = 0; i < length && !reader.AtEnd(); ++i)
        block.push_back(reader.Byte());
    return block;
}

int32_t Int(FuzzByteReader& reader)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(reader.Byte()) << (8 * i);
    return int32_t(bits);
}

float Float(FuzzByteReader& reader)
{
    const uint32_t bits = uint32_t(Int(reader));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

GameObject& MakeGameObject(const char* name, Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(gameObject != nullptr, "a GameObject could not be made");
    gameObject->Reset();
    gameObject->SetName(name);
    Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(transform != nullptr, "a Transform could not be made");
    transform->Reset();
    gameObject->AppendComponent(*transform);
    if (parent != nullptr)
        QUELT_FUZZ_CHECK(transform->SetParent(parent, 0), "the hierarchy could not be linked");
    return *gameObject;
}

// Root/Hips/Spine/Head, active; the seeds' avatar is built over the same hierarchy.
GameObject& MakeHierarchy(std::vector<Transform*>& hierarchy)
{
    GameObject& root = MakeGameObject("Root", nullptr);
    GameObject& hips = MakeGameObject("Hips", root.GetTransform());
    GameObject& spine = MakeGameObject("Spine", hips.GetTransform());
    GameObject& head = MakeGameObject("Head", spine.GetTransform());
    hierarchy = {root.GetTransform(), hips.GetTransform(), spine.GetTransform(), head.GetTransform()};
    for (GameObject* gameObject : {&root, &hips, &spine, &head})
        gameObject->Activate();
    return root;
}

struct Scene
{
    Animator* animator = nullptr;
    Avatar* avatar = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Transform*> hierarchy;
    GameObject* root = nullptr;
    PlayableGraph* other = nullptr;
    AnimationPlayableOutput* otherOutput = nullptr;
};

void CheckAnimator(const Scene& scene)
{
    const Animator& animator = *scene.animator;
    for (int32_t bone = -2; bone < 58; bone += 5)
    {
        const Transform* transform = animator.GetBoneTransform(bone);
        bool inside = transform == nullptr;
        for (const Transform* node : scene.hierarchy)
            inside = inside || node == transform;
        QUELT_FUZZ_CHECK(inside, "a bone query answered a Transform outside the hierarchy");
    }
    for (const AnimatorBoundOutput& bound : animator.GetBoundOutputs())
    {
        const PlayableOutput* output = ResolvePlayableOutputHandle(bound.m_Output);
        QUELT_FUZZ_CHECK(output != nullptr, "a bound output is gone");
        QUELT_FUZZ_CHECK(static_cast<const AnimationPlayableOutput*>(output)->GetTarget() == &animator,
            "a bound output targets another Animator");
    }
    volatile float sink = animator.GetHumanScale() + animator.GetPivotWeight() + animator.GetGravityWeight() +
                          animator.GetFeetPivotActive() + animator.GetLeftFeetBottomHeight();
    (void)sink;
}

void RunCall(FuzzByteReader& reader, Scene& scene)
{
    Animator& animator = *scene.animator;
    switch (reader.Byte() % 14)
    {
    case 0:
        animator.SetAvatar((reader.Byte() & 1) != 0 ? scene.avatar : nullptr);
        break;
    case 1:
        animator.SetRuntimeAnimatorController((reader.Byte() & 1) != 0 ? scene.controller : nullptr);
        break;
    case 2:
        animator.SetCullingMode(Int(reader));
        break;
    case 3:
        animator.SetUpdateMode(Int(reader));
        break;
    case 4:
        animator.SetSpeed(Float(reader));
        break;
    case 5:
        animator.Rebind();
        break;
    case 6:
        animator.SetHasTransformHierarchy((reader.Byte() & 1) != 0);
        break;
    case 7:
    {
        const int32_t bone = Int(reader);
        animator.SetBoneLocalRotation(bone, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        (void)animator.GetBoneTransform(bone);
        break;
    }
    case 8:
        (void)animator.GetAvatarRoot();
        (void)animator.IsBoneTransform(scene.hierarchy[reader.Byte() % scene.hierarchy.size()]);
        break;
    case 9:
        // A second graph plays into the Animator (once), or lets it go.
        if (scene.otherOutput == nullptr)
        {
            scene.other = GetPlayableGraphManager().CreateGraphRecord();
            AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(*scene.other);
            scene.otherOutput = CreateAnimationPlayableOutput(*scene.other, "Fuzz", 4);
            scene.otherOutput->SetSourcePlayable(mixer);
        }
        scene.otherOutput->SetTarget((reader.Byte() & 1) != 0 ? &animator : nullptr);
        break;
    case 10:
        Animator::RebuildAllAnimators();
        break;
    case 11:
        scene.root->SetActive((reader.Byte() & 1) != 0);
        break;
    case 12:
        animator.SetFeetPivotActive(Float(reader));
        animator.SetStabilizeFeet((reader.Byte() & 1) != 0);
        break;
    default:
        animator.OnDidModifyAvatar();
        animator.OnDidModifyAnimatorController();
        animator.ApplyLoadedState(0x1);
        break;
    }
    CheckAnimator(scene);
}

void Run(AnimatorFuzzState& state, uint8_t selector, FuzzByteReader& reader)
{
    InputGraphManager manager;
    // The Animator is read before this input's GameObjects exist: its stored references find
    // nothing of this process.
    const std::vector<uint8_t> stored = TakeBlock(reader);
    Animator* animator = ReadFuzzComponent<Animator>((selector & 2) != 0 ? *state.version2 : *state.current, "Animator",
        (selector & 1) != 0, stored.data(), stored.size());
    if (animator == nullptr)
        return;

    Scene scene;
    scene.animator = animator;
    const std::vector<uint8_t> avatarBytes = TakeBlock(reader);
    if (!avatarBytes.empty())
    {
        scene.avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(scene.avatar != nullptr, "an avatar to read into could not be made");
        ReadFuzzRoot(*scene.avatar, "Avatar", avatarBytes.data(), avatarBytes.size());
        scene.avatar->ApplyLoadedState(0);
    }
    const std::vector<uint8_t> controllerBytes = TakeBlock(reader);
    if (!controllerBytes.empty())
    {
        scene.controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(scene.controller != nullptr, "a controller to read into could not be made");
        ReadFuzzRoot(*scene.controller, "AnimatorController", controllerBytes.data(), controllerBytes.size());
        scene.controller->ApplyLoadedState(0);
    }

    GameObject& root = MakeHierarchy(scene.hierarchy);
    scene.root = &root;
    root.AppendComponent(*animator);
    animator->SetAvatar(scene.avatar);
    animator->SetRuntimeAnimatorController(scene.controller);
    animator->ApplyLoadedState(0x1);
    GameObject& outside = MakeGameObject("Outside", nullptr);
    outside.Activate();
    outside.GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    CheckAnimator(scene);
    for (size_t calls = 0; calls < kMaxCalls && !reader.AtEnd(); ++calls)
        RunCall(reader, scene);

    const float steps[] = {0.0f, 1.0f / 30.0f, 0.25f};
    for (float step : steps)
    {
        animator->UpdateManually(step);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        if (PlayableOutput* own = ResolvePlayableOutputHandle(animator->GetOutputHandle()))
            outputs.push_back(own);
        if (scene.otherOutput != nullptr)
            outputs.push_back(scene.otherOutput);
        Animator::UpdateAnimators(outputs, true, true, true);
        CheckAnimator(scene);
    }
    const Vector3f kept = outside.GetTransform()->GetLocalPosition();
    QUELT_FUZZ_CHECK(kept.x == 1.0f && kept.y == 2.0f && kept.z == 3.0f, "a Transform beside the hierarchy was written");

    DestroyGameObject(outside);
    DestroyGameObject(root);
    if (scene.other != nullptr)
        manager.Get().DestroyGraph(scene.other->Handle());
    manager.Get().ProcessGraphCommands();
    if (scene.controller != nullptr)
        DestroyObjectInstance(scene.controller);
    if (scene.avatar != nullptr)
        DestroyObjectInstance(scene.avatar);
}

void WriteSeeds(const std::string& folder)
{
    Animator* animator = static_cast<Animator*>(CreateObjectOfType(Animator::GetClassTypeRecord()));
    animator->Reset();
    const std::vector<uint8_t> plain = WriteFuzzRoot(*animator, "Animator");
    animator->SetCullingMode(2);
    animator->SetUpdateMode(1);
    animator->SetApplyRootMotion(true);
    const std::vector<uint8_t> culled = WriteFuzzRoot(*animator, "Animator");
    DestroyObjectInstance(animator);
    StoredAnimatorVersion2 old;
    const std::vector<uint8_t> version2 = WriteFuzzRoot(old, "Animator");
    AnimatorController* controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
    controller->SetName("Empty");
    const std::vector<uint8_t> empty = WriteFuzzRoot(*controller, "AnimatorController");
    DestroyObjectInstance(controller);
    // A generic avatar the engine's builder makes over the target's own hierarchy, root motion on
    // the hips, so seeded runs reach the avatar's bindings, bone queries and root-motion pass.
    std::vector<Transform*> hierarchy;
    GameObject& root = MakeHierarchy(hierarchy);
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    avatar->SetName("Generic");
    HumanDescription description;
    description.rootMotionBoneName = "Hips";
    const core::string error = AvatarBuilder::BuildAvatar(*avatar, root, description, AvatarBuilderOptions{});
    QUELT_FUZZ_CHECK(error.empty(), "the seed avatar did not build");
    const std::vector<uint8_t> generic = WriteFuzzRoot(*avatar, "Avatar");
    QUELT_FUZZ_CHECK(generic.size() <= 0xFFFF, "the seed avatar does not fit its block");
    DestroyObjectInstance(avatar);
    DestroyGameObject(root);

    const auto block = [](std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
        out.push_back(uint8_t(bytes.size()));
        out.push_back(uint8_t(bytes.size() >> 8));
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    // Assign and drop the controller, every culling mode, a rebind, a foreign output on and off,
    // the rebuild of all, deactivation and back.
    const std::vector<uint8_t> calls = {1, 1, 2, 2, 0, 0, 0, 2, 1, 0, 0, 0, 5, 9, 1, 9, 0, 10, 11, 0, 11, 1, 1, 0, 6, 0, 6, 1, 13};
    struct Seed
    {
        const char* name;
        uint8_t selector;
        const std::vector<uint8_t>* animator;
        bool withController;
        bool withAvatar = false;
    };
    const Seed seeds[] = {
        {"plain-binary", 4, &plain, false},
        {"plain-type-checked", 5, &plain, true},
        {"culled-physics-binary", 4, &culled, true},
        {"version-2-type-checked", 7, &version2, true},
        {"edit-mode-binary", 0, &culled, true},
        {"generic-avatar-binary", 4, &culled, true, true},
        {"generic-avatar-type-checked", 5, &plain, false, true},
    };
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes;
        block(bytes, *seed.animator);
        block(bytes, seed.withAvatar ? generic : std::vector<uint8_t>());
        block(bytes, seed.withController ? empty : std::vector<uint8_t>());
        bytes.insert(bytes.end(), calls.begin(), calls.end());
        if (seed.withAvatar)
        {
            // Bone queries inside and past the avatar, the avatar root, the avatar dropped and back.
            const uint8_t avatarCalls[] = {7, 1, 0, 0, 0, 7, 60, 0, 0, 0, 8, 2, 0, 0, 0, 1, 5};
            bytes.insert(bytes.end(), std::begin(avatarCalls), std::end(avatarCalls));
        }
        WriteFuzzSeedFile(folder, seed.name, seed.selector, bytes);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimatorFuzzState& state = FuzzObjectState<AnimatorFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying((data[0] & 4) != 0);
    FuzzByteReader reader(data + 1, size - 1);
    Run(state, data[0], reader);
    SetWorldPlaying(wasPlaying);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAnimation) == state.animationLevel,
        "\"Animation\" did not return to the level of the process's start");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemDirector) == state.directorLevel,
        "\"Director\" did not return to the level of the process's start");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "\"TempJobAlloc\" did not return to 0");
    return 0;
}
