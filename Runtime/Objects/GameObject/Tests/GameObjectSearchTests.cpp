/*
 * Tests the lookups and broadcasts that span GameObjects: components below or above a node, an
 * object's transform, script components by managed class, tagged objects, the main camera and a
 * message to all active GameObjects. The fixture installs stub string and script services and a
 * TagManager; the stubs read and write the globals below, which SetUp and TearDown reset between
 * tests. Objects made through the fixture's helpers are listed in m_Objects and destroyed at
 * teardown, so a test that destroys one itself must first take it off that list.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// What the search tests' message handler runs for each receiver.
std::function<void(Object&)> g_SearchMessageReceived;

void ReceiveSearchMessage(Object* receiver, int32_t, MessageData*)
{
    // Deliveries with no callback set are ignored, since calling an empty std::function would
    // throw std::bad_function_call.
    if (g_SearchMessageReceived)
        g_SearchMessageReceived(*receiver);
}

// Managed strings of the tests: a UTF-16 text behind the pointer.
const uint16_t* SearchStringChars(ScriptingStringPtr string)
{
    // The string must not be null here. The characters are viewed in place, so the result lasts
    // only as long as the test's std::u16string stays alive and unchanged.
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const std::u16string*>(string)->data());
}

int32_t SearchStringLength(ScriptingStringPtr string)
{
    // Counts UTF-16 units, so u"Nope" gives 4; null gives 0, the same as an empty string.
    return string != nullptr ? int32_t(reinterpret_cast<const std::u16string*>(string)->size()) : 0;
}

// Neither copies nor owns the text: it must outlive every use of the returned pointer.
ScriptingStringPtr AsManaged(std::u16string& text)
{
    return reinterpret_cast<ScriptingStringPtr>(&text);
}

// Raised managed exceptions of the tests, and the script classes of their script components.
std::vector<std::string> g_SearchRaised;
// Stand-alone class identities. The stubs compare these addresses and do not dereference them, so
// they need only differ from each other and from null, which means "no class".
struct SearchScriptClasses
{
    ScriptingClass* base = reinterpret_cast<ScriptingClass*>(0x100);
    ScriptingClass* derived = reinterpret_cast<ScriptingClass*>(0x200);
    ScriptingClass* unrelated = reinterpret_cast<ScriptingClass*>(0x300);
};
const SearchScriptClasses kSearchClasses;
// Keyed by address and without ownership; a test fills it after SetUp has emptied it.
std::vector<std::pair<const Object*, ScriptingClass*>> g_SearchScriptClassOf;

// The first entry for an address wins. An object without an entry yields null, which is how a test
// expresses a script that has no managed class.
ScriptingClass* SearchClassOf(const Object& object)
{
    for (const auto& [owner, scriptClass] : g_SearchScriptClassOf)
    {
        if (owner == &object)
            return scriptClass;
    }
    return nullptr;
}

// The installed services are pointers to members of this fixture, so TearDown has to withdraw them
// before the fixture itself is gone.
class GameObjectSearchTest : public ComponentRulesTest
{
protected:
    void SetUp() override
    {
        ComponentRulesTest::SetUp();
        // Starts again from an empty table, so that the quit message handler is the one handler
        // registered here. Registration has to fall between Initialize and Build.
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Clear();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        table.RegisterHandler(*RecordingComponent::GetClassTypeRecord(), g_OnApplicationQuitMessage,
            &ReceiveSearchMessage, nullptr);
        table.Build();
        m_Strings.m_GetStringChars = &SearchStringChars;
        m_Strings.m_GetStringLength = &SearchStringLength;
        // Kept so that TearDown can put the earlier string services back; the script and wrapper
        // services are set to null there instead.
        m_PreviousStrings = GetScriptingStringServices();
        SetScriptingStringServices(&m_Strings);
        // The prefix records which of the two callbacks was used, so a test can tell an argument
        // exception from an engine one by the text alone.
        m_Scripts.raiseArgumentException = [](const char* message) { g_SearchRaised.push_back(std::string("argument: ") + message); };
        m_Scripts.raiseQueltException = [](const char* message) { g_SearchRaised.push_back(std::string("engine: ") + message); };
        m_Scripts.getScriptClass = [](const Object& script) { return SearchClassOf(script); };
        m_Scripts.getBehaviourClass = [](const Component& behaviour) { return SearchClassOf(behaviour); };
        // Knows a single inheritance step: derived against base is true, a class against itself is
        // true, and unrelated against base is false.
        m_Scripts.isSubclassOf = [](ScriptingClass* scriptClass, ScriptingClass* base) {
            return scriptClass == base || (scriptClass == kSearchClasses.derived && base == kSearchClasses.base);
        };
        SetScriptComponentServices(&m_Scripts);
        g_SearchRaised.clear();
        g_SearchScriptClassOf.clear();
        FillGlobalManagerTableTypes();
        // Made through MakeObject, so the fixture's object list takes care of destroying it.
        m_Tags = static_cast<TagManager*>(MakeObject(TagManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerTagManager, m_Tags);
    }

    void TearDown() override
    {
        // The callbacks capture locals of the test body by reference, so none may be left behind
        // once that body has returned.
        g_SearchMessageReceived = nullptr;
        SetScriptComponentServices(nullptr);
        SetObjectScriptingServices(nullptr);
        SetScriptingStringServices(m_PreviousStrings);
        ComponentRulesTest::TearDown();
    }

    // A node made active (its own flag), under `parent`.
    GameObject* ActiveNode(const char* name, GameObject* parent = nullptr)
    {
        GameObject* node = MakeNode(name, parent);
        node->SetActive(true);
        return node;
    }

    // Makes a component of the named catalogue class and appends it to the GameObject. The cast to
    // Class is unchecked: the caller must pick a className whose objects really are of that class,
    // as with Behaviour and "Camera".
    template <class Class = Component>
    Class* Add(GameObject& gameObject, const char* className)
    {
        Component* component = static_cast<Component*>(MakeObject(&Type(className)));
        gameObject.AppendComponent(*component);
        return static_cast<Class*>(component);
    }

    // Turns each component into "owner:class", for example "Root:BoxCollider", so one comparison
    // checks matches, owners and order. Every component passed in must be attached to a
    // GameObject, as its owner is dereferenced.
    static std::vector<std::string> OwnerNames(const dynamic_array<Component*>& components)
    {
        std::vector<std::string> names;
        for (const Component* component : components)
            names.push_back(std::string(component->GetGameObjectPtr()->GetName()) + ":" +
                component->GetTypeRecord()->className);
        return names;
    }

    ScriptingStringServices m_Strings;
    const ScriptingStringServices* m_PreviousStrings = nullptr;
    ScriptComponentServices m_Scripts;
    ObjectScriptingServices m_Wrappers{};
    TagManager* m_Tags = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(GameObjectSearchTest, ComponentsBelowAreFoundDepthFirstByEachNodesOwnState)
{
    GameObject* root = ActiveNode("Root");
    Add(*root, "BoxCollider");
    Add(*root, "MeshRenderer");
    GameObject* sleeping = MakeNode("Sleeping", root);
    Add(*sleeping, "SphereCollider");
    // Its own flag is set, but its parent is inactive.
    GameObject* below = ActiveNode("Below", sleeping);
    Add(*below, "BoxCollider");
    GameObject* awake = ActiveNode("Awake", root);
    Add(*awake, "MeshCollider");

    const TypeRecord& collider = Type("Collider");
    dynamic_array<Component*> found;
    // With false, inactive nodes are left out. Sleeping drops out by its own flag and takes Below
    // with it, although Below's own flag is set; MeshRenderer fails the type test. That leaves the
    // colliders of Root and Awake.
    root->GetComponentsOfType(false, collider, found);
    EXPECT_EQ(OwnerNames(found), (Names{"Root:BoxCollider", "Awake:MeshCollider"}));

    // Depth first: Below, a child of Sleeping, comes before Awake, the next child of Root.
    const Names everything{"Root:BoxCollider", "Sleeping:SphereCollider", "Below:BoxCollider", "Awake:MeshCollider"};
    found.clear();
    root->GetComponentsOfType(true, collider, found);
    EXPECT_EQ(OwnerNames(found), everything);
    found.clear();
    root->CollectComponentsOfType(collider, found);
    EXPECT_EQ(OwnerNames(found), everything);

    found.clear();
    // The starting node is held to the same rule: it is inactive, so even Below, which is active
    // by its own flag, is not found.
    sleeping->GetComponentsOfType(false, collider, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(GameObjectSearchTest, CountingTakesDerivedClasses)
{
    GameObject* crate = MakeWith("Crate", {"BoxCollider", "MeshRenderer", "BoxCollider", "SphereCollider"});
    // Two BoxColliders and one SphereCollider make 3. Repeated components of one class count
    // separately, and MeshRenderer is not a Collider.
    EXPECT_EQ(crate->CountComponentsOfType(Type("Collider")), 3);
    EXPECT_EQ(crate->CountComponentsOfType(Type("BoxCollider")), 2);
    EXPECT_EQ(crate->CountComponentsOfType(Type("Camera")), 0);
}

TEST_F(GameObjectSearchTest, ParentsAreSearchedNearestFirst)
{
    GameObject* root = MakeNode("Root");
    Component* rootBody = Add(*root, "Rigidbody");
    GameObject* middle = MakeNode("Middle", root);
    GameObject* leaf = MakeNode("Leaf", middle);
    const TypeRecord& body = Type("Rigidbody");
    // Neither Leaf nor Middle has a Rigidbody yet, so the search climbs two levels to Root. No
    // node here has been activated, so the active state does not limit this search.
    EXPECT_EQ(FindComponentInParents(*leaf, body), rootBody);
    Component* middleBody = Add(*middle, "Rigidbody");
    EXPECT_EQ(FindComponentInParents(*leaf, body), middleBody);
    // The starting node is searched too: Root has no parent and still finds its own body.
    EXPECT_EQ(FindComponentInParents(*root, body), rootBody);
    EXPECT_EQ(FindComponentInParents(*leaf, Type("Camera")), nullptr);

    // Bare is given a Rigidbody but is not built by MakeNode, which is what adds a Transform; even
    // its own body is then not found.
    GameObject* bare = MakeWith("Bare", {"Rigidbody"});
    EXPECT_EQ(FindComponentInParents(*bare, body), nullptr);
}

TEST_F(GameObjectSearchTest, TheTransformOfAnObject)
{
    GameObject* node = MakeNode("Node");
    Component* collider = Add(*node, "BoxCollider");
    // Attached to no GameObject, so there is no transform to reach from it.
    Object* loose = MakeObject(&Type("BoxCollider"));
    EXPECT_EQ(GetTransformOfObject(node), node->GetTransform());
    EXPECT_EQ(GetTransformOfObject(collider), node->GetTransform());
    EXPECT_EQ(GetTransformOfObject(node->GetTransform()), node->GetTransform());
    EXPECT_EQ(GetTransformOfObject(loose), nullptr);
    // An object that is neither a GameObject nor a component gives null, and so do a null pointer
    // and a GameObject that has no Transform.
    EXPECT_EQ(GetTransformOfObject(m_Tags), nullptr);
    EXPECT_EQ(GetTransformOfObject(nullptr), nullptr);
    EXPECT_EQ(GetTransformOfObject(MakeGameObject("NoTransform")), nullptr);
}

TEST_F(GameObjectSearchTest, ScriptComponentsAreFoundByTheirWrappersClass)
{
    // Wrappers are plain addresses here; each one's class is looked up in the table below.
    ObjectScriptingServices& wrappers = m_Wrappers;
    // Stubs that let wrappers be attached and detached without a managed runtime: every handle is
    // 1 and its target reads as null.
    wrappers.acquireStrongHandle = [](ScriptingObjectPtr) { return ScriptingGCHandle(1); };
    wrappers.releaseHandle = [](ScriptingGCHandle) {};
    wrappers.getHandleTarget = [](ScriptingGCHandle) { return ScriptingObjectPtr(nullptr); };
    wrappers.connectWrapperToNative = [](ScriptingObjectPtr, Object*) {};
    SetObjectScriptingServices(&wrappers);
    m_Scripts.getObjectClass = [](ScriptingObjectPtr wrapper) { return SearchClassOf(*reinterpret_cast<Object*>(wrapper)); };

    GameObject* actor = MakeGameObject("Actor");
    Component* unwrapped = Add(*actor, "MonoBehaviour");
    Component* unrelated = Add(*actor, "MonoBehaviour");
    Component* derived = Add(*actor, "MonoBehaviour");
    Component* collider = Add(*actor, "BoxCollider");
    // Each wrapper address is its component's own, so the class table serves both lookups.
    for (Component* component : {unrelated, derived})
        component->SetManagedWrapper(reinterpret_cast<ScriptingObjectPtr>(component));
    // The unwrapped component comes first and is listed with a matching class on purpose. If the
    // lookup went by the component instead of its wrapper, it would be returned in place of the
    // derived one.
    g_SearchScriptClassOf = {{unwrapped, kSearchClasses.derived}, {unrelated, kSearchClasses.unrelated},
        {derived, kSearchClasses.derived}};
    Object* baseScript = m_Tags; // any object can stand for the script here
    const TypeRecord& script = Type("MonoBehaviour");

    EXPECT_EQ(actor->FindComponentOrScript(Type("Collider"), nullptr), collider);
    // A script type asked for without a script finds nothing, whereas the collider above needs no
    // script to be found.
    EXPECT_EQ(actor->FindComponentOrScript(script, nullptr), nullptr);
    // A script without a managed class finds nothing.
    EXPECT_EQ(actor->FindComponentOrScript(script, baseScript), nullptr);
    g_SearchScriptClassOf.push_back({baseScript, kSearchClasses.base});
    // The unwrapped component is passed over, the unrelated class is not a subclass of base, and
    // so the third component is the match.
    EXPECT_EQ(actor->FindComponentOrScript(script, baseScript), derived);

    // Detached while the wrapper services are still installed, because TearDown removes them
    // before the components are destroyed.
    for (Component* component : {unrelated, derived})
        component->SetManagedWrapper(nullptr);
}

TEST_F(GameObjectSearchTest, TagSearchesWalkTheActiveTaggedGameObjectsInActivationOrder)
{
    GameObject* untagged = ActiveNode("Untagged");
    GameObject* inactive = MakeNode("Inactive");
    inactive->SetTag(7);
    // Made and tagged before First but activated after it, so the expected order separates
    // activation order from creation order and from tagging order.
    GameObject* second = MakeNode("Second");
    second->SetTag(7);
    GameObject* first = ActiveNode("First");
    first->SetTag(7);
    second->SetActive(true);
    (void)untagged;

    EXPECT_EQ(FindGameObjectWithTag(7), first);
    // Tag 0 finds nothing, although the active Untagged object was given no tag.
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    EXPECT_EQ(FindGameObjectWithTag(8), nullptr);

    // Every match walks the same list: all of them in order, none untagged, the limit honoured.
    dynamic_array<GameObject*> all(kMemTempAlloc);
    CollectGameObjectsWithTag(7, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], first);
    EXPECT_EQ(all[1], second);
    dynamic_array<GameObject*> none(kMemTempAlloc);
    CollectGameObjectsWithTag(0, none);
    EXPECT_TRUE(none.empty());
    dynamic_array<GameObject*> one(kMemTempAlloc);
    // The limit of 1 stops the collection after the first of the two matches.
    CollectGameObjectsWithTag(7, one, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], first);

    // Deactivating the first match takes it out of the search, so the next in line is returned
    // although First keeps its tag.
    first->SetActive(false);
    EXPECT_EQ(FindGameObjectWithTag(7), second);
}

TEST_F(GameObjectSearchTest, TheMainCameraIsTheFirstEnabledCameraOfTheMainCameraTag)
{
    EXPECT_EQ(GetMainCamera(), nullptr);
    // Three near misses follow, each failing one condition: a camera that is disabled, the right
    // tag without a camera, and an enabled camera under another tag. Tag 5 is the index that
    // "MainCamera" resolves to in the tag name test.
    GameObject* disabled = ActiveNode("Disabled");
    disabled->SetTag(5);
    Add<Behaviour>(*disabled, "Camera")->SetEnabled(false);
    GameObject* noCamera = ActiveNode("NoCamera");
    noCamera->SetTag(5);
    GameObject* otherTag = ActiveNode("OtherTag");
    otherTag->SetTag(6);
    Add<Behaviour>(*otherTag, "Camera")->SetEnabled(true);
    EXPECT_EQ(GetMainCamera(), nullptr);

    // Last of the three objects tagged 5, so the search must go on past the two that do not
    // qualify.
    GameObject* main = ActiveNode("Main");
    main->SetTag(5);
    Behaviour* camera = Add<Behaviour>(*main, "Camera");
    camera->SetEnabled(true);
    EXPECT_EQ(GetMainCamera(), camera);
}

TEST_F(GameObjectSearchTest, AMessageToAllReachesTheActiveGameObjectsThatStillExist)
{
    GameObject* a = ActiveNode("A");
    GameObject* b = ActiveNode("B");
    GameObject* sleeping = MakeNode("Sleeping");
    for (GameObject* gameObject : {a, b, sleeping})
        Add<RecordingComponent>(*gameObject, "LODGroup");

    std::vector<std::string> reached;
    g_SearchMessageReceived = [&](Object& receiver) {
        reached.push_back(static_cast<Component&>(receiver).GetGameObjectPtr()->GetName());
    };
    MessageData data;
    SendMessageToAllGameObjects(g_OnApplicationQuitMessage, data);
    // Sorted because this test does not depend on the delivery order; Sleeping is missing because
    // it is inactive.
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (Names{"A", "B"}));

    // Whichever of A and B comes first destroys the other, which is then skipped; a GameObject
    // created during the walk is left out.
    reached.clear();
    GameObject* made = nullptr;
    g_SearchMessageReceived = [&](Object& receiver) {
        GameObject* owner = static_cast<Component&>(receiver).GetGameObjectPtr();
        reached.push_back(owner->GetName());
        GameObject* other = owner == a ? b : a;
        // Runs on the first delivery only, since made is set below. Without this guard a second
        // delivery would destroy another object.
        if (made == nullptr)
        {
            // The object and its components leave the fixture's list before they are destroyed, or
            // TearDown would destroy them again. The components go first in the text of the loop
            // below because their addresses are read from the object, which must still exist.
            m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), other), m_Objects.end());
            for (int32_t index = other->GetComponentCount(); index-- > 0;)
                m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), other->GetComponentPtrAtIndex(index)),
                    m_Objects.end());
            DestroyObject(other);
            made = ActiveNode("Made");
            Add<RecordingComponent>(*made, "LODGroup");
        }
    };
    SendMessageToAllGameObjects(g_OnApplicationQuitMessage, data);
    // One delivery in all: the other object is gone, and Made, although active and able to
    // receive, joined too late.
    EXPECT_EQ(reached.size(), 1u);
}

TEST_F(GameObjectSearchTest, TagNamesFromScriptsAreLoggedOrRaised)
{
    std::u16string empty;
    std::u16string camera = u"MainCamera";
    std::u16string unknown = u"Nope";
    GameObject* context = MakeGameObject("Context");
    struct Case
    {
        ScriptingStringPtr name;
        int32_t expected;
        const char* error;
        const char* raised;
    };
    // Null and empty names are argument errors, an undefined name is an engine error, and all
    // three return -1. The defined tag gives 5 with nothing logged or raised.
    const Case cases[] = {
        {nullptr, -1, "Tag: tag name is null or empty.", "argument: Tag: tag name is null or empty."},
        {AsManaged(empty), -1, "Tag: tag name is null or empty.", "argument: Tag: tag name is null or empty."},
        {AsManaged(unknown), -1, "Tag: Nope is not defined.", "engine: Tag: Nope is not defined."},
        {AsManaged(camera), 5, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error != nullptr ? c.error : "defined");
        g_SearchRaised.clear();
        {
            // Each capture has its own scope, so it sees the log entries of a single call.
            LogCapture capture;
            EXPECT_EQ(TagStringToIndexOrLog(c.name, context), c.expected);
            if (c.error != nullptr)
            {
                // Stops the test here if the count is wrong, since the lines after it index the
                // first entry.
                ASSERT_EQ(capture.Entries().size(), 1u);
                EXPECT_EQ(capture.Entries()[0].message, c.error);
                EXPECT_EQ(capture.Entries()[0].instanceID, context->GetInstanceID());
                EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
            }
            else
                EXPECT_TRUE(capture.Empty());
        }
        {
            LogCapture capture;
            // Without a context object the entry carries instance ID 0.
            EXPECT_EQ(TagStringToIndexOrLog(c.name, nullptr), c.expected);
            if (c.error != nullptr)
            {
                EXPECT_EQ(capture.Entries().at(0).instanceID, 0);
            }
        }
        // The logging variant must not raise. This is checked before the raising variant runs, as
        // both would show up in the same list.
        EXPECT_TRUE(g_SearchRaised.empty());
        EXPECT_EQ(TagStringToIndexOrThrow(c.name), c.expected);
        EXPECT_EQ(g_SearchRaised, c.raised != nullptr ? Names{c.raised} : Names{});
    }
}
}
