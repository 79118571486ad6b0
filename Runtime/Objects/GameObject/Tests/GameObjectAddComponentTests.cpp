/*
 * Checks how components get onto a GameObject: which additions are refused and with what exact
 * text, in what order required components are made, what is announced, and what is left after a
 * failure. The managed side is played by plain C++ structs, which a table of service callbacks
 * reads through one file-wide pointer. The fixture sets that pointer before each test and clears
 * it afterwards, so a callback may only run in between. A test usually fills the fixture's maps,
 * makes a GameObject, calls one of the adding methods, then compares the component list, the error
 * and the message journal. Two hooks in the fake run in the middle of an addition, which lets a
 * test destroy the GameObject or the new component while the call is still at work.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/ComponentRules/ComponentAddEntry.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
using Names = std::vector<std::string>;

// Copies by pointer and length into a std::string, the type the expected texts are compared with
// and gtest can print.
std::string Text(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// A few managed classes: a class, its base, its namespace, what it requires and the class among
// itself and its bases that may be on a GameObject only once.
struct FakeScriptClass
{
    // The default namespace is what makes a class declared as just "Mover" answer to the full name
    // "Game.Mover".
    explicit FakeScriptClass(std::string className, std::string classNamespace = "Game",
        FakeScriptClass* baseClass = nullptr, FakeScriptClass* forbidding = nullptr)
        : name(std::move(className)), nameSpace(std::move(classNamespace)), base(baseClass),
          disallowsMultiple(forbidding)
    {
    }

    std::string name;
    std::string nameSpace;
    FakeScriptClass* base;
    // Null puts no limit on the class. The service hands this field back as it stands and does not
    // search the bases, so a derived class has to name the forbidding base itself, as Sword and
    // Bow do with Weapon.
    FakeScriptClass* disallowsMultiple;
    // May hold null entries, which are passed on as null class handles. The order is the order in
    // which the requirements are reported.
    std::vector<FakeScriptClass*> required;
};

// The address of the fake serves as the opaque class handle, so two handles are equal exactly when
// they come from the same struct, and null stays null. Only Fake may turn a handle back; nothing
// else can read through it. The struct has to outlive each use of its handle.
ScriptingClassPtr Ptr(FakeScriptClass* fake)
{
    return reinterpret_cast<ScriptingClassPtr>(fake);
}

FakeScriptClass* Fake(ScriptingClassPtr scriptClass)
{
    return reinterpret_cast<FakeScriptClass*>(scriptClass);
}

// A script asset: any named object stands in for one.
struct FakeScript
{
    // Has to be set for each registered script, because the lookup by full name and the class name
    // service read through it without a check.
    FakeScriptClass* scriptClass = nullptr;
    int32_t status = kScriptStatusValid;
    bool editorScript = false;
};

// The state behind the service callbacks. The maps are keyed by object address alone, so a test
// can describe any object as a script or a behaviour without that object knowing of it.
struct FakeScripting
{
    std::map<const Object*, FakeScript> scripts;
    // Written by the two script setters and by AttachScript, and read to learn the class of a
    // behaviour that is already present. A behaviour that was never recorded reads as a null
    // class.
    std::map<const Component*, FakeScriptClass*> behaviourClasses;
    // Names of the setters in the order they ran. It tells a test whether a behaviour got its
    // class through a script asset ("setScript") or directly ("setScriptClass").
    std::vector<std::string> calls;
    /// Run when a behaviour is given its script.
    std::function<void(Component&)> onSetScript;
    /// Run when the managed side is asked about a class's attributes.
    std::function<void()> onAttributeQuery;
};
// The callbacks capture nothing, so they reach the state of the running test through this pointer.
// It points into the fixture and is valid from SetUp to TearDown.
FakeScripting* s_Fake = nullptr;

// Returns the first match in the map's address order, so a test that needs one particular asset
// must register only one for the class. Null means that the class has no script asset, in which
// case the behaviour is given its class directly.
Object* FindScriptForClass(ScriptingClassPtr scriptClass)
{
    for (auto& [object, script] : s_Fake->scripts)
        if (Ptr(script.scriptClass) == scriptClass)
            return const_cast<Object*>(object);
    return nullptr;
}

// Compares against namespace, a dot and the name, with case: "Game" and "Mover" match "Game.Mover"
// and nothing shorter.
Object* FindScriptByFullName(const char* fullName)
{
    for (auto& [object, script] : s_Fake->scripts)
        if (script.scriptClass->nameSpace + "." + script.scriptClass->name == fullName)
            return const_cast<Object*>(object);
    return nullptr;
}

// The table is static because SetScriptComponentServices is given its address, which must stay
// valid after this function returns. Each call fills in the same functions again; what differs
// between tests is held behind s_Fake.
const ScriptComponentServices& MakeServices()
{
    static ScriptComponentServices services;
    services.findScriptForClass = &FindScriptForClass;
    services.findScriptByFullName = &FindScriptByFullName;
    services.getScriptClassNameField = [](const Object& script) { return s_Fake->scripts[&script].scriptClass->name.c_str(); };
    services.isEditorScript = [](const Object& script) { return s_Fake->scripts[&script].editorScript; };
    services.getScriptStatus = [](const Object& script) { return s_Fake->scripts[&script].status; };
    services.getScriptClass = [](const Object& script) { return Ptr(s_Fake->scripts[&script].scriptClass); };
    // The walk starts at the class itself, so a class counts as its own subclass. For Sword
    // against Weapon the first step compares Sword, the second its base Weapon, and the answer is
    // true; for Shield, which has no base, the walk ends after one step with false.
    services.isSubclassOf = [](ScriptingClassPtr scriptClass, ScriptingClassPtr base) {
        for (FakeScriptClass* each = Fake(scriptClass); each != nullptr; each = each->base)
            if (Ptr(each) == base)
                return true;
        return false;
    };
    services.getClassName = [](ScriptingClassPtr scriptClass) { return Fake(scriptClass)->name.c_str(); };
    services.getClassNamespace = [](ScriptingClassPtr scriptClass) { return Fake(scriptClass)->nameSpace.c_str(); };
    services.getParentTypeDisallowingMultipleInclusion = [](ScriptingClassPtr scriptClass) {
        // The hook runs before the answer is given, so by the time the caller holds the answer its
        // GameObject may already be gone.
        if (s_Fake->onAttributeQuery)
            s_Fake->onAttributeQuery();
        return Ptr(Fake(scriptClass)->disallowsMultiple);
    };
    services.getRequiredComponents = [](ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& required) {
        if (s_Fake->onAttributeQuery)
            s_Fake->onAttributeQuery();
        // With no requirements the answer is false and the list is left untouched.
        if (Fake(scriptClass)->required.empty())
            return false;
        for (FakeScriptClass* each : Fake(scriptClass)->required)
            required.push_back(Ptr(each));
        return true;
    };
    services.getBehaviourClass = [](const Component& behaviour) { return Ptr(s_Fake->behaviourClasses[&behaviour]); };
    services.setScript = [](Component& behaviour, int32_t scriptID) {
        s_Fake->calls.push_back("setScript");
        // The ID is resolved to the script asset and the asset to its class. The class is recorded
        // before the hook runs, so the hook sees a behaviour that already has its class and may
        // destroy it.
        s_Fake->behaviourClasses[&behaviour] = s_Fake->scripts[ResolveInstanceID(scriptID)].scriptClass;
        if (s_Fake->onSetScript)
            s_Fake->onSetScript(behaviour);
    };
    // The way taken for a class that has no script asset. It records and calls the hook just like
    // setScript, so only the name in the call list tells the two apart.
    services.setScriptClass = [](Component& behaviour, ScriptingClassPtr scriptClass) {
        s_Fake->calls.push_back("setScriptClass");
        s_Fake->behaviourClasses[&behaviour] = Fake(scriptClass);
        if (s_Fake->onSetScript)
            s_Fake->onSetScript(behaviour);
    };
    return services;
}

// Adds the fake script services to the component rules fixture. The base is set up first and torn
// down last, and the services are withdrawn before s_Fake is cleared, so the table is never
// installed while the pointer is null.
class AddComponentTest : public ComponentRulesTest
{
protected:
    void SetUp() override
    {
        ComponentRulesTest::SetUp();
        s_Fake = &m_Scripting;
        SetScriptComponentServices(&MakeServices());
    }
    void TearDown() override
    {
        SetScriptComponentServices(nullptr);
        s_Fake = nullptr;
        ComponentRulesTest::TearDown();
    }

    /// A script asset for the class.
    Object* MakeScript(FakeScriptClass& scriptClass, int32_t status = kScriptStatusValid, bool editorScript = false)
    {
        // The asset is itself a GameObject, named after the class with ".script" added. That name
        // is the one quoted in the refusals about a script, such as "Mover.script".
        GameObject* asset = MakeGameObject((scriptClass.name + ".script").c_str());
        m_Scripting.scripts[asset] = {&scriptClass, status, editorScript};
        return asset;
    }
    /// A script component of the class appended to the GameObject without any rule.
    Component* AttachScript(GameObject& gameObject, FakeScriptClass& scriptClass)
    {
        Component* behaviour = static_cast<Component*>(MakeObject(&Type("MonoBehaviour")));
        gameObject.AppendComponent(*behaviour);
        // The rule checks ask the services for the class of a present behaviour, and this entry is
        // the answer. As the component is appended directly, no script setter of the fake is
        // called here to fill it in.
        m_Scripting.behaviourClasses[behaviour] = &scriptClass;
        return behaviour;
    }
    // Adds a native class: the script class is null. The error may be null when the caller does
    // not want the text.
    Component* Add(GameObject& gameObject, const char* className, core::string* error)
    {
        return gameObject.AddComponentInternal(&Type(className), nullptr, error);
    }
    // Works on the ID because a pointer to a destroyed object must not be read. Take the ID while
    // the object is still alive.
    static bool Exists(int32_t id) { return ResolveInstanceID(id) != nullptr; }

    FakeScripting m_Scripting;
};
}

// HingeJoint2D requires a Rigidbody2D, so one call adds two components, the body first. Each
// addition is announced to all components present at that moment, the new one included: two
// receivers for the body and three for the joint make the five entries expected below.
TEST_F(AddComponentTest, RequiredComponentsAreCreatedFirstAndEachAdditionIsAnnounced)
{
    GameObject* gameObject = MakeWith("Door", {"Transform"});
    const int32_t transformID = gameObject->GetComponentAtIndex(0).GetInstanceID();
    // Drops whatever was recorded while the GameObject was built, so that only the addition itself
    // is compared.
    GetTestJournal().clear();
    core::string error;
    Component* joint = Add(*gameObject, "HingeJoint2D", &error);
    ASSERT_NE(joint, nullptr) << Text(error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"Transform", "Rigidbody2D", "HingeJoint2D"}));
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(2), joint);
    const int32_t bodyID = gameObject->GetComponentAtIndex(1).GetInstanceID();
    const int32_t jointID = joint->GetInstanceID();
    EXPECT_EQ(JournalOf("OnDidAddComponent"), (std::vector<JournalEntry>{{transformID, "OnDidAddComponent", bodyID},
        {bodyID, "OnDidAddComponent", bodyID}, {transformID, "OnDidAddComponent", jointID},
        {bodyID, "OnDidAddComponent", jointID}, {jointID, "OnDidAddComponent", jointID}}));
}

TEST_F(AddComponentTest, OneComponentIsResetAttachedAnnouncedAndAppliedInThisOrder)
{
    GameObject* gameObject = MakeWith("Crate", {"Transform"});
    GetTestJournal().clear();
    Component* collider = Add(*gameObject, "BoxCollider", nullptr);
    ASSERT_NE(collider, nullptr);
    const int32_t id = collider->GetInstanceID();
    std::vector<JournalEntry> own;
    // The Transform hears of the addition too, so the journal is narrowed to the collider's own
    // entries before the order is compared.
    for (const JournalEntry& entry : GetTestJournal())
        if (entry.instanceID == id)
            own.push_back(entry);
    // Attaching to an inactive GameObject applies mode 0; the addition adds mode 4.
    EXPECT_EQ(own, (std::vector<JournalEntry>{{id, "Reset", 0}, {id, "ApplyLoadedState", 0}, {id, "Reset", 0},
        {id, "PostReset", 0}, {id, "OnDidAddComponent", id}, {id, "ApplyLoadedState", 4}}));
}

TEST_F(AddComponentTest, AMissingTransformIsCreatedAtTheFront)
{
    GameObject* gameObject = MakeWith("Empty", {});
    ASSERT_NE(Add(*gameObject, "BoxCollider", nullptr), nullptr);
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"Transform", "BoxCollider"}));
    EXPECT_NE(gameObject->GetTransform(), nullptr);
}

// Each case uses a new GameObject named "Node", the name that the expected texts contain. The
// component names are taken before the attempt and compared after it, and the same addition is
// then repeated with a null error to show that the text is optional and the refusal is not.
TEST_F(AddComponentTest, RefusalsWriteTheReasonAndChangeNothing)
{
    struct Case
    {
        std::initializer_list<const char*> present;
        const char* added;
        const char* error;
    };
    const Case cases[] = {
        {{"Transform", "Rigidbody"}, "CompositeCollider2D",
            "Can't add component 'CompositeCollider2D' to Node because it conflicts with the existing 'Rigidbody' derived component!"},
        {{"Transform", "MeshRenderer"}, "MeshRenderer",
            "Can't add component 'MeshRenderer' to Node because such a component is already added to the game object!"},
        {{"Transform"}, "AudioLowPassFilter",
            "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Node' first."},
        {{"Transform"}, "Collider",
            "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {{"Transform"}, "GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {{"Transform"}, "Transform",
            "Can't add component 'Transform' to Node because such a component is already added to the game object!"},
        // The requirement (a Rigidbody2D) conflicts with the Rigidbody that is there.
        {{"Transform", "Rigidbody"}, "ConstantForce2D",
            "Can't add component 'ConstantForce2D' to Node because it conflicts with the existing 'Rigidbody' derived component!"},
    };
    for (const Case& c : cases)
    {
        GameObject* gameObject = MakeWith("Node", c.present);
        const Names before = ComponentClassNames(*gameObject);
        core::string error;
        EXPECT_EQ(Add(*gameObject, c.added, &error), nullptr) << c.added;
        EXPECT_EQ(Text(error), c.error) << c.added;
        EXPECT_EQ(ComponentClassNames(*gameObject), before) << c.added;
        EXPECT_EQ(Add(*gameObject, c.added, nullptr), nullptr) << "without an error text: " << c.added;
    }
}

TEST_F(AddComponentTest, AGameObjectBeingDestroyedTakesNothing)
{
    GameObject* gameObject = MakeWith("Dying", {"Transform"});
    // Only sets the mark. The object stays alive, so its component count can still be read at the
    // end.
    gameObject->SetBeingDestroyed();
    core::string error;
    // Checked before anything else: the abstract class would be refused for another reason.
    EXPECT_EQ(Add(*gameObject, "Collider", &error), nullptr);
    EXPECT_EQ(Text(error), "Can't add component to object that is being destroyed.");
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}

TEST_F(AddComponentTest, AGeneratedPrefabTakesNothing)
{
    GameObject* gameObject = MakeWith("Imported", {"Transform"});
    // It takes the persistent state and the hide flags together to make the refusal: further down
    // only the persistence is taken back, the flags stay as they are, and the same addition
    // succeeds.
    gameObject->SetIsPersistent(true);
    gameObject->SetHideFlags(8);
    core::string error;
    EXPECT_EQ(Add(*gameObject, "BoxCollider", &error), nullptr);
    EXPECT_EQ(Text(error), "Can't add component 'BoxCollider' to Imported because the game object is a generated prefab and can only be modified through an AssetPostprocessor.");
    gameObject->SetIsPersistent(false);
    EXPECT_NE(Add(*gameObject, "BoxCollider", &error), nullptr);
}

// CheckCanAddComponent plans without making anything. Entries in the pending list are treated as
// if they were on the GameObject already, and the components still to be made go into the creation
// list, which must stay empty after a refusal.
TEST_F(AddComponentTest, PlannedComponentsCountAsPresentForConflictsAndRequirements)
{
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    dynamic_array<ComponentAddEntry> creation(kMemTempAlloc);
    dynamic_array<ComponentAddEntry> pending(kMemTempAlloc);
    pending.push_back({&Type("Rigidbody"), nullptr});
    core::string error;
    EXPECT_FALSE(gameObject->CheckCanAddComponent(Type("BoxCollider2D"), nullptr, creation, pending, &error));
    // The text lacks the word "existing" that is used for a component already on the GameObject,
    // because this Rigidbody is only planned.
    EXPECT_EQ(Text(error), "Can't add component 'BoxCollider2D' to Node because it conflicts with the 'Rigidbody' derived component!");
    EXPECT_TRUE(creation.empty());

    pending.clear();
    pending.push_back({&Type("Rigidbody2D"), nullptr});
    ASSERT_TRUE(gameObject->CheckCanAddComponent(Type("HingeJoint2D"), nullptr, creation, pending, &error));
    // The pending Rigidbody2D meets the requirement: only the joint is planned.
    ASSERT_EQ(creation.size(), 1u);
    EXPECT_EQ(creation[0].type, &Type("HingeJoint2D"));
    // Still just the Transform, although the check passed: a plan attaches nothing.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}

// BoxCollider may be present several times and MeshRenderer only once. The order of the final list
// also shows that each new component goes to the end.
TEST_F(AddComponentTest, AddingTwiceFollowsMultiplicity)
{
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    EXPECT_NE(Add(*gameObject, "BoxCollider", nullptr), nullptr);
    EXPECT_NE(Add(*gameObject, "BoxCollider", nullptr), nullptr);
    EXPECT_NE(Add(*gameObject, "MeshRenderer", nullptr), nullptr);
    EXPECT_EQ(Add(*gameObject, "MeshRenderer", nullptr), nullptr);
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"Transform", "BoxCollider", "BoxCollider", "MeshRenderer"}));
}

// On an empty GameObject the joint needs a Transform, then a Rigidbody2D, then itself. The
// Transform is made and announced, the body fails, and the undo has to take the Transform away
// again, which leaves zero components.
TEST_F(AddComponentTest, AFailedRequiredCreationDestroysWhatTheAdditionMade)
{
    m_StandIns.InstallFailing(Type("Rigidbody2D"));
    GameObject* gameObject = MakeWith("Empty", {});
    GetTestJournal().clear();
    core::string error;
    EXPECT_EQ(Add(*gameObject, "HingeJoint2D", &error), nullptr);
    EXPECT_EQ(Text(error), "Failure to create component of type 'Rigidbody2D' (0x00000032)");
    // The Transform made for the joint is gone again, and the joint was never made.
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    // The single announcement is the Transform's, made before the failure. Its ID is the only
    // trace left of it and must no longer resolve.
    const std::vector<JournalEntry> announced = JournalOf("OnDidAddComponent");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_FALSE(Exists(announced[0].instanceID));
    // Holds although a Transform was made, because making a Transform leaves no "Reset" in this
    // journal.
    for (const JournalEntry& entry : GetTestJournal())
        EXPECT_NE(entry.what, "Reset") << "no other component was made";
}

// A script that answers a removal by destroying the removed component itself.
void DestroyRemovedComponent(Object*, int32_t, MessageData* data)
{
    Object* removed = data->GetValue<Object*>();
    DestroyObjectInstance(removed);
}

// The body is made, the joint fails, and the undo removes the body. The removal message lets a
// handler destroy the body before the undo gets to do so, and the undo must notice this instead of
// destroying it a second time.
TEST_F(AddComponentTest, AComponentDestroyedWhileTheUndoTakesItOffIsDestroyedOnce)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Clear();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    // The handler is registered for Transform because the Transform was there before the addition,
    // stays on the GameObject during the undo and so hears of the removal. The registration has to
    // come between Initialize and Build.
    table.RegisterHandler(*Transform::GetClassTypeRecord(), g_OnDidRemoveComponentMessage, &DestroyRemovedComponent, nullptr);
    table.Build();
    m_StandIns.InstallFailing(Type("HingeJoint2D"));
    GameObject* gameObject = MakeWith("Door", {"Transform"});
    GetTestJournal().clear();
    EXPECT_EQ(Add(*gameObject, "HingeJoint2D", nullptr), nullptr);
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"Transform"}));
    // The journal must show exactly one destruction; its ID is then used to confirm that the body
    // is really gone.
    ASSERT_EQ(JournalOf("OnGameObjectDestroying").size(), 1u);
    EXPECT_FALSE(Exists(JournalOf("OnGameObjectDestroying")[0].instanceID));
}

// Transform and Rigidbody2D are made before the script component, so the GameObject already holds
// finished components when the script destroys it. The addition must then return null without
// undoing or announcing anything on the dead object.
TEST_F(AddComponentTest, AGameObjectDestroyedByAScriptDuringTheAdditionIsNotTouchedAgain)
{
    FakeScriptClass nativeBody2D{"Rigidbody2D", "QueltEngine"};
    FakeScriptClass mover{"Mover"};
    mover.required = {&nativeBody2D};
    MakeScript(mover);
    GameObject* gameObject = MakeWith("Doomed", {});
    // Read now, because the pointer may not be used once the hook has run.
    const int32_t id = gameObject->GetInstanceID();
    // The script destroys the whole GameObject: the fixture must not destroy it again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gameObject));
    m_Scripting.onSetScript = [gameObject](Component&) { DestroyObject(gameObject); };
    core::string error;
    EXPECT_EQ(gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&mover), &error), nullptr);
    // This is not a refusal, so no reason is written.
    EXPECT_TRUE(error.empty()) << Text(error);
    EXPECT_FALSE(Exists(id));
}

TEST_F(AddComponentTest, AGameObjectDestroyedWhileTheAttributesAreAskedForTakesNothing)
{
    FakeScriptClass weapon{"Weapon"};
    FakeScriptClass sword{"Sword", "Game", &weapon, &weapon};
    FakeScriptClass nativeBody2D{"Rigidbody2D", "QueltEngine"};
    sword.required = {&nativeBody2D};
    MakeScript(sword);
    // Each attribute query in turn destroys the GameObject; the single-inclusion answer names a
    // class that the present script component derives from, so a refusal would read it.
    for (int query = 0; query < 2; ++query)
    {
        GameObject* gameObject = MakeWith("Doomed", {});
        const int32_t id = gameObject->GetInstanceID();
        Component* present = static_cast<Component*>(CreateObjectOfType(&Type("MonoBehaviour")));
        gameObject->AppendComponent(*present);
        m_Scripting.behaviourClasses[present] = &sword;
        // In round 1 the answer is null. With Weapon as the answer, the Sword already present
        // would end the addition with a refusal and the second query would never be reached.
        sword.disallowsMultiple = query == 0 ? &weapon : nullptr;
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gameObject));
        int queries = 0;
        m_Scripting.onAttributeQuery = [&queries, query, gameObject] {
            // Counts up on each query and matches a single time, so DestroyObject runs once
            // however many queries follow.
            if (queries++ == query)
                DestroyObject(gameObject);
        };
        core::string error;
        EXPECT_EQ(gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&sword), &error), nullptr) << query;
        EXPECT_EQ(Text(error), "Can't add component to object that is being destroyed.") << query;
        EXPECT_FALSE(Exists(id)) << query;
        // The hook refers to the local counter and to this round's GameObject, so it is removed
        // before both are out of date.
        m_Scripting.onAttributeQuery = nullptr;
    }
}

// The class itself fails here, not something it requires. Nothing else was made for it, so the
// undo has nothing to remove and the two earlier components must stay in place and in order.
TEST_F(AddComponentTest, AFailedCreationOfTheClassItselfKeepsWhatWasThere)
{
    m_StandIns.InstallFailing(Type("BoxCollider"));
    GameObject* gameObject = MakeWith("Node", {"Transform", "Rigidbody"});
    core::string error;
    EXPECT_EQ(Add(*gameObject, "BoxCollider", &error), nullptr);
    EXPECT_EQ(Text(error), "Failure to create component of type 'BoxCollider' (0x00000041)");
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"Transform", "Rigidbody"}));
}

// Calls the creating step directly, without the planning that AddComponentInternal does first, so
// the step has to turn away a null type, a second Transform and a class that is not a component by
// itself.
TEST_F(AddComponentTest, CreateAndAttachGuardsItsDirectCallers)
{
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    core::string error;
    EXPECT_EQ(gameObject->CreateAndAttachComponent(nullptr, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(Text(error), "Can't add a Transform component because one is already added.");
    // A class that is no component is never attached.
    EXPECT_EQ(gameObject->CreateAndAttachComponent(GameObject::GetClassTypeRecord(), nullptr, nullptr, &error), nullptr);
    // The rule check would say that GameObject is not derived from Component. Here the rules are
    // not consulted, so the same mistake is reported as a failed creation.
    EXPECT_EQ(Text(error), "Failure to create component of type 'GameObject' (0x00000001)");
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}

// The rules refuse a second MeshRenderer, yet here it is attached at index 2. The whole journal is
// compared, not just the new component's part: it is the sequence of a normal addition without
// OnDidAddComponent, and the Transform hears nothing.
TEST_F(AddComponentTest, AddComponentUncheckedSkipsRulesAndAnnouncement)
{
    GameObject* gameObject = MakeWith("Node", {"Transform", "MeshRenderer"});
    GetTestJournal().clear();
    Component* second = gameObject->AddComponentUnchecked(&Type("MeshRenderer"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(2), second);
    const int32_t id = second->GetInstanceID();
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{id, "Reset", 0}, {id, "ApplyLoadedState", 0}, {id, "Reset", 0},
        {id, "PostReset", 0}, {id, "ApplyLoadedState", 4}}));
    EXPECT_EQ(gameObject->AddComponentUnchecked(nullptr), nullptr);
}

// The prefix "QueltEngine." is taken off before the lookup, which is why the refusal for
// "QueltEngine.Nothing" names only 'Nothing'. A prefix in another case is not recognized, so
// "queltengine.BoxCollider" is looked up and reported whole.
TEST_F(AddComponentTest, AddByNameFindsNativeClassesCaseSensitively)
{
    struct Case
    {
        const char* name;
        const char* addedClass; // null: refused with `error`
        const char* error;
    };
    const Case cases[] = {
        {"BoxCollider", "BoxCollider", ""},
        {"QueltEngine.BoxCollider", "BoxCollider", ""},
        {"boxcollider", nullptr, "Can't add component because class 'boxcollider' doesn't exist!"},
        {"QueltEngine.Nothing", nullptr, "Can't add component because class 'Nothing' doesn't exist!"},
        {"GameObject", nullptr, "Can't add component because 'GameObject' is not derived from Component."},
        {"queltengine.BoxCollider", nullptr, "Can't add component because class 'queltengine.BoxCollider' doesn't exist!"},
    };
    for (const Case& c : cases)
    {
        GameObject* gameObject = MakeWith("Node", {"Transform"});
        core::string error;
        Component* added = gameObject->AddComponentByName(c.name, &error);
        if (c.addedClass != nullptr)
        {
            ASSERT_NE(added, nullptr) << c.name << ": " << Text(error);
            EXPECT_STREQ(added->GetTypeRecord()->className, c.addedClass);
        }
        else
        {
            EXPECT_EQ(added, nullptr) << c.name;
        }
        // Compared for the successful names as well, which must leave the error empty.
        EXPECT_EQ(Text(error), c.error) << c.name;
    }
}

// No native class has the name, so the script lookup by full name answers. The behaviour is then
// given its script asset, not the bare class, as the call list shows.
TEST_F(AddComponentTest, AddByNameFindsScriptsByFullName)
{
    FakeScriptClass mover{"Mover"};
    MakeScript(mover);
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    Component* added = gameObject->AddComponentByName("Game.Mover", nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetTypeRecord(), &Type("MonoBehaviour"));
    EXPECT_EQ(m_Scripting.behaviourClasses[added], &mover);
    EXPECT_EQ(m_Scripting.calls, (Names{"setScript"}));
}

// MakeScript is not called for this class, so the lookup by class returns null and the behaviour
// is given the class itself.
TEST_F(AddComponentTest, AScriptClassWithoutScriptIsGivenByClass)
{
    FakeScriptClass loose{"Loose"};
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    Component* added = gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&loose), nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(m_Scripting.behaviourClasses[added], &loose);
    EXPECT_EQ(m_Scripting.calls, (Names{"setScriptClass"}));
}

// The behaviour is taken off the GameObject and destroyed while it is being given its script. The
// caller must get null instead of a dangling pointer, nothing may be announced, and the Transform
// stays.
TEST_F(AddComponentTest, ABehaviourDestroyedWhileItsScriptIsSetIsNotAnswered)
{
    FakeScriptClass mover{"Mover"};
    MakeScript(mover);
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    m_Scripting.onSetScript = [gameObject](Component& behaviour) {
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(&behaviour));
        DestroyObjectInstance(&behaviour);
    };
    GetTestJournal().clear();
    EXPECT_EQ(gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&mover), nullptr), nullptr);
    EXPECT_TRUE(JournalOf("OnDidAddComponent").empty());
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}

TEST_F(AddComponentTest, ScriptStatusDecidesWhetherAScriptCanBeAdded)
{
    struct Case
    {
        int32_t status;
        bool editorScript;
        const char* error; // empty: passes
    };
    // Some rows fix which reason wins. An editor script with a valid status passes, a name
    // mismatch is reported even for an editor script, and without a cache the editor flag chooses
    // between the folder text and the compilation text. The last row shows the text for a status
    // that none of the other rows covers.
    const Case cases[] = {
        {kScriptStatusValid, false, ""},
        {kScriptStatusValid, true, ""},
        {kScriptStatusClassNameMismatch, true,
            "Can't add script behaviour Mover.script. The scripts file name does not match the name of the class defined in the script!"},
        {kScriptStatusNoCache, true,
            "Can't add script behaviour Mover.script because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."},
        {kScriptStatusNoCache, false,
            "Script Mover.script has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {kScriptStatusAbstract, false, "Can't add script behaviour Mover.script. The script class can't be abstract!"},
        {kScriptStatusInterface, false, "Can't add script behaviour Mover.script. The script can't be an interface!"},
        {kScriptStatusGeneric, false, "Can't add script behaviour Mover.script. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour Mover.script. The script needs to derive from MonoBehaviour!"},
    };
    FakeScriptClass mover{"Mover"};
    for (const Case& c : cases)
    {
        // All rounds share one class, and the lookup by class returns the first asset it meets.
        // Without clearing, an asset from an earlier round with another status could be found.
        m_Scripting.scripts.clear();
        const Object* script = MakeScript(mover, c.status, c.editorScript);
        core::string error;
        EXPECT_EQ(CheckScriptCanBeAdded(script, &error), c.error[0] == 0) << c.status;
        EXPECT_EQ(Text(error), c.error) << c.status;
        GameObject* gameObject = MakeWith("Node", {"Transform"});
        core::string addError;
        // The full addition must agree with the direct check, both in its result and in its text.
        const bool added = gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&mover), &addError) != nullptr;
        EXPECT_EQ(added, c.error[0] == 0) << c.status;
        EXPECT_EQ(Text(addError), c.error) << c.status;
    }
    core::string error;
    EXPECT_FALSE(CheckScriptCanBeAdded(nullptr, &error));
    EXPECT_EQ(Text(error), "Can't add script behaviour because the script couldn't be found.");
}

// Bow and Sword both name Weapon as the class that may be present only once, so a Bow is refused
// next to a Sword as well as next to a Weapon. A Shield has no tie to Weapon and does not stand in
// the way.
TEST_F(AddComponentTest, AScriptAncestorCanForbidASecondInclusion)
{
    FakeScriptClass weapon{"Weapon"};
    weapon.disallowsMultiple = &weapon;
    FakeScriptClass sword{"Sword", "Game", &weapon, &weapon};
    FakeScriptClass bow{"Bow", "Game", &weapon, &weapon};
    MakeScript(sword);
    MakeScript(bow);
    MakeScript(weapon);

    GameObject* withSword = MakeWith("Hero", {"Transform"});
    AttachScript(*withSword, sword);
    core::string error;
    EXPECT_EQ(withSword->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&bow), &error), nullptr);
    // The second line is written only when the present class is not the forbidding class itself.
    // With a Weapon present, as in the next case, the first line says it all.
    EXPECT_EQ(Text(error), "Can't add 'Bow' to Hero because a 'Sword' is already added to the game object!\n"
                           "A GameObject can only contain one 'Weapon' component.");

    GameObject* withWeapon = MakeWith("Hero", {"Transform"});
    AttachScript(*withWeapon, weapon);
    EXPECT_EQ(withWeapon->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&bow), &error), nullptr);
    // The same error object is used again, so this comparison also shows that a new reason
    // replaces the old text and is not appended to it.
    EXPECT_EQ(Text(error), "Can't add 'Bow' to Hero because a 'Weapon' is already added to the game object!");

    FakeScriptClass shield{"Shield"};
    MakeScript(shield);
    GameObject* other = MakeWith("Hero", {"Transform"});
    AttachScript(*other, shield);
    EXPECT_NE(other->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&bow), nullptr), nullptr);
}

TEST_F(AddComponentTest, ScriptRequirementsArePlannedNativeOrScripted)
{
    FakeScriptClass nativeBody{"Rigidbody", "QueltEngine"};
    FakeScriptClass nativeUnknown{"NoSuchClass", "QueltEngine.Physics"};
    FakeScriptClass helper{"Helper"};
    FakeScriptClass noScript{"Unscripted"};
    FakeScriptClass mover{"Mover"};
    // Of the five requirements two lead to components: the native Rigidbody and the Helper script.
    // The null entry, the class without a script and the unknown native name are passed over
    // without a word, so the addition succeeds with an empty error.
    mover.required = {&nativeBody, nullptr, &helper, &noScript, &nativeUnknown};
    MakeScript(helper);
    MakeScript(mover);

    GameObject* gameObject = MakeWith("Node", {"Transform"});
    core::string error;
    Component* added = gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&mover), &error);
    ASSERT_NE(added, nullptr) << Text(error);
    // The helper script comes before the script that needs it; the class without a script is left out.
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"Transform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"}));
    // The two MonoBehaviour names look alike in the list, so the recorded classes decide which is
    // which: the helper at index 2, the mover last.
    EXPECT_EQ(m_Scripting.behaviourClasses[gameObject->GetComponentPtrAtIndex(2)], &helper);
    EXPECT_EQ(m_Scripting.behaviourClasses[added], &mover);
    EXPECT_TRUE(error.empty());
}

// The mover requires a Helper, and the SpecialHelper already present derives from it, which is
// enough. The count is 3: the Transform, the SpecialHelper and the mover, with no extra Helper.
TEST_F(AddComponentTest, ScriptRequirementsMetByPresentComponentsAddNothing)
{
    FakeScriptClass helper{"Helper"};
    FakeScriptClass special{"SpecialHelper", "Game", &helper};
    FakeScriptClass mover{"Mover"};
    mover.required = {&helper};
    MakeScript(helper);
    MakeScript(mover);
    GameObject* gameObject = MakeWith("Node", {"Transform"});
    AttachScript(*gameObject, special);
    ASSERT_NE(gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&mover), nullptr), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 3);
}

TEST_F(AddComponentTest, AScriptRequiringAConflictingNativeClassIsRefused)
{
    // The lower case namespace still leads to the native Rigidbody2D here, as the conflict below
    // shows; AddComponentByName does not accept its prefix in that form.
    FakeScriptClass nativeBody2D{"Rigidbody2D", "queltengine"};
    FakeScriptClass mover{"Mover"};
    mover.required = {&nativeBody2D};
    MakeScript(mover);
    GameObject* gameObject = MakeWith("Node", {"Transform", "Rigidbody"});
    core::string error;
    EXPECT_EQ(gameObject->AddComponentInternal(&Type("MonoBehaviour"), Ptr(&mover), &error), nullptr);
    // The refusal names the required native class that conflicts, not the script that was asked
    // for.
    EXPECT_EQ(Text(error), "Can't add component 'Rigidbody2D' to Node because it conflicts with the existing 'Rigidbody' derived component!");
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
}

// A second Transform is refused, but a RectTransform replaces the present one. It must take over
// index 0, so that the collider keeps its place behind it, and it must take over the children as
// well.
TEST_F(AddComponentTest, ARectTransformTakesThePlaceOfATransform)
{
    GameObject* parent = MakeWith("Parent", {});
    ASSERT_NE(Add(*parent, "Transform", nullptr), nullptr);
    GameObject* child = MakeWith("Child", {});
    ASSERT_NE(Add(*child, "Transform", nullptr), nullptr);
    child->GetTransform()->SetParent(parent->GetTransform(), Transform::kWorldPositionStays);
    ASSERT_NE(Add(*parent, "BoxCollider", nullptr), nullptr);

    core::string error;
    Component* rect = Add(*parent, "RectTransform", &error);
    ASSERT_NE(rect, nullptr) << Text(error);
    EXPECT_EQ(parent->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(ComponentClassNames(*parent), (Names{"RectTransform", "BoxCollider"}));
    // The child's link has to lead to the new object, since the Transform it was attached to has
    // been replaced.
    EXPECT_EQ(child->GetTransform()->GetParent(), rect);

    // The RectTransform counts as a Transform, so a plain one cannot be added back beside it or in
    // its place.
    EXPECT_EQ(Add(*parent, "Transform", &error), nullptr);
    EXPECT_EQ(Text(error), "Can't add component 'Transform' to Parent because such a component is already added to the game object!");
    // The child goes first when the test ends, so that the parent's tree is released whole.
    child->GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays);
}

// An addition that fails normally removes what it made, including a Transform that was created
// from nothing. A RectTransform that replaced an existing Transform is the exception and stays,
// even though null is returned and the Canvas failure is reported.
TEST_F(AddComponentTest, AFailedAdditionKeepsARectTransformThatReplacedTheTransform)
{
    // Nothing builds a Canvas here, so its creation fails after its RectTransform took the
    // Transform's place; taking the RectTransform away would leave no Transform at all.
    GameObject* gameObject = MakeWith("Panel", {});
    ASSERT_NE(Add(*gameObject, "Transform", nullptr), nullptr);
    core::string error;
    EXPECT_EQ(Add(*gameObject, "Canvas", &error), nullptr);
    EXPECT_EQ(Text(error), "Failure to create component of type 'Canvas' (0x000000DF)");
    EXPECT_EQ(ComponentClassNames(*gameObject), (Names{"RectTransform"}));
}
