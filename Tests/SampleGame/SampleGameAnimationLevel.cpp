// The animation level's stored objects. They are the animation module's, so they live apart from
// the rest of the writer: only the programs that link that module compile this file, and it
// installs itself when they start.
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/SampleGameCharacter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
template<class Class>
Class* MakeAnimationLevelObject(std::vector<Object*>& made)
{
    auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
    made.push_back(object);
    return object;
}

// "Propeller" from kSampleGamePropellerPathID: its GameObject, the Transform, an Animation left for
// the script to play, and its looping clip with the x curve and the one event; the character
// level's spin and wobble clips after them (from kSampleGameCharacterPathID).
bool WriteSampleGamePropeller(SerializedFileFixture& fixture, std::vector<Object*>& made, std::vector<Object*>& character,
    std::string& error)
{
    auto* propeller = MakeAnimationLevelObject<GameObject>(made);
    propeller->SetName("Propeller");
    auto* transform = MakeAnimationLevelObject<Transform>(made);
    transform->Reset();
    propeller->AppendComponent(*transform);
    BuildTransformHierarchy(*transform);
    auto* clip = MakeAnimationLevelObject<AnimationClip>(made);
    clip->SetName(kSampleGamePropellerClipName);
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    Vector3Curve position;
    for (const auto& key : kSampleGamePropellerXKeys)
        position.curve.AddKey(Keyframe<Vector3f>(key[0], Vector3f(key[1], 0.0f, 0.0f), Vector3f(key[2], 0.0f, 0.0f),
            Vector3f(key[3], 0.0f, 0.0f)));
    clip->GetPositionCurves().push_back(position);
    AnimationEvent event;
    event.time = kSampleGamePropellerEventTime;
    event.functionName = kSampleGamePropellerEventFunction;
    event.data = kSampleGamePropellerEventString;
    event.floatParameter = kSampleGamePropellerEventFloat;
    event.intParameter = kSampleGamePropellerEventInt;
    event.objectReferenceParameter = clip->GetInstanceID();
    clip->AddEvent(event);
    clip->InvalidateRange();
    auto* animation = MakeAnimationLevelObject<Animation>(made);
    animation->Reset();
    animation->SetPlayAutomatically(false);
    animation->SetWrapMode(kWrapLoop);
    animation->SetDefaultClip(clip->GetInstanceID());
    animation->AddClip(*clip, kSampleGamePropellerClipName);
    if (!WriteSampleGameCharacterClipsOnPropeller(*animation, made, character, error))
        return false;
    propeller->AppendComponentWithoutAttach(*animation);
    animation->SetEnabled(true);
    propeller->Activate();
    const std::initializer_list<Object*> objects{propeller, transform, animation, clip};
    int64_t pathID = kSampleGamePropellerPathID;
    for (Object* object : objects)
        fixture.MapReference(object->GetInstanceID(), 0, pathID++);
    MapSampleGameCharacterObjects(fixture, character);
    pathID = kSampleGamePropellerPathID;
    for (Object* object : objects)
        fixture.AddObject(*object, pathID++);
    return true;
}

// "Cube" from kSampleGameAnimationPathID: its GameObject, the Transform, an Animation that leaves
// playing to the script and its default clip, whose rotation curve the file carries packed.
bool WriteSampleGameAnimationLevel(SerializedFileFixture& fixture, std::vector<Object*>& made, bool withCharacter, std::string& error)
{
    auto* cube = MakeAnimationLevelObject<GameObject>(made);
    cube->SetName("Cube");
    auto* transform = MakeAnimationLevelObject<Transform>(made);
    transform->Reset();
    cube->AppendComponent(*transform);
    BuildTransformHierarchy(*transform);
    auto* clip = MakeAnimationLevelObject<AnimationClip>(made);
    clip->SetName(kSampleGameStoredClipName);
    clip->SetLegacy(true);
    clip->SetCompressed(true);
    QuaternionCurve rotation;
    for (const auto& key : kSampleGameStoredClipKeys)
        rotation.curve.AddKey(Keyframe<Quaternionf>(key[0], Quaternionf(key[1], key[2], key[3], key[4]),
            Quaternionf(key[5], key[6], key[7], key[8]), Quaternionf(key[9], key[10], key[11], key[12])));
    clip->GetRotationCurves().push_back(rotation);
    auto* animation = MakeAnimationLevelObject<Animation>(made);
    animation->Reset();
    animation->SetPlayAutomatically(false);
    animation->SetDefaultClip(clip->GetInstanceID());
    cube->AppendComponentWithoutAttach(*animation);
    animation->SetEnabled(true);
    cube->Activate();
    const std::initializer_list<Object*> objects{cube, transform, animation, clip};
    int64_t pathID = kSampleGameAnimationPathID;
    for (Object* object : objects)
        fixture.MapReference(object->GetInstanceID(), 0, pathID++);
    pathID = kSampleGameAnimationPathID;
    for (Object* object : objects)
        fixture.AddObject(*object, pathID++);
    std::vector<Object*> character;
    if (!WriteSampleGamePropeller(fixture, made, character, error))
        return false;
    if (withCharacter)
        return WriteSampleGameCharacter(fixture, made, character, error);
    pathID = kSampleGameCharacterPathID;
    for (Object* object : character)
        fixture.AddObject(*object, pathID++);
    return true;
}

const bool kInstalled = (SetSampleGameAnimationLevelWriter(&WriteSampleGameAnimationLevel), true);
} // namespace
