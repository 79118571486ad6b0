// The unloading of unused assets over objects made in memory: which objects are roots, which
// are never candidates, what the references of reached objects keep, the class fast paths, the
// global managers, the asset-bundle and managed seams, the report lines and the error of a run
// during which objects were loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestClasses.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestClasses.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestFixture.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssetsServices.h"

namespace
{
// Given as hide flags to an object that must survive without being referred to; the tests use it
// to make a root that is neither a component nor a GameObject.
constexpr uint32_t kUnloadTestKeepFlag = 32;

// One object graph and its outcome. Objects left out of both lists, such as the "g" that merely
// carries a component, are made but not checked.
struct UnloadGraphRow
{
    const char* behaviour;
    // A plain function pointer, so the lambdas capture nothing: they make objects through the test
    // passed in and find them again by name.
    void (*build)(UnloadUnusedAssetsTest& test);
    std::vector<const char*> kept;
    std::vector<const char*> unloaded;
};

// Looks the names up in the fixture, so it must run before DestroyMade forgets them. Uses EXPECT,
// so that one wrong object neither hides the others nor skips the caller's clean-up.
void ExpectUnloadOutcome(const UnloadUnusedAssetsTest& test, const std::vector<const char*>& kept,
    const std::vector<const char*>& unloaded)
{
    for (const char* name : kept)
        EXPECT_TRUE(test.Alive(name)) << name << " should be kept";
    for (const char* name : unloaded)
        EXPECT_FALSE(test.Alive(name)) << name << " should be unloaded";
}

TEST_F(UnloadUnusedAssetsTest, RootsReferencesAndClassesDecideWhatIsUnloaded)
{
    const UnloadGraphRow rows[] = {
        {"a run-time asset nothing refers to is unloaded",
            [](UnloadUnusedAssetsTest& t) { t.Asset("a"); }, {}, {"a"}},
        {"a run-time component is a root and keeps what it refers to, transitively",
            [](UnloadUnusedAssetsTest& t) {
                // Made from the end of the chain backwards, since Refer needs an ID that exists.
                // Marking starts at "c", goes to "a1" and from there to "a2"; no path leads to
                // "alone".
                t.Asset("a2");
                t.Asset("a1").Refer(t.ID("a2"));
                t.ComponentOf("c").Refer(t.ID("a1"));
                t.Asset("alone");
            },
            {"c", "a1", "a2"}, {"alone"}},
        {"hide flag 32 keeps the object and what it refers to",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("a2");
                t.Asset("a1", kUnloadTestKeepFlag).Refer(t.ID("a2"));
            },
            {"a1", "a2"}, {}},
        {"a kept object of a no-reference-scan class does not keep what it refers to",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("a");
                // Made by its type record instead of a fixture helper, so it has to be handed to
                // Name to be destroyed at the end and to be found by the checks.
                auto* preload = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
                preload->SetHideFlags(kUnloadTestKeepFlag);
                // SetAssetInstanceIDs takes an address and a count, here a list of one. That ID is
                // the sole reference to "a", so "a" goes unless the preload's list is followed.
                const int32_t asset = t.ID("a");
                preload->SetAssetInstanceIDs(&asset, 1);
                t.Name("preload", *preload);
            },
            {"preload"}, {"a"}},
        {"a run-time mesh nothing refers to is unloaded; one a live component refers to stays",
            [](UnloadUnusedAssetsTest& t) {
                t.Name("mesh", *CreateObjectOfType(ResourcesTestMesh::GetClassTypeRecord()));
                t.Name("used mesh", *CreateObjectOfType(ResourcesTestMesh::GetClassTypeRecord()));
                t.ComponentOf("filter", &t.Node("g")).Refer(t.ID("used mesh"));
            },
            {"used mesh", "filter"}, {"mesh"}},
        {"an asset used only by an unused asset goes in the same run",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("texture");
                // Being referred to is not enough: the material is no root, so marking does not
                // get to it and does not see its texture.
                t.Asset("material").Refer(t.ID("texture"));
            },
            {}, {"material", "texture"}},
        {"an asset used by a live component's asset stays",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("texture");
                t.Asset("material").Refer(t.ID("texture"));
                t.ComponentOf("renderer", &t.Node("g")).Refer(t.ID("material"));
            },
            {"renderer", "material", "texture"}, {}},
        {"a cycle of unused assets is unloaded",
            [](UnloadUnusedAssetsTest& t) {
                // "a1" comes first without a reference, because the ID of "a2" does not exist yet;
                // the lookup below closes the circle. Each then has one referrer, so counting
                // referrers would keep both, while marking from the roots reaches neither.
                t.Asset("a1");
                t.Asset("a2").Refer(t.ID("a1"));
                static_cast<UnloadTestAsset*>(FindRegisteredObject(t.ID("a1")))->Refer(t.ID("a2"));
            },
            {}, {"a1", "a2"}},
        {"GameObjects and Transforms not from a file are never unloaded",
            [](UnloadUnusedAssetsTest& t) { t.Node("child", &t.Node("root")); },
            {"root", "root.Transform", "child", "child.Transform"}, {}},
        {"a run-time script component on a GameObject is kept with what it refers to",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("a");
                t.Behaviour("b", &t.Node("g")).Refer(t.ID("a"));
            },
            {"b", "a"}, {}},
        {"a run-time script component without a GameObject is unloaded with what only it refers to",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("a");
                // Without a GameObject this is no root, unlike the plain component "c" above,
                // which survives on no GameObject either.
                t.Behaviour("b").Refer(t.ID("a"));
            },
            {}, {"b", "a"}},
        {"a run-time script component without a GameObject is kept by its keep flag",
            [](UnloadUnusedAssetsTest& t) {
                t.Asset("a");
                t.Behaviour("b", nullptr, kUnloadTestKeepFlag).Refer(t.ID("a"));
            },
            {"b", "a"}, {}},
        {"asset bundles are never unloaded by this pass, from a file or not",
            [](UnloadUnusedAssetsTest& t) {
                t.Name("bundle", *CreateObjectOfType(UnloadTestAssetBundle::GetClassTypeRecord()));
                // The two differ just in the persistent flag, and neither has a keep flag or a
                // referrer, so their survival comes from the class.
                t.Name("stored bundle", *CreateObjectOfType(UnloadTestAssetBundle::GetClassTypeRecord()));
                t.MakePersistent({"stored bundle"});
            },
            {"bundle", "stored bundle"}, {}},
        {"a persistent hierarchy nothing refers to is unloaded whole",
            [](UnloadUnusedAssetsTest& t) {
                GameObject& root = t.Node("root");
                t.ComponentOf("c", &root);
                t.Node("child", &root);
                // Without this flag the GameObjects and Transforms would stay, as in the row on
                // objects not from a file. Called last, since it needs the names to exist.
                t.MakePersistent({"root", "root.Transform", "c", "child", "child.Transform"});
            },
            {}, {"root", "root.Transform", "c", "child", "child.Transform"}},
        {"a reference to one component keeps its persistent GameObject, its components and its hierarchy",
            [](UnloadUnusedAssetsTest& t) {
                GameObject& root = t.Node("root");
                t.ComponentOf("rootComponent", &root);
                GameObject& child = t.Node("child", &root);
                t.ComponentOf("childComponent", &child);
                // The holder is not made persistent and is the one root. It refers to the child's
                // component, so the survival of "root" and "rootComponent" shows that marking also
                // climbs from a child to its parent. "other" is built alike without a referrer and
                // goes.
                t.Asset("holder", kUnloadTestKeepFlag).Refer(t.ID("childComponent"));
                t.Node("other");
                t.MakePersistent({"root", "root.Transform", "rootComponent", "child", "child.Transform",
                    "childComponent", "other", "other.Transform"});
            },
            {"root", "root.Transform", "rootComponent", "child", "child.Transform", "childComponent"},
            {"other", "other.Transform"}},
        {"a reference to a persistent root's component keeps the children below it",
            [](UnloadUnusedAssetsTest& t) {
                GameObject& root = t.Node("root");
                t.ComponentOf("rootComponent", &root);
                GameObject& child = t.Node("child", &root);
                t.ComponentOf("childComponent", &child);
                t.Node("grandchild", &child);
                // The opposite direction of the row above: the reference enters at the top, and
                // "grandchild" two levels down has to be reached from there.
                t.Asset("holder", kUnloadTestKeepFlag).Refer(t.ID("rootComponent"));
                t.MakePersistent({"root", "root.Transform", "rootComponent", "child", "child.Transform",
                    "childComponent", "grandchild", "grandchild.Transform"});
            },
            {"root", "root.Transform", "rootComponent", "child", "child.Transform", "childComponent", "grandchild",
                "grandchild.Transform"},
            {}},
    };
    for (const UnloadGraphRow& row : rows)
    {
        SCOPED_TRACE(row.behaviour);
        row.build(*this);
        Unload();
        ExpectUnloadOutcome(*this, row.kept, row.unloaded);
        // Frees the names for the next row, which may use them again, and destroys the survivors,
        // which could otherwise be roots in the next run.
        DestroyMade();
    }
}

TEST_F(UnloadUnusedAssetsTest, ACandidateMovedIntoARemovedOnesPlaceIsClassifiedToo)
{
    // Many removed classes among roots and candidates: removals move candidates from the end of
    // the list into their places, whatever order the instance-ID map gives.
    std::vector<std::string> kept;
    std::vector<std::string> unloaded;
    // Forty groups of six objects give 240 made ones: 200 to keep and 40 to unload. The suffix
    // keeps the names apart, for example "node7", "node7.Transform" and "leaf7".
    for (int index = 0; index < 40; ++index)
    {
        const std::string suffix = std::to_string(index);
        GameObject& node = Node(("node" + suffix).c_str());
        ComponentOf(("component" + suffix).c_str(), &node);
        Asset(("leaf" + suffix).c_str());
        // The leaf has no flag of its own, so it survives by the reference of the flagged asset;
        // the unused asset is of the same class and has neither.
        Asset(("flagged" + suffix).c_str(), kUnloadTestKeepFlag).Refer(ID("leaf" + suffix));
        Asset(("unused" + suffix).c_str());
        for (const std::string& name : {"node" + suffix, "node" + suffix + ".Transform", "component" + suffix,
                 "leaf" + suffix, "flagged" + suffix})
            kept.push_back(name);
        unloaded.push_back("unused" + suffix);
    }
    Unload();
    for (const std::string& name : kept)
        EXPECT_TRUE(Alive(name)) << name << " should be kept";
    for (const std::string& name : unloaded)
        EXPECT_FALSE(Alive(name)) << name << " should be unloaded";
}

TEST_F(UnloadUnusedAssetsTest, TheGlobalManagersOfTheFirst24SlotsAreRoots)
{
    // Slot 12 holds the resource index, which is never scanned: its entries keep nothing.
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(12);
    Object* index = CreateObjectOfType(GetClassCatalogueRecord(147));
    ASSERT_NE(index, nullptr);
    Name("index", *index);
    ASSERT_TRUE(SetGlobalManagerByIndex(12, index));
    Unload();
    EXPECT_TRUE(Alive("index"));
    // Now the same object sits in no slot. Nothing else holds it, so the second run unloads it,
    // which shows that the slot alone kept it in the first.
    SetGlobalManagerByIndex(12, previous);
    Unload();
    EXPECT_FALSE(Alive("index"));
}

TEST_F(UnloadUnusedAssetsTest, OnlyTheSlotsBeforeThePerSceneManagersAreRoots)
{
    FillGlobalManagerTableTypes();
    struct Row
    {
        int32_t slot;
        bool kept;
    };
    // A late global slot whose class the tests can make, then the first and the last per-scene
    // slot (the scene manager's hook keeps those through the scenes that hold them).
    const Row rows[] = {{18, true}, {24, false}, {27, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.slot);
        const TypeRecord* type = GetGlobalManagerTable().types[row.slot];
        ASSERT_NE(type, nullptr);
        GameManager* previous = GetGlobalManagerByIndex(row.slot);
        Object* manager = CreateObjectOfType(type);
        ASSERT_NE(manager, nullptr);
        Name("manager", *manager);
        ASSERT_TRUE(SetGlobalManagerByIndex(row.slot, manager));
        Unload();
        // Noted before the slot is given back and checked after it, so that the table has its
        // previous manager again before DestroyMade removes the made one.
        const bool kept = Alive("manager");
        SetGlobalManagerByIndex(row.slot, previous);
        EXPECT_EQ(kept, row.kept);
        DestroyMade();
    }
}

std::regex UnloadTimingLinePattern()
{
    // A time has exactly six decimals, so "0.012300" fits and "0.5" does not. The two spaces
    // before DeleteObjects and the two line ends are part of the pattern.
    const std::string number = "[0-9]+\\.[0-9]{6}";
    return std::regex("Total: " + number + " ms \\(FindLiveObjects: " + number + " ms CreateObjectMapping: " +
        number + " ms MarkObjects: " + number + " ms  DeleteObjects: " + number + " ms\\)\n\n");
}

TEST_F(UnloadUnusedAssetsTest, EveryRunPrintsTheUnloadedCountAndItsPhaseTimes)
{
    struct Row
    {
        int assets;
    };
    for (const Row row : {Row{2}, Row{0}})
    {
        SCOPED_TRACE(row.assets);
        for (int index = 0; index < row.assets; ++index)
            Asset(("a" + std::to_string(index)).c_str());
        const std::string text = Unload();
        // Read right after the run and before anything else is made, since the report line gives
        // the count that remains after the unloading.
        const uint32_t loadedNow = GetInstanceIDMap()->GetLiveCount();
        const std::string first = "\nUnloading " + std::to_string(row.assets) +
            " unused Assets to reduce memory usage. Loaded Objects now: " + std::to_string(loadedNow) + ".\n";
        // ASSERT rather than EXPECT: once the start matches, the text is at least that long, and
        // substr from that position cannot throw.
        ASSERT_EQ(text.substr(0, first.size()), first);
        EXPECT_TRUE(std::regex_match(text.substr(first.size()), UnloadTimingLinePattern())) << text;
    }
}

struct UnloadLoadingHook
{
    int32_t* madeID;
};

void UnloadTestCreateDuringMarking(const void* userData, UnloadMarker&)
{
    // The marker is ignored: the new object is neither marked nor referred to, so nothing but its
    // late arrival keeps it from being unloaded.
    const UnloadLoadingHook& hook = *static_cast<const UnloadLoadingHook*>(userData);
    *hook.madeID = CreateObjectOfType(UnloadTestAsset::GetClassTypeRecord())->GetInstanceID();
}

TEST_F(UnloadUnusedAssetsTest, AnObjectThatAppearsWhileMarkingIsReportedAndSurvives)
{
    int32_t madeID = 0;
    const UnloadLoadingHook hook{&madeID};
    Asset("unused");
    GetCallbackRegistry().unloadUnusedAssets.Register(&UnloadTestCreateDuringMarking, &hook);
    LogCapture log;
    const std::string text = Unload();
    // Removed with the same function and user data it was registered with, and before the second
    // run, where it would create another object and bring the error again.
    GetCallbackRegistry().unloadUnusedAssets.Unregister(&UnloadTestCreateDuringMarking, &hook);

    EXPECT_TRUE(log.Contains(
        "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    ASSERT_NE(FindRegisteredObject(madeID), nullptr) << "not a candidate of the run";
    Name("made", *FindRegisteredObject(madeID));
    // The run went on: the unused asset went and the report was printed, with the change of the
    // loaded-object count (one gone, one come).
    EXPECT_FALSE(Alive("unused"));
    EXPECT_NE(text.find("Unloading 0 unused Assets"), std::string::npos) << text;

    // A second capture, begun after the first run, so that the error already logged is not counted
    // against this run.
    LogCapture quiet;
    Unload();
    EXPECT_FALSE(quiet.Contains("incorrect caused some assets to load"));
}

// A hook registered with user data marks the IDs it lists; one without user data marks nothing.
struct UnloadMarkingHook
{
    std::vector<int32_t> ids;
    int calls = 0;
};

void UnloadTestMarkListed(const void* userData, UnloadMarker& marker)
{
    // The language allows writing through this cast because the registered hook is a non-const
    // local of the test; its call counter has to change.
    auto& hook = *const_cast<UnloadMarkingHook*>(static_cast<const UnloadMarkingHook*>(userData));
    ++hook.calls;
    for (int32_t id : hook.ids)
        MarkObjectUsed(id, marker);
}

TEST_F(UnloadUnusedAssetsTest, EachUnloadRootHookRunsOnceAndKeepsWhatItMarks)
{
    // The hook marks "held" and not "leaf", so "leaf" stays only if a marked object's references
    // are followed as well.
    Asset("leaf");
    Asset("held").Refer(ID("leaf"));
    Asset("dropped");
    UnloadMarkingHook hook;
    // Unknown IDs, 0 and IDs that are not candidates are ignored.
    hook.ids = {ID("held"), 0, 123456789, -1, -2};
    GetCallbackRegistry().unloadUnusedAssets.Register(&UnloadTestMarkListed, &hook);
    Unload();
    GetCallbackRegistry().unloadUnusedAssets.Unregister(&UnloadTestMarkListed, &hook);

    EXPECT_EQ(hook.calls, 1);
    ExpectUnloadOutcome(*this, {"held", "leaf"}, {"dropped"});
}

// Asset bundles: the IDs the loaded bundles keep.
std::vector<int32_t>& UnloadTestBundleKept()
{
    // The collecting callback gets no user data, so the IDs reach it through this function-local
    // static, which the test fills before the run.
    static std::vector<int32_t> s_Kept;
    return s_Kept;
}

void UnloadTestCollectBundleKept(dynamic_array<int32_t>& ids)
{
    for (int32_t id : UnloadTestBundleKept())
        ids.push_back(id);
}

TEST_F(UnloadUnusedAssetsTest, WhatLoadedAssetBundlesKeepIsARootWithItsReferences)
{
    Asset("leaf");
    Asset("bundled").Refer(ID("leaf"));
    Asset("other");
    UnloadTestBundleKept() = {0, ID("bundled"), 987654321};
    UnloadUnusedAssetsServices services;
    services.collectAssetBundleKeptObjects = &UnloadTestCollectBundleKept;
    SetUnloadUnusedAssetsServices(&services);
    Unload();
    SetUnloadUnusedAssetsServices(nullptr);
    ExpectUnloadOutcome(*this, {"bundled", "leaf"}, {"other"});
}

// A fast path that marks only the first reference of a test asset.
void UnloadTestScanFirstReference(Object& object, bool, UnloadMarker& marker)
{
    // The cast holds because this scan is set for UnloadTestAsset's own class record and no other.
    const UnloadTestAsset& asset = static_cast<const UnloadTestAsset&>(object);
    if (!asset.m_References.empty())
        MarkObjectUsed(asset.m_References[0].m_InstanceID, marker);
}

TEST_F(UnloadUnusedAssetsTest, AClassFastPathTakesThePlaceOfTheCommonScan)
{
    Asset("first");
    Asset("second");
    UnloadTestAsset& holder = Asset("holder", kUnloadTestKeepFlag);
    holder.Refer(ID("first"));
    // The second reference is the one that tells: the common scan would follow both, so "second"
    // goes only if the fast path ran in its place.
    holder.Refer(ID("second"));
    SetUnloadClassScan(*UnloadTestAsset::GetClassTypeRecord(), &UnloadTestScanFirstReference);
    Unload();
    // Null takes the fast path out again; left in place, it would make later tests lose what an
    // asset's second reference keeps.
    SetUnloadClassScan(*UnloadTestAsset::GetClassTypeRecord(), nullptr);
    ExpectUnloadOutcome(*this, {"holder", "first"}, {"second"});
}

// The managed side: a fake walk over fake managed objects, each standing for an engine object.
struct UnloadFakeManaged
{
    std::map<ScriptingObjectPtr, int32_t> instanceIDs;
    // What the fake walk reports from a root: the direct list, without following the reported
    // objects any further.
    std::map<ScriptingObjectPtr, std::vector<ScriptingObjectPtr>> reaches;
    std::vector<ScriptingObjectPtr> statics;
    std::map<const Component*, ScriptingObjectPtr> behaviourObjects;
    std::map<const Component*, std::vector<ScriptingObjectPtr>> coroutines;
    // One entry per pre-unload call: the component's instance ID, and whether all of the watched
    // objects were still registered then.
    std::vector<std::pair<int32_t, bool>> preUnloaded;
    std::vector<int32_t> watched;
    // Handed over when the walk begins and called by its later steps; null until then.
    UnloadLiveObjectsReport report = nullptr;
    void* reportUserData = nullptr;
    int walksBegun = 0;
    int walksEnded = 0;
    /// The walk holds back what the statics reach until it ends.
    bool staticsReportedAtEnd = false;

    ScriptingObjectPtr Wrapper(int32_t instanceID)
    {
        // The wrappers are mere addresses into this storage, used as keys. The map's size picks
        // the next byte, so the third call gives &s_Storage[2]; one fake can therefore hand out at
        // most 64, and no entry may be removed in between.
        static char s_Storage[64];
        ScriptingObjectPtr wrapper = reinterpret_cast<ScriptingObjectPtr>(&s_Storage[instanceIDs.size()]);
        instanceIDs[wrapper] = instanceID;
        return wrapper;
    }
};

UnloadFakeManaged*& UnloadTestManaged()
{
    // Set in the managed fixture's SetUp and cleared in its TearDown. Callbacks without a user
    // data or walk parameter find the running test's fake through it.
    static UnloadFakeManaged* s_Managed = nullptr;
    return s_Managed;
}

void* UnloadFakeBeginWalk(uint32_t, UnloadLiveObjectsReport report, void* userData)
{
    UnloadTestManaged()->report = report;
    UnloadTestManaged()->reportUserData = userData;
    ++UnloadTestManaged()->walksBegun;
    // The fake itself serves as the walk handle, which the later steps get back as their `walk`
    // argument.
    return UnloadTestManaged();
}

void UnloadFakeReport(const std::vector<ScriptingObjectPtr>& objects)
{
    UnloadFakeManaged& managed = *UnloadTestManaged();
    if (!objects.empty())
        managed.report(objects.data(), int32_t(objects.size()), managed.reportUserData);
}

void UnloadFakeFromRoot(ScriptingObjectPtr root, void* walk)
{
    const auto found = static_cast<UnloadFakeManaged*>(walk)->reaches.find(root);
    if (found != static_cast<UnloadFakeManaged*>(walk)->reaches.end())
        UnloadFakeReport(found->second);
}

void UnloadFakeFromStatics(void* walk)
{
    if (!static_cast<UnloadFakeManaged*>(walk)->staticsReportedAtEnd)
        UnloadFakeReport(static_cast<UnloadFakeManaged*>(walk)->statics);
}

void UnloadFakeEndWalk(void* walk)
{
    UnloadFakeManaged& managed = *static_cast<UnloadFakeManaged*>(walk);
    // Held-back statics are reported while the walk is already ending, so the run has to deal with
    // objects that arrive inside its own end call.
    if (managed.staticsReportedAtEnd)
        UnloadFakeReport(managed.statics);
    ++managed.walksEnded;
}

int32_t UnloadFakeInstanceIDOf(ScriptingObjectPtr object)
{
    const auto found = UnloadTestManaged()->instanceIDs.find(object);
    return found != UnloadTestManaged()->instanceIDs.end() ? found->second : 0;
}

ScriptingObjectPtr UnloadFakeBehaviourObject(const Component& behaviour)
{
    const auto found = UnloadTestManaged()->behaviourObjects.find(&behaviour);
    return found != UnloadTestManaged()->behaviourObjects.end() ? found->second : nullptr;
}

void UnloadFakeForEachCoroutine(const Component& behaviour, UnloadCoroutineObjectVisit visit, void* userData)
{
    // The index operator adds an empty list for a component without coroutines, so the loop then
    // visits nothing. Null handles in the list are passed on too.
    for (ScriptingObjectPtr object : UnloadTestManaged()->coroutines[&behaviour])
        visit(object, userData);
}

void UnloadFakePreUnload(Component& behaviour)
{
    UnloadFakeManaged& managed = *UnloadTestManaged();
    // Starts true, so without watched objects each call counts as made in time. One object already
    // destroyed turns it false for good.
    bool allAlive = true;
    for (int32_t id : managed.watched)
        allAlive = allAlive && FindRegisteredObject(id) != nullptr;
    managed.preUnloaded.push_back({behaviour.GetInstanceID(), allAlive});
}

int32_t UnloadFakeScriptOf(const Component& behaviour)
{
    return static_cast<const UnloadTestBehaviour&>(behaviour).m_Script.m_InstanceID;
}

class UnloadManagedTest : public UnloadUnusedAssetsTest
{
public:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the fakes are uninstalled before the
        // base destroys what the test made.
        UnloadUnusedAssetsTest::SetUp();
        UnloadTestManaged() = &m_Managed;
        m_Services.beginLivenessWalk = &UnloadFakeBeginWalk;
        m_Services.addLivenessFromRoot = &UnloadFakeFromRoot;
        m_Services.addLivenessFromStatics = &UnloadFakeFromStatics;
        m_Services.endLivenessWalk = &UnloadFakeEndWalk;
        m_Services.getInstanceIDOfWrapper = &UnloadFakeInstanceIDOf;
        m_Services.getBehaviourManagedObject = &UnloadFakeBehaviourObject;
        m_Services.forEachCoroutineObject = &UnloadFakeForEachCoroutine;
        m_Services.runBehaviourPreUnload = &UnloadFakePreUnload;
        SetUnloadUnusedAssetsServices(&m_Services);
        m_ScriptServices.getScriptInstanceID = &UnloadFakeScriptOf;
        SetScriptComponentServices(&m_ScriptServices);
    }
    void TearDown() override
    {
        SetScriptComponentServices(nullptr);
        SetUnloadUnusedAssetsServices(nullptr);
        UnloadTestManaged() = nullptr;
        UnloadUnusedAssetsTest::TearDown();
    }

    UnloadFakeManaged m_Managed;
    UnloadUnusedAssetsServices m_Services;
    ScriptComponentServices m_ScriptServices;
};

TEST_F(UnloadManagedTest, AStaticFieldKeepsARunTimeScriptComponentOnlyWhenManagedReferencesAreIncluded)
{
    for (const bool managed : {true, false})
    {
        SCOPED_TRACE(managed);
        // It has no GameObject, so it is no root, and the static field is the one thing that can
        // keep it.
        Behaviour("b");
        m_Managed.statics = {m_Managed.Wrapper(ID("b"))};
        Unload(managed);
        EXPECT_EQ(Alive("b"), managed);
        EXPECT_EQ(m_Managed.walksBegun, managed ? 1 : 0);
        EXPECT_EQ(m_Managed.walksEnded, m_Managed.walksBegun);
        DestroyMade();
        // Assigned in place: the address that UnloadTestManaged holds stays valid, while the
        // counters, lists and wrappers start again from nothing.
        m_Managed = UnloadFakeManaged();
    }
}

TEST_F(UnloadManagedTest, WhatTheWalkReportsAsItEndsIsScannedToo)
{
    struct Row
    {
        bool atEnd;
        std::vector<const char*> kept;
        std::vector<const char*> unloaded;
    };
    const Row rows[] = {
        // Reported during the walk: the script component's native fields are the walk's to follow.
        {false, {"held", "leaf", "b"}, {"behaviourLeaf", "unused"}},
        // Reported as the walk ends: it can no longer join the walk and gets the common scan.
        {true, {"held", "leaf", "b", "behaviourLeaf"}, {"unused"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.atEnd);
        Asset("leaf");
        Asset("held").Refer(ID("leaf"));
        Asset("behaviourLeaf");
        // This reference makes the difference: "b" is kept in both rows, but its native reference
        // is followed just in the second. "held" is an ordinary asset, whose leaf stays either
        // way.
        Behaviour("b").Refer(ID("behaviourLeaf"));
        Asset("unused");
        m_Managed.statics = {m_Managed.Wrapper(ID("held")), m_Managed.Wrapper(ID("b"))};
        m_Managed.staticsReportedAtEnd = row.atEnd;
        Unload(true);
        ExpectUnloadOutcome(*this, row.kept, row.unloaded);
        DestroyMade();
        m_Managed = UnloadFakeManaged();
    }
}

TEST_F(UnloadManagedTest, AScriptComponentIsScannedThroughItsManagedObjectsOrItsTransfer)
{
    struct Row
    {
        bool managed;
        bool walkInstalled;
        std::vector<const char*> kept;
        std::vector<const char*> unloaded;
    };
    const Row rows[] = {
        // Its script, and what its managed object and coroutines reach; not its native fields.
        {true, true, {"b", "script", "managedField", "coroutineField"}, {"nativeField"}},
        // The common scan: its script and native fields.
        {false, true, {"b", "script", "nativeField"}, {"managedField", "coroutineField"}},
        // Managed references asked for, but no runtime to walk: the common scan as well.
        {true, false, {"b", "script", "nativeField"}, {"managedField", "coroutineField"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.managed) + std::to_string(row.walkInstalled));
        // A null begin callback stands for a player without a managed runtime; the third row then
        // falls back although managed references were asked for.
        m_Services.beginLivenessWalk = row.walkInstalled ? &UnloadFakeBeginWalk : nullptr;
        for (const char* name : {"script", "nativeField", "managedField", "coroutineField"})
            Asset(name);
        // On a GameObject, so "b" is a root in each row and the rows differ only in how it is
        // scanned.
        UnloadTestBehaviour& behaviour = Behaviour("b", &Node("g"));
        behaviour.m_Script.m_InstanceID = ID("script");
        behaviour.Refer(ID("nativeField"));
        ScriptingObjectPtr self = m_Managed.Wrapper(ID("b"));
        // It stands for no engine object, so it marks nothing itself; "coroutineField" is kept by
        // what the walk reaches from it.
        ScriptingObjectPtr coroutine = m_Managed.Wrapper(0);
        m_Managed.behaviourObjects[&behaviour] = self;
        m_Managed.reaches[self] = {m_Managed.Wrapper(ID("managedField"))};
        // A coroutine's held object (a null one is an invalid handle and adds nothing).
        m_Managed.coroutines[&behaviour] = {nullptr, coroutine};
        m_Managed.reaches[coroutine] = {m_Managed.Wrapper(ID("coroutineField"))};

        Unload(row.managed);
        ExpectUnloadOutcome(*this, row.kept, row.unloaded);
        DestroyMade();
        m_Managed = UnloadFakeManaged();
    }
}

TEST_F(UnloadManagedTest, EveryUnloadedScriptComponentHearsItsDisableCallsBeforeAnythingIsDestroyed)
{
    Behaviour("b1");
    Asset("asset");
    Behaviour("b2");
    Behaviour("kept", &Node("g"));
    // Includes the plain asset, so a true flag says that none of the three had been destroyed yet,
    // not just no script component.
    m_Managed.watched = {ID("b1"), ID("asset"), ID("b2")};
    Unload(false);
    std::vector<std::pair<int32_t, bool>> calls = m_Managed.preUnloaded;
    // The test does not rely on an order among the components, so both lists are sorted; the
    // comparison still catches a missing, repeated or extra call, such as one for "kept".
    std::sort(calls.begin(), calls.end());
    std::vector<std::pair<int32_t, bool>> expected = {{ID("b1"), true}, {ID("b2"), true}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
    ExpectUnloadOutcome(*this, {"kept"}, {"b1", "b2", "asset"});
}

TEST_F(UnloadUnusedAssetsTest, TheInstalledUnloadIsWhatTheUnloadOperationRuns)
{
    // Put back after the call, since installing replaces a hook that outlives the test.
    const UnloadUnusedAssetsHook previous = GetUnloadUnusedAssetsHook();
    InstallUnloadUnusedAssets();
    Asset("a");
    // Takes the report lines the run prints, as the hook is called directly and not through the
    // fixture's Unload.
    ConsoleCapture console;
    GetUnloadUnusedAssetsHook()(false);
    SetUnloadUnusedAssetsHook(previous);
    EXPECT_FALSE(Alive("a"));
}

TEST(UnloadReferenceCalculation, ReportsThatItIsNotAvailable)
{
    LogCapture log;
    CalculateAllObjectReferences();
    EXPECT_TRUE(log.Contains("Internal: CalculateAllObjectReferences is not implemented when memory profiler is "
                             "disabled. Enable memory profiler for the build"));
}
} // namespace
