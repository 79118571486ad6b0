// A clip driving a scripted playable's object fields on the real managed runtime: which curves
// bind, the values written at a time, the boolean threshold and the nested path.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Scripting/AnimatedFieldCurveList.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Playables/Scripting/BehaviourFieldBinding.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Plays a clip's float curves into the fields of a managed object and reads the object's memory
// back to see what was written. The fixture starts the managed scene, then makes one clip and one
// ScriptedPlayableFields object, which a test's curves and lists share. Curves go onto the clip
// first, CreateAnimatedFieldCurveList binds those it can, and Evaluate writes their values at a
// time. The tests destroy the lists they make, and the live bytes of the animation memory label
// show whether everything was given back. The last test takes the same path through the animation
// module's interface.
class AnimatedFieldCurveListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The class lookup and the new object below need a running managed runtime, so the scene
        // starts first.
        ASSERT_TRUE(m_Scene.Start());
        m_Clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Class = BehaviourTestClass("ScriptedPlayableFields");
        ASSERT_NE(m_Class, nullptr);
        m_Object = NewScriptingObject(m_Class);
    }
    void TearDown() override
    {
        // The clip was made by SetUp and not through the scene, so the fixture destroys it.
        // TearDown runs before m_Scene is destructed, so the scene is still there at this point.
        DestroyObjectInstance(m_Clip);
    }

    // A curve on `attribute` through (0, from) and (1, to), or of one key when `to` is absent.
    void AddCurve(const char* attribute, float from, float to, bool oneKey = false)
    {
        FloatCurve curve;
        curve.attribute = attribute;
        curve.curve.GetKeys().push_back(Keyframe<float>(0.0f, from));
        if (!oneKey)
            curve.curve.GetKeys().push_back(Keyframe<float>(1.0f, to));
        m_Clip->GetFloatCurves().push_back(curve);
    }
    template<class T>
    T Field(const char* name, const char* inner = nullptr) const
    {
        // Finds the field through the same resolver the list is given, so nested and inherited
        // fields work too: Field("inner", "weight") asks for "inner.weight".
        ResolvedScriptedField field;
        const std::string path = inner != nullptr ? std::string(name) + "." + inner : std::string(name);
        // An ASSERT macro cannot be used in a function that returns a value, so an unresolved path
        // is recorded as a failure and the function goes on.
        EXPECT_TRUE(ResolveScriptedField(path.c_str(), m_Object, field)) << path;
        T value{};
        // The offset counts from the start of the managed object, header included. T must have the
        // width of the stored field, which is why a boolean is read as uint8_t.
        std::memcpy(&value, reinterpret_cast<const char*>(m_Object) + field.offset, sizeof(T));
        return value;
    }
    // Looks the field up on the class by its plain name instead of through ResolveScriptedField,
    // so an int, which the list does not bind, can still be read.
    int32_t IntField(const char* name) const
    {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const char*>(m_Object) + GetScriptingFieldOffset(GetScriptingClassFieldByName(m_Class, name)),
            sizeof(value));
        return value;
    }

    BehaviourTestScene m_Scene;
    AnimationClip* m_Clip = nullptr;
    ScriptingClassPtr m_Class = nullptr;
    ScriptingObjectPtr m_Object = nullptr;
};

TEST_F(AnimatedFieldCurveListTest, BindsBoolFloatAndDoubleFieldsByTheirPathsOnly)
{
    // Nine curves go in and five bind: speed, visible, precise, inner.weight and inherited. count
    // and inner.before are ints, missing names no field, and "inner." has nothing after its dot.
    AddCurve("speed", 0.0f, 2.0f);
    AddCurve("count", 0.0f, 5.0f);
    AddCurve("visible", 0.0f, 1.0f);
    AddCurve("precise", 1.0f, 3.0f);
    AddCurve("inner.weight", 0.0f, 4.0f);
    AddCurve("inner.before", 0.0f, 4.0f);
    AddCurve("inherited", 0.0f, 8.0f);
    AddCurve("missing", 0.0f, 1.0f);
    AddCurve("inner.", 0.0f, 1.0f);
    // Measured after the curves were added, so what they take up is already in the figure compared
    // at the end.
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    AnimatedFieldCurveList* list = CreateAnimatedFieldCurveList(m_Clip, m_Object, &ResolveScriptedField);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCurveCount(), 5u) << "ints, missing fields and broken paths are not bound";

    // Halfway between two keys the mean of their values is expected: speed (0 + 2) / 2 = 1,
    // precise (1 + 3) / 2 = 2, inherited (0 + 8) / 2 = 4. visible comes to 0.5, which is stored as
    // 1.
    list->Evaluate(m_Object, 0.5f);
    EXPECT_EQ(Field<float>("speed"), 1.0f);
    EXPECT_EQ(IntField("count"), 0);
    EXPECT_EQ(Field<uint8_t>("visible"), 1);
    EXPECT_EQ(Field<double>("precise"), 2.0);
    EXPECT_EQ(Field<float>("inner", "weight"), 2.0f) << "the nested field's own offset";
    EXPECT_EQ(IntField("count"), 0);
    EXPECT_EQ(Field<float>("inherited"), 4.0f);
    // The int beside the nested float is untouched: the write went to the float's offset.
    ScriptingFieldPtr innerField = GetScriptingClassFieldByName(m_Class, "inner");
    // Starts at -1 so that the expected 0 can only come from the object. The int is the first
    // field of inner, so it lies at the offset of inner itself.
    int32_t before = -1;
    std::memcpy(&before, reinterpret_cast<const char*>(m_Object) + GetScriptingFieldOffset(innerField), sizeof(before));
    EXPECT_EQ(before, 0);

    // Evaluating without an object has to be tolerated; there is nothing to write to.
    list->Evaluate(nullptr, 0.5f);
    DestroyAnimatedFieldCurveList(list);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes) << "the list and its curves are freed";
}

TEST_F(AnimatedFieldCurveListTest, OneKeyWritesItsValueAtEveryTimeAndBooleansUseTheThreshold)
{
    AddCurve("speed", 7.5f, 0.0f, true);
    AnimatedFieldCurveList* list = CreateAnimatedFieldCurveList(m_Clip, m_Object, &ResolveScriptedField);
    // The times lie before, on and after the only key, which is at 0. One key leaves no segment to
    // interpolate, so its value holds everywhere.
    for (float time : {-3.0f, 0.0f, 0.5f, 100.0f})
    {
        list->Evaluate(m_Object, time);
        EXPECT_EQ(Field<float>("speed"), 7.5f) << time;
    }
    DestroyAnimatedFieldCurveList(list);

    struct Case
    {
        float value;
        uint8_t visible;
    };
    // The rows close in on the threshold from both sides: 0.001 and -0.001 still give 0, while
    // 0.0011 and -0.0011 give 1. The sign does not matter, only the magnitude.
    for (const Case& c : std::initializer_list<Case>{{0.0015f, 1}, {0.0005f, 0}, {-0.0015f, 1}, {-0.0005f, 0}, {0.0f, 0}, {1.0f, 1}, {0.001f, 0}, {-0.001f, 0}, {0.0011f, 1}, {-0.0011f, 1}})
    {
        // The previous row's curve has to go, or two curves would drive the same field. The object
        // is kept, so the 0 expected after a row that gave 1 shows that false is really written.
        m_Clip->GetFloatCurves().clear();
        AddCurve("visible", c.value, 0.0f, true);
        AnimatedFieldCurveList* flags = CreateAnimatedFieldCurveList(m_Clip, m_Object, &ResolveScriptedField);
        flags->Evaluate(m_Object, 0.0f);
        EXPECT_EQ(Field<uint8_t>("visible"), c.visible) << c.value;
        DestroyAnimatedFieldCurveList(flags);
    }
}

TEST_F(AnimatedFieldCurveListTest, NoClipGivesNoListAndNoObjectAnEmptyOne)
{
    EXPECT_EQ(CreateAnimatedFieldCurveList(nullptr, m_Object, &ResolveScriptedField), nullptr);
    AddCurve("speed", 0.0f, 1.0f);
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    // Without an object no path can be resolved, so no curve binds. The list still exists and has
    // to be destroyed like a full one.
    AnimatedFieldCurveList* list = CreateAnimatedFieldCurveList(m_Clip, nullptr, &ResolveScriptedField);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCurveCount(), 0u);
    DestroyAnimatedFieldCurveList(list);
    DestroyAnimatedFieldCurveList(nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);
}
} // namespace

TEST_F(AnimatedFieldCurveListTest, TheModuleMakesAndDestroysTheListForAPlayable)
{
    InitializeAnimationModule();
    AnimationModuleInterface& module = GetAnimationModuleInterface();
    AddCurve("speed", 0.0f, 2.0f);
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    AnimatedFieldCurveListInterface* properties = module.CreateAnimatedProperties(m_Clip, m_Object, &ResolveScriptedField);
    ASSERT_NE(properties, nullptr);
    properties->Evaluate(m_Object, 0.5f);
    EXPECT_EQ(Field<float>("speed"), 1.0f);
    // The pointer is passed by reference and set to null, so the second call below receives null
    // and has nothing left to free.
    module.DestroyAnimatedProperties(properties);
    EXPECT_EQ(properties, nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);
    module.DestroyAnimatedProperties(properties);
    EXPECT_EQ(properties, nullptr) << "a null pointer stays null";

    EXPECT_EQ(module.CreateAnimatedProperties(nullptr, m_Object, &ResolveScriptedField), nullptr);
    // The interface accepts an engine object that is not a clip, so the type has to be checked at
    // run time: a GameObject gives no list, just as null does.
    GameObject* notAClip = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    EXPECT_EQ(module.CreateAnimatedProperties(notAClip, m_Object, &ResolveScriptedField), nullptr);
    DestroyObjectInstance(notAClip);
    CleanupAnimationModule();
}
