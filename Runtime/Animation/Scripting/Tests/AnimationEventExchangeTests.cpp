// Clip events crossing to and from the managed AnimationEvent record on the real managed runtime:
// the record's layout, destroyed object references both ways, the event's source and sender, and
// the Animator records left alone when an event carries none.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Scripting/AnimationEventExchange.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// A managed object's fields start after its two-word header.
constexpr int kObjectHeader = 16;

class AnimationEventExchangeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module is initialized before the scene starts the managed runtime, and the class
        // table is read after both, when the managed classes can be found.
        InitializeAnimationModule();
        ASSERT_TRUE(m_Scene.Start());
        m_Class = GetAnimationModuleClasses().animationEvent;
        ASSERT_NE(m_Class, nullptr);
        // One record serves the whole test, so a later conversion writes over what an earlier one
        // left.
        m_Record = NewScriptingObject(m_Class);
        ASSERT_NE(m_Record, nullptr);
    }
    // m_Scene is a member and is destructed after TearDown, so the module is cleaned up while the
    // scene still exists.
    void TearDown() override { CleanupAnimationModule(); }

    // The offset includes the object header. A missing field is recorded as a failure and gives 0,
    // because an ASSERT cannot be used in a function that returns a value.
    int Offset(const char* field) const
    {
        ScriptingFieldPtr found = GetScriptingClassFieldByName(m_Class, field);
        EXPECT_NE(found, nullptr) << field;
        return found != nullptr ? GetScriptingFieldOffset(found) : 0;
    }
    template<class T>
    T Read(const char* field) const
    {
        // Copies exactly sizeof(T) bytes, so T must be as wide as the field; a reference field is
        // read as a ScriptingObjectPtr.
        T value;
        std::memcpy(&value, reinterpret_cast<const char*>(m_Record) + Offset(field), sizeof(T));
        return value;
    }
    template<class T>
    void Write(const char* field, const T& value)
    {
        // A plain byte copy that tells the garbage collector nothing, so it suits numbers. Object
        // references are stored with SetScriptingObjectReferenceField instead.
        std::memcpy(reinterpret_cast<char*>(m_Record) + Offset(field), &value, sizeof(T));
    }
    std::string Text(const char* field) const
    {
        // The field holds a reference to a managed string, so the pointer is read first and the
        // string behind it converted.
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(Read<ScriptingObjectPtr>(field))).c_str();
    }

    AnimationEvent Stored(int32_t objectParameter) const
    {
        // The values differ from one another and from zero, so a swapped or skipped field shows
        // up. The firing fields are left unset, which makes this an event without a source.
        AnimationEvent event;
        event.time = 0.25f;
        event.functionName = "OnStep";
        event.data = "left";
        event.objectReferenceParameter = objectParameter;
        event.floatParameter = 1.5f;
        event.intParameter = -7;
        event.messageOptions = 1;
        return event;
    }

    BehaviourTestScene m_Scene;
    ScriptingClassPtr m_Class = nullptr;
    ScriptingObjectPtr m_Record = nullptr;
};
} // namespace

TEST_F(AnimationEventExchangeTest, TheManagedRecordHasTheHundredByteLayoutScriptsPassByValue)
{
    // Offsets follow from the field sizes: the 4-byte time is padded so that the first reference
    // starts at 8, the nine 32-bit values of the state information run from 56 to 92, and the
    // clip's ID and weight take the last 8 bytes, to 100.
    const struct
    {
        const char* field;
        int offset;
    } rows[] = {{"m_Time", 0}, {"m_FunctionName", 8}, {"m_StringParameter", 16}, {"m_ObjectReferenceParameter", 24},
        {"m_FloatParameter", 32}, {"m_IntParameter", 36}, {"m_MessageOptions", 40}, {"m_Source", 44}, {"m_StateSender", 48},
        {"m_AnimatorStateInfo", 56}, {"m_AnimatorClipInfo", 92}};
    for (const auto& row : rows)
    {
        // The runtime's offsets count the object header, while the table counts from the start of
        // the value, so the header is taken off.
        EXPECT_EQ(Offset(row.field) - kObjectHeader, row.offset) << row.field;
    }
}

TEST_F(AnimationEventExchangeTest, AStoredEventConvertsWithSourceNoneNoSenderAndTheAnimatorRecordsUntouched)
{
    GameObject& target = m_Scene.MakeGameObject("Target");
    // The 40 bytes cover the 36 of the state information and the first 4 of the clip information.
    // None is zero, so clearing either record would be noticed.
    const uint8_t pattern[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
        27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    std::memcpy(reinterpret_cast<char*>(m_Record) + Offset("m_AnimatorStateInfo"), pattern, sizeof(pattern));
    // 9 is none of the sources the conversion writes (0, 1 or 2), so the 0 expected below proves
    // that the field was written.
    Write<int32_t>("m_Source", 9);

    ASSERT_TRUE(AnimationEventToManaged(Stored(target.GetInstanceID()), m_Record));
    EXPECT_FLOAT_EQ(Read<float>("m_Time"), 0.25f);
    EXPECT_EQ(Text("m_FunctionName"), "OnStep");
    EXPECT_EQ(Text("m_StringParameter"), "left");
    // The pointers themselves are compared: the record must hold the object's existing wrapper,
    // not another one for the same object.
    EXPECT_EQ(Read<ScriptingObjectPtr>("m_ObjectReferenceParameter"), GetManagedWrapperForInstanceID(target.GetInstanceID()));
    EXPECT_FLOAT_EQ(Read<float>("m_FloatParameter"), 1.5f);
    EXPECT_EQ(Read<int32_t>("m_IntParameter"), -7);
    EXPECT_EQ(Read<int32_t>("m_MessageOptions"), 1);
    EXPECT_EQ(Read<int32_t>("m_Source"), 0);
    EXPECT_EQ(Read<ScriptingObjectPtr>("m_StateSender"), nullptr);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(m_Record) + Offset("m_AnimatorStateInfo"), pattern, sizeof(pattern)), 0)
        << "the state and clip information stay as the script left them";

    // The way back starts from a fresh event, so each value checked below has to come from the
    // managed record. 0.25 and 1.5 are exact in binary, which allows exact comparison.
    AnimationEvent back;
    ASSERT_TRUE(AnimationEventFromManaged(m_Record, back));
    EXPECT_EQ(back.time, 0.25f);
    EXPECT_STREQ(back.functionName.c_str(), "OnStep");
    EXPECT_STREQ(back.data.c_str(), "left");
    EXPECT_EQ(back.objectReferenceParameter, target.GetInstanceID());
    EXPECT_EQ(back.floatParameter, 1.5f);
    EXPECT_EQ(back.intParameter, -7);
    EXPECT_EQ(back.messageOptions, 1);
}

TEST_F(AnimationEventExchangeTest, ADestroyedObjectReferenceConvertsToNullAndItsStaleWrapperBackToZero)
{
    GameObject& gone = m_Scene.MakeGameObject("Gone");
    // The ID and the wrapper are both taken while the object is alive; after the destruction
    // `gone` must not be touched.
    const int32_t id = gone.GetInstanceID();
    ScriptingObjectPtr wrapper = GetManagedWrapperForInstanceID(id);
    ASSERT_NE(wrapper, nullptr);
    DestroyGameObject(gone);
    ASSERT_EQ(FindRegisteredObject(id), nullptr);

    ASSERT_TRUE(AnimationEventToManaged(Stored(id), m_Record));
    EXPECT_EQ(Read<ScriptingObjectPtr>("m_ObjectReferenceParameter"), nullptr);

    // A script still holding the wrapper of the destroyed object hands it back.
    SetScriptingObjectReferenceField(m_Record, GetScriptingClassFieldByName(m_Class, "m_ObjectReferenceParameter"), wrapper);
    AnimationEvent back;
    // Set to a value other than zero beforehand, so the 0 expected below must have been written by
    // the conversion. A stale reference is not a failure: the call still returns true.
    back.objectReferenceParameter = 12345;
    ASSERT_TRUE(AnimationEventFromManaged(m_Record, back));
    EXPECT_EQ(back.objectReferenceParameter, 0);
}

TEST_F(AnimationEventExchangeTest, AFiringEventNamesItsSourceAndHandsOnOneCachedStateWrapper)
{
    AnimationState state("Walk", nullptr, 0);
    const AnimationEvent event = Stored(0);
    // The firing fields are mutable members, so they can be set on a const event.
    event.firingState = &state;
    ASSERT_TRUE(AnimationEventToManaged(event, m_Record));
    // The source tells who fired: 0 for nobody, 1 for an AnimationState, 2 for an Animator's
    // records.
    EXPECT_EQ(Read<int32_t>("m_Source"), 1);
    ScriptingObjectPtr sender = Read<ScriptingObjectPtr>("m_StateSender");
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(GetManagedObjectClass(sender), GetAnimationModuleClasses().animationState);
    ASSERT_TRUE(AnimationEventToManaged(event, m_Record));
    EXPECT_EQ(Read<ScriptingObjectPtr>("m_StateSender"), sender) << "the state keeps its wrapper";

    // An Animator's event: its records copied, a clip that no longer exists handed on as none.
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    const int32_t clipID = clip->GetInstanceID();
    const int32_t stateInfo[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    // Laid out like the record's last 8 bytes: the clip's ID at 0 and its weight at 4.
    struct
    {
        int32_t clip;
        float weight;
    } clipInfo{clipID, 0.75f};
    const AnimationEvent animatorEvent = Stored(0);
    animatorEvent.firingStateInfo = stateInfo;
    animatorEvent.firingClipInfo = &clipInfo;
    ASSERT_TRUE(AnimationEventToManaged(animatorEvent, m_Record));
    EXPECT_EQ(Read<int32_t>("m_Source"), 2);
    // The record still held the state's wrapper from the conversion before, so the conversion must
    // clear the sender and not merely leave it out.
    EXPECT_EQ(Read<ScriptingObjectPtr>("m_StateSender"), nullptr);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(m_Record) + Offset("m_AnimatorStateInfo"), stateInfo, sizeof(stateInfo)), 0);
    EXPECT_EQ(Read<int32_t>("m_AnimatorClipInfo"), clipID);
    DestroyObjectInstance(clip);
    // clipInfo still carries the old ID. The conversion looks the clip up, finds none and writes
    // 0, while the weight is copied as before.
    ASSERT_TRUE(AnimationEventToManaged(animatorEvent, m_Record));
    EXPECT_EQ(Read<int32_t>("m_AnimatorClipInfo"), 0);
    float weight = 0.0f;
    // Steps over the 4-byte ID to the weight behind it.
    std::memcpy(&weight, reinterpret_cast<const char*>(m_Record) + Offset("m_AnimatorClipInfo") + 4, sizeof(weight));
    EXPECT_EQ(weight, 0.75f);
}
