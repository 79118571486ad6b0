// Destroying a component that others depend on: the native required lists (exact classes only),
// the requirements of scripts, and a second component of the same class that lets either go.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Destruction/Tests/DestructionTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
class ComponentDependencyTest : public ComponentRulesTest
{
protected:
    void SetUp() override
    {
        ComponentRulesTest::SetUp();
        m_StandIns.Install("Canvas");
    }
    void TearDown() override
    {
        KeepRegisteredObjects(m_Objects);
        ComponentRulesTest::TearDown();
    }
};

/// One destroy: the GameObject's classes, which component goes, and the refusal ("" when it goes).
struct DependencyCase
{
    const char* name;
    std::initializer_list<const char*> classes;
    int32_t destroyIndex;
    bool ignoreDependencies;
    const char* refusal;
};

TEST_F(ComponentDependencyTest, NativeRequirementsBlockOnlyTheExactRequiredClassWhileNoTwinStays)
{
    const DependencyCase cases[] = {
        {"a joint needs its body", {"Transform", "Rigidbody2D", "HingeJoint2D"}, 1, false,
            "Can't remove Rigidbody2D because HingeJoint2D depends on it"},
        {"ignoring dependencies", {"Transform", "Rigidbody2D", "HingeJoint2D"}, 1, true, ""},
        {"every dependant is named", {"Transform", "Rigidbody2D", "HingeJoint2D", "HingeJoint2D"}, 1, false,
            "Can't remove Rigidbody2D because HingeJoint2D, HingeJoint2D depends on it"},
        {"a twin body stays", {"Transform", "Rigidbody2D", "Rigidbody2D", "HingeJoint2D"}, 1, false, ""},
        {"the dependant itself goes", {"Transform", "Rigidbody2D", "HingeJoint2D"}, 2, false, ""},
        {"a filter requires the abstract audio class, not the source", {"Transform", "AudioSource", "AudioLowPassFilter"},
            1, false, ""},
        {"a RectTransform alone is refused as a Transform", {"RectTransform"}, 0, false,
            "Can't destroy RectTransform component of 'G'. If you want to destroy the game object, please call "
            "'Destroy' on the game object instead. Destroying the RectTransform component is not allowed."},
        {"a canvas needs its RectTransform", {"RectTransform", "Canvas"}, 0, false,
            "Can't remove RectTransform because Canvas depends on it"},
        {"the Transform with dependants", {"Transform", "Rigidbody2D"}, 0, false,
            "Can't destroy Transform component of 'G'. If you want to destroy the game object, please call 'Destroy' "
            "on the game object instead. Destroying the transform component is not allowed."},
    };
    for (const DependencyCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        GameObject* gameObject = MakeWith("G", test.classes);
        ASSERT_EQ(gameObject->GetComponentCount(), int32_t(test.classes.size()));
        Component* target = gameObject->GetComponentPtrAtIndex(test.destroyIndex);
        const int32_t targetID = target->GetInstanceID();
        LogCapture log;

        DestroyObject(target, test.ignoreDependencies);

        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (*test.refusal == '\0')
        {
            EXPECT_TRUE(entries.empty());
            EXPECT_FALSE(IsRegisteredID(targetID));
            EXPECT_EQ(gameObject->GetComponentCount(), int32_t(test.classes.size()) - 1);
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, test.refusal);
        EXPECT_EQ(entries[0].instanceID, targetID);
        EXPECT_TRUE(IsRegisteredID(targetID));
        EXPECT_EQ(gameObject->GetComponentCount(), int32_t(test.classes.size()));
    }
}

/// A scripting layer of three script classes: "Helper", "Needs" (requires BoxCollider) and "NeedsHelper"
/// (requires Helper, and lists a null element first). Script components get their class by ID.
struct FakeScripts
{
    static inline char helper, needs, needsHelper, boxCollider;
    static inline std::map<int32_t, ScriptingClassPtr> classOf;
    static inline int32_t onDestroyRunning = 0;

    static ScriptingClassPtr Class(char& tag) { return reinterpret_cast<ScriptingClassPtr>(&tag); }
    static ScriptingClassPtr BehaviourClass(const Component& behaviour)
    {
        auto found = classOf.find(behaviour.GetInstanceID());
        return found != classOf.end() ? found->second : nullptr;
    }
    static void BehaviourClassName(const Component& behaviour, core::string& name)
    {
        const ScriptingClassPtr scriptClass = BehaviourClass(behaviour);
        name = scriptClass == Class(helper) ? "Helper" : scriptClass == Class(needs) ? "Needs" : "NeedsHelper";
    }
    static ScriptingClassPtr NativeClass(const TypeRecord& type)
    {
        return std::string(type.className) == "BoxCollider" ? Class(boxCollider) : nullptr;
    }
    static bool RequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& required)
    {
        if (scriptClass == Class(needs))
            required.push_back(Class(boxCollider));
        else if (scriptClass == Class(needsHelper))
        {
            required.push_back(nullptr);
            required.push_back(Class(helper));
        }
        else
            return false;
        return true;
    }
    static bool OnDestroyRunning(const Component& behaviour) { return behaviour.GetInstanceID() == onDestroyRunning; }

    FakeScripts()
    {
        services.getBehaviourClass = &BehaviourClass;
        services.getBehaviourClassName = &BehaviourClassName;
        services.getClassForNativeType = &NativeClass;
        services.getRequiredComponents = &RequiredComponents;
        services.isOnDestroyRunning = &OnDestroyRunning;
        SetScriptComponentServices(&services);
    }
    ~FakeScripts()
    {
        SetScriptComponentServices(nullptr);
        classOf.clear();
        onDestroyRunning = 0;
    }

    ScriptComponentServices services;
};

TEST_F(ComponentDependencyTest, ScriptRequirementsBlockTheLastComponentThatMatchesThem)
{
    FakeScripts scripts;
    struct Case
    {
        const char* name;
        std::initializer_list<const char*> classes;
        /// The class of each MonoBehaviour, in list order.
        std::vector<char*> scriptClasses;
        int32_t destroyIndex;
        const char* refusal;
    };
    const Case cases[] = {
        {"the only collider a script needs", {"Transform", "BoxCollider", "MonoBehaviour"}, {&FakeScripts::needs}, 1,
            "Can't remove BoxCollider because Needs (Script) depends on it"},
        {"one of two colliders", {"Transform", "BoxCollider", "BoxCollider", "MonoBehaviour"}, {&FakeScripts::needs}, 1,
            ""},
        {"a script another script needs", {"Transform", "MonoBehaviour", "MonoBehaviour"},
            {&FakeScripts::helper, &FakeScripts::needsHelper}, 1,
            "Can't remove Helper (Script) because NeedsHelper (Script) depends on it"},
        {"one of two scripts another needs", {"Transform", "MonoBehaviour", "MonoBehaviour", "MonoBehaviour"},
            {&FakeScripts::helper, &FakeScripts::helper, &FakeScripts::needsHelper}, 1, ""},
        {"a script nothing needs", {"Transform", "BoxCollider", "MonoBehaviour"}, {&FakeScripts::needs}, 2, ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GameObject* gameObject = MakeWith("G", test.classes);
        size_t scriptIndex = 0;
        for (int32_t index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            const Component& component = gameObject->GetComponentAtIndex(index);
            if (std::string(component.GetTypeRecord()->className) == "MonoBehaviour")
                FakeScripts::classOf[component.GetInstanceID()] =
                    reinterpret_cast<ScriptingClassPtr>(test.scriptClasses[scriptIndex++]);
        }
        Component* target = gameObject->GetComponentPtrAtIndex(test.destroyIndex);
        const int32_t targetID = target->GetInstanceID();
        LogCapture log;

        DestroyObject(target);

        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (*test.refusal == '\0')
        {
            EXPECT_TRUE(entries.empty());
            EXPECT_FALSE(IsRegisteredID(targetID));
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, test.refusal);
        EXPECT_EQ(entries[0].instanceID, targetID);
        EXPECT_TRUE(IsRegisteredID(targetID));
    }
}

TEST_F(ComponentDependencyTest, AScriptComponentInsideItsOnDestroyIsNotDestroyedAgain)
{
    FakeScripts scripts;
    GameObject* gameObject = MakeWith("G", {"Transform", "MonoBehaviour"});
    Component* behaviour = gameObject->GetComponentPtrAtIndex(1);
    FakeScripts::classOf[behaviour->GetInstanceID()] = FakeScripts::Class(FakeScripts::helper);
    FakeScripts::onDestroyRunning = behaviour->GetInstanceID();
    LogCapture log;

    DestroyObject(behaviour);

    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.");
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
    EXPECT_TRUE(IsRegisteredID(behaviour->GetInstanceID()));
}
} // namespace
