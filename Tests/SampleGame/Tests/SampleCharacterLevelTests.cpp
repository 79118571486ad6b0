// The animated character level read back from the written first scene by the real readers: the
// hierarchy, the Animator with its avatar and controller, the compiled looping clips with the step
// event, the skinned tube and the Propeller's three clips, as the level's table describes them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Tests/SampleGame/SampleGameCharacter.h"
#include "Tests/SampleGame/Tests/SampleCharacterEvaluation.h"
#include "Tests/SampleGame/Tests/SampleGameTestFixture.h"

namespace
{
// Builds the character level, writes its description table to a scratch file and reads that back,
// then loads level0 through the stored object manager and compares the live objects with the
// table. Scene objects are looked up by name in one map filled after loading, and the helper here
// finds a component by its type record, giving null when none is found, so callers assert on it
// before use. The manager has to exist before anything loads, the log capture before the load it
// watches, and teardown comes last.
template<class Class>
Class* CharacterComponentOf(GameObject& gameObject)
{
    return static_cast<Class*>(FindComponentOfType(gameObject, *Class::GetClassTypeRecord()));
}

std::string ReadLevelTable(const std::string& path)
{
    // Binary mode keeps the bytes as written. A file that can't be opened gives an empty string,
    // not an error, so it is left to the table parser's result to show it.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

// ASSERT guards what later steps dereference or index; EXPECT is used where the test can carry on
// and report further differences.
TEST_F(SampleGameTest, TheCharacterLevelLoadsAsItsTableDescribesIt)
{
    SampleGameOptions options;
    options.withScripts = true;
    options.withAnimation = true;
    options.withCharacter = true;
    options.scriptClasses = {"CharacterDriver"};
    const std::string folder = Write("character", options);
    const std::string tablePath = ScratchPath("character.table");
    std::string error;
    ASSERT_TRUE(WriteSampleGameCharacterTable(tablePath.c_str(), &error)) << error;
    CharacterTable table;
    ASSERT_TRUE(ReadCharacterTable(ReadLevelTable(tablePath), table, error)) << error;

    CreateStoredObjectManager();
    RedirectSharedAssets(folder);
    LogCapture log;
    // False is the passing result of this load.
    ASSERT_FALSE(GetStoredObjectManager()->LoadAllObjectsOfPath(core::string((folder + "/level0").c_str())));
    GetStoredObjectManager()->IntegrateAllPending();
    // Comparing with an empty list, not just a count, makes a failure print the messages
    // themselves.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    std::map<std::string, GameObject*> byName;
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), gameObjects);
    // Names are the keys, so a later object of the same name replaces an earlier one.
    for (Object* object : gameObjects)
        byName[object->GetName()] = static_cast<GameObject*>(object);

    // The chain below "Character" at its rest, every link active; the Body on the character's layer.
    for (const CharacterBoneTable& bone : table.bones)
    {
        SCOPED_TRACE(bone.name);
        // Checked before the lookup below, because operator[] on a missing name would insert a
        // null pointer that is then dereferenced.
        ASSERT_EQ(byName.count(bone.name), 1u);
        GameObject& gameObject = *byName[bone.name];
        EXPECT_TRUE(gameObject.IsSelfActive());
        const Transform& transform = *gameObject.GetTransform();
        const Transform* parent = transform.GetParent();
        // Root hangs from the Character object, whatever parent the table gives it; every other
        // bone uses the table's parent.
        const std::string expectedParent = bone.name == "Root" ? "Character" : bone.parent;
        // A transform without a parent reads as "-", so the comparison stays between strings and
        // never follows a null pointer.
        EXPECT_EQ(parent != nullptr ? std::string(parent->GetGameObjectPtr()->GetName()) : std::string("-"), expectedParent);
        const Vector3f position = transform.GetLocalPosition();
        // Only the height is compared.
        EXPECT_NEAR(position.y, bone.position[1], 1e-6);
    }
    ASSERT_EQ(byName.count("Character"), 1u);
    ASSERT_EQ(byName.count("Body"), 1u);
    EXPECT_EQ(byName["Body"]->GetLayer(), uint32_t(kSampleGameCharacterLayer));

    // The Animator: a generic avatar over the whole hierarchy, the controller with its two states
    // and three compiled looping clips, the Run clip's step event.
    Animator* animator = CharacterComponentOf<Animator>(*byName["Character"]);
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->GetEnabled());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    Avatar* avatar = animator->GetAvatar();
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_EQ(avatar->GetAsset()->m_AvatarSkeleton.Get()->m_Count, 7u) << "Character, Root, the four bones and Body";
    // The cast gives null for any other kind of runtime controller, which the next check catches.
    auto* controller = dynamic_cast<AnimatorController*>(animator->GetRuntimeAnimatorController());
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->GetName(), "CharacterController");
    const ControllerConstant* constant = controller->GetControllerConstant(false);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_StateMachineCount, 1u);
    const StateMachineConstant& machine = *constant->GetStateMachine(0);
    ASSERT_EQ(machine.m_StateConstantArray.size(), table.states.size());
    // States are matched by index, so their order in the machine must be the table's order.
    for (size_t s = 0; s < table.states.size(); ++s)
        EXPECT_EQ(int32_t(machine.m_StateConstantArray[uint32_t(s)].Get()->m_FullPathID), table.states[s].hash) << s;
    const dynamic_array<int32_t> clips = controller->GetAnimationClips();
    ASSERT_EQ(clips.size(), 3u);
    for (size_t c = 0; c < clips.size(); ++c)
    {
        // The controller hands out object ids, not pointers. An id that resolves to nothing and
        // one that resolves to another type both end up null here.
        auto* clip = dynamic_cast<AnimationClip*>(FindRegisteredObject(clips[c]));
        ASSERT_NE(clip, nullptr) << c;
        SCOPED_TRACE(clip->GetName());
        // Clips are matched by name, so their order doesn't matter. This must precede the lookup
        // of the length, which would otherwise insert a default entry for an unknown name.
        ASSERT_EQ(table.clips.count(clip->GetName()), 1u);
        const ClipMuscleConstant* muscle = clip->GetMuscleClip();
        ASSERT_NE(muscle, nullptr) << "the compiled curves came through the file";
        EXPECT_TRUE(muscle->m_LoopTime);
        EXPECT_FLOAT_EQ(muscle->m_StopTime - muscle->m_StartTime, float(table.clips[clip->GetName()].length));
        EXPECT_FALSE(clip->IsLegacy());
        const bool run = std::string(clip->GetName()) == table.eventClip;
        // Clips other than the event clip must have no events at all; for the event clip, the size
        // of 1 makes index 0 valid below.
        ASSERT_EQ(clip->GetEvents().size(), run ? 1u : 0u);
        if (run)
        {
            EXPECT_FLOAT_EQ(clip->GetEvents()[0].time, float(table.eventTime));
            EXPECT_STREQ(clip->GetEvents()[0].functionName.c_str(), table.eventFunction.c_str());
            EXPECT_FLOAT_EQ(clip->GetEvents()[0].floatParameter, float(table.eventFloat));
        }
    }

    // The tube on the four bones below the Root, as the table's vertices.
    SkinnedMeshRenderer* renderer = CharacterComponentOf<SkinnedMeshRenderer>(*byName["Body"]);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->GetMesh(), nullptr);
    EXPECT_EQ(renderer->GetMesh()->GetVertexCount(), uint32_t(table.vertices.size()));
    ASSERT_EQ(renderer->GetBones().size(), 4u);
    // Order matters: skin weights refer to bones by index, so index 0 has to be Hip and index 3
    // Head. Root is not among them.
    const char* boneNames[] = {"Hip", "Spine", "Chest", "Head"};
    for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ(renderer->GetBones()[b], byName[boneNames[b]]->GetTransform()->GetInstanceID()) << boneNames[b];

    // The Propeller's own clip and the spin and wobble.
    ASSERT_EQ(byName.count("Propeller"), 1u);
    Animation* propeller = CharacterComponentOf<Animation>(*byName["Propeller"]);
    ASSERT_NE(propeller, nullptr);
    EXPECT_EQ(propeller->GetClipCount(), 3);

    // Gathered before the teardown starts, in a vector that outlives the temporary array of each
    // pass. It takes every loaded object of the three types, not just those the Animator uses.
    std::vector<Object*> loaded;
    for (const TypeRecord* type : {AnimationClip::GetClassTypeRecord(), AnimatorController::GetClassTypeRecord(),
             Avatar::GetClassTypeRecord()})
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(type, objects);
        loaded.insert(loaded.end(), objects.begin(), objects.end());
    }
    DestroyLoaded();
    DestroyObjectsTogether(loaded);
    // The manager goes last, after the objects loaded through it.
    DestroyStoredObjectManager();
}
