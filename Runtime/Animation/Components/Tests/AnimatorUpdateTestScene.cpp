/*
 * Brings up the world an Animator needs to be updated in a test, and takes it down again. SetUp
 * saves the global player loop slots and state, installs a time manager and physics, starts the
 * animation module and builds a one-state controller asset. Tests then add objects, and each new
 * Animator gets whatever Controller() returns at that moment, so UseRootMotionClip has to run
 * before AddAnimator. Parentless objects are remembered in m_Roots. TearDown destroys these first,
 * because their Animators still use the controller, the playable graphs and the modules that go
 * after them.
 */
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
ControllerBuild OneEmptyState()
{
    ControllerBuild build;
    StateMachineBuild machine;
    StateBuild idle;
    idle.name = "Idle";
    idle.state.nameId = 101;
    idle.state.fullPathId = 201;
    // The state gets one default-constructed motion rather than an empty list, so it has a motion
    // entry that names no clip.
    idle.motions = {MotionDescription{}};
    machine.states = {idle};
    build.stateMachines = {machine};
    return build;
}
} // namespace

void AnimatorUpdateTest::SetUp()
{
    EnsureAllClassesRegistered();
    FillGlobalManagerTableTypes();
    m_Playables = std::make_unique<PlayablesTestScope>();
    // Slots and state are global, so they are copied before any module starts; whatever the
    // modules or a test change in them is undone at the end of TearDown.
    m_SavedSlots = GetPlayerLoopSlots();
    m_SavedState = GetPlayerLoopState();
    m_Time = InstallLegacyTestTimeManager(m_SavedTime);
    ASSERT_NE(m_Time, nullptr);
    InitializePhysics();
    m_Physics = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, m_Physics));
    InitializeAnimationModule();
    GetPlayerLoopState().worldPlayingThisFrame = true;
    // The root-motion receivers hear "OnAnimatorMoveBuiltin" through the built message table.
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The two InitializeClass calls stand between Initialize and Build, so that the handlers they
    // register are in the table when it is built.
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    Rigidbody::InitializeClass();
    CharacterController::InitializeClass();
    table.Build();

    // m_Built holds the constant and has to outlive its use by m_Controller, which only points at
    // it.
    m_Built = std::make_unique<BuiltController>(OneEmptyState(), m_ControllerBlobs);
    m_Controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
    m_Controller->SetName("OneState");
    m_Controller->SetControllerConstant(&m_Built->Constant(), 0);
    m_Controller->ApplyLoadedState(0);
    ASSERT_NE(m_Controller->GetControllerConstant(false), nullptr);
}

void AnimatorUpdateTest::TearDown()
{
    // Roots go in reverse order of creation. Children are not in the list, as they go with their
    // parent.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        DestroyGameObject(**it);
    m_Roots.clear();
    // Null after UseRootMotionClip, which has already destroyed this asset.
    if (m_Controller != nullptr)
    {
        // The blob is the test's: the asset only borrows it.
        m_Controller->SetControllerConstant(nullptr, 0);
        DestroyObjectInstance(m_Controller);
    }
    m_Built.reset();
    m_RootMotion.reset();
    // The playables scope goes after the Animators, since destroying an Animator still works on
    // its graph.
    m_Playables.reset();
    GetMessageHandlerTable().Clear();
    CleanupAnimationModule();
    GetTypeTreeCache().Clear();
    // The table entry is cleared before the manager is destroyed, so the global table never points
    // at a dead object.
    SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
    DestroyObjectInstance(m_Physics);
    CleanupPhysics();
    RestoreLegacyTestTimeManager(m_Time, m_SavedTime);
    GetPlayerLoopSlots() = m_SavedSlots;
    GetPlayerLoopState() = m_SavedState;
}

std::unique_ptr<NamedCurveController> MakeRootMotionClipController(const std::vector<float>& keys, bool loop)
{
    // A key takes four floats, so the last key's time stands four places before the end. For
    // kRootMotionKeys that is keys[4] - keys[0] = 1 - 0 = 1; with less than one whole key the
    // duration is 0.
    const float duration = keys.size() >= 4 ? keys[keys.size() - 4] - keys[0] : 0.0f;
    auto controller = std::make_unique<NamedCurveController>(OneLoopingClipState(duration),
        std::vector<NamedCurveClipDescription>{{"Walk", {NamedCurve{"MotionT.z", keys}}, loop, {}}}, "RootMotion");
    // An EXPECT, because an ASSERT cannot leave a function that returns a value. The caller still
    // has to check the controller before using it.
    EXPECT_NE(controller->Controller(), nullptr) << controller->Error();
    return controller;
}

void AnimatorUpdateTest::UseRootMotionClip(const std::vector<float>& keys, bool loop)
{
    m_RootMotion = MakeRootMotionClipController(keys, loop);
    ASSERT_NE(m_RootMotion->Controller(), nullptr);
    // The borrowed constant is taken from the asset before the asset goes, and its owner m_Built
    // goes last. The null pointer tells TearDown that nothing is left to destroy.
    m_Controller->SetControllerConstant(nullptr, 0);
    DestroyObjectInstance(m_Controller);
    m_Controller = nullptr;
    m_Built.reset();
}

GameObject& AnimatorUpdateTest::AddGameObject(const char* name, GameObject* parent)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform"});
    // Only a parentless object enters m_Roots; listing a child as well would destroy it twice in
    // TearDown.
    if (parent != nullptr)
        gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
    else
        m_Roots.push_back(&gameObject);
    return gameObject;
}

Animator& AnimatorUpdateTest::AddAnimator(const char* name, GameObject* parent)
{
    GameObject& gameObject = AddGameObject(name, parent);
    Animator* animator = static_cast<Animator*>(gameObject.AddComponentByName("Animator", nullptr));
    EXPECT_NE(animator, nullptr);
    animator->SetRuntimeAnimatorController(Controller());
    return *animator;
}

RuntimeAnimatorController* AnimatorUpdateTest::Controller() const
{
    // The root-motion controller wins once it exists, as m_Controller is null from then on.
    if (m_RootMotion != nullptr)
        return m_RootMotion->Controller();
    return m_Controller;
}

dynamic_array<PlayableOutput*> AnimatorUpdateTest::OutputsOf(const Animator& animator)
{
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    // The Animator's own output is put first and skipped in the loop below, so bound outputs
    // {second, own} give {own, second}. Handles that no longer resolve are left out.
    if (PlayableOutput* own = ResolvePlayableOutputHandle(animator.GetOutputHandle()))
        outputs.push_back(own);
    for (const AnimatorBoundOutput& bound : animator.GetBoundOutputs())
        if (PlayableOutput* output = ResolvePlayableOutputHandle(bound.m_Output))
            if (!(bound.m_Output == animator.GetOutputHandle()))
                outputs.push_back(output);
    return outputs;
}

void AnimatorUpdateTest::CallEntry(int32_t entry)
{
    PlayerLoopFunction function = GetPlayerLoopSlots().entries[entry];
    ASSERT_NE(function, nullptr) << entry;
    function();
}
