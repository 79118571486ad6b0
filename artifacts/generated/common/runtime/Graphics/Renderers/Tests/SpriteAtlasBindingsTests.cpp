// The sprite atlas bindings on the fake runtime. No sprite subsystem exists yet, so the tests
// install recording atlas operations whose packed sprites are stand-in objects (meshes, which the
// object model copies and the runtime wraps): the names in order, the manager's registration by
// instance ID, copies handed out for every call and bound to the atlas while atlas requests are
// off, arrays filled only as far as they reach, lookups by name and the receiver lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Sprites/SpriteAtlasScriptOperations.h"

namespace
{
// Same lookup as a plain registrar search, but the class name is a parameter because
// RegisterSpriteAtlasBindings registers members of two classes, SpriteAtlasManager and
// SpriteAtlas. Function must match the signature of the binding.
template<class Function>
Function* AtlasCall(const char* className, const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterSpriteAtlasBindings,
        std::string("QueltEngine.U2D.") + className + "::" + member);
    EXPECT_NE(function, nullptr) << className << "::" << member;
    return function;
}

/// Atlas operations over stand-in atlases, recording what the bindings ask ("register 5",
/// "requests off", "bind <name> to 5", "find <name> first", ...).
class RecordingAtlasOperations : public SpriteAtlasScriptOperations
{
public:
    // What one atlas answers. packed holds instance IDs in packing order; two IDs may name sprites
    // with equal names, and an ID may name no object at all.
    struct Atlas
    {
        bool variant = false;
        core::string tag;
        std::vector<int32_t> packed;
    };

    // Registrations, request switches, searches and binds share one log, so a test can check their
    // order relative to each other.
    void RegisterAtlas(int32_t atlasID) override { calls.push_back("register " + std::to_string(atlasID)); }
    void SetAtlasRequestHandling(bool enabled) override { calls.push_back(enabled ? "requests on" : "requests off"); }
    // Membership in the map makes an object an atlas. The methods below use at(), which throws for
    // an unknown object, so they depend on the bindings asking this first.
    bool IsSpriteAtlas(const Object& object) override { return atlases.count(&object) != 0; }
    bool IsVariant(Object& atlas) override { return atlases.at(&atlas).variant; }
    core::string GetTag(Object& atlas) override { return atlases.at(&atlas).tag; }
    // Passes the IDs on unchecked, including one that names nothing; the bindings have to cope
    // with it.
    void GetPackedSprites(Object& atlas, dynamic_array<int32_t>& ids) override
    {
        for (int32_t id : atlases.at(&atlas).packed)
            ids.push_back(id);
    }
    // The search is logged before it runs, so one that finds nothing still shows. With Leaf, Stone
    // and Leaf packed, "Leaf" gives the first and third IDs, or just the first when firstOnly is
    // set.
    void FindSpritesByName(Object& atlas, dynamic_array<int32_t>& ids, const core::string& name, bool firstOnly) override
    {
        calls.push_back("find '" + std::string(name.c_str()) + (firstOnly ? "' first" : "' all"));
        for (int32_t id : atlases.at(&atlas).packed)
        {
            Object* sprite = FindRegisteredObject(id);
            // An ID without an object is skipped here, since there is no name to compare.
            if (sprite != nullptr && name == sprite->GetName())
            {
                ids.push_back(id);
                if (firstOnly)
                    return;
            }
        }
    }
    // Logs the name the sprite has at this moment, so a copy must already carry its "(Clone)"
    // suffix when it is bound. The pointer is kept because this is how the fixture learns of the
    // copies it has to destroy.
    void SetSpriteAtlas(Object& sprite, int32_t atlasID) override
    {
        calls.push_back(std::string("bind ") + sprite.GetName() + " to " + std::to_string(atlasID));
        bound.push_back(&sprite);
    }

    std::map<const Object*, Atlas> atlases;
    std::vector<Object*> bound;
    std::vector<std::string> calls;
};

// Sets up one atlas with three packed sprites and installs the recording operations. Tests reach
// the atlas entry as atlases.begin(), which works because the map holds a single one.
class SpriteAtlasBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        SetSpriteAtlasScriptOperations(&m_Operations);
        Object* atlas = NewObject<TextAsset>("Atlas");
        // The bare index inserts a default entry, and that is what makes the object count as an
        // atlas.
        m_Operations.atlases[atlas];
        m_AtlasID = atlas->GetInstanceID();
        m_Self = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.U2D", "SpriteAtlas"), atlas);
        // "Leaf" appears twice so that a search for the first match and a search for all matches
        // give different results.
        for (const char* name : {"Leaf", "Stone", "Leaf"})
        {
            m_Packed.push_back(NewObject<Mesh>(name));
            m_Operations.atlases.at(atlas).packed.push_back(m_Packed.back()->GetInstanceID());
        }
    }
    // Copies made by the bindings are in bound and the fixture's own objects are in m_Objects. The
    // lists do not overlap, so each object is destroyed once.
    void TearDown() override
    {
        SetSpriteAtlasScriptOperations(nullptr);
        for (Object* copy : m_Operations.bound)
            DestroyObjectInstance(copy);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
    }

    // Creates a named object of the given type and notes it in m_Objects for TearDown, so a test
    // need not destroy it.
    template<class Kind>
    Object* NewObject(const char* name)
    {
        Object* object = CreateObjectOfType(Kind::GetClassTypeRecord());
        object->SetName(name);
        m_Objects.push_back(object);
        return object;
    }
    Object* NativeOf(ScriptingObjectPtr wrapper) { return static_cast<Object*>(GetWrapperNativePointer(wrapper)); }
    // The element class is exactly Sprite, which GetSprites and GetSpritesByName require: they
    // refuse an array of a derived class.
    ScriptingArrayPtr SpriteArray(int32_t length)
    {
        return m_Runtime.NewArray(m_Runtime.EngineClass("Sprite"), sizeof(ScriptingObjectPtr), length);
    }

    FakeScriptingRuntime m_Runtime;
    RecordingAtlasOperations m_Operations;
    ScriptingObjectPtr m_Self = nullptr;
    int32_t m_AtlasID = 0;
    // The packed sprites in packing order, for comparison with the copies. They are also in
    // m_Objects, which is the list that TearDown destroys them from.
    std::vector<Object*> m_Packed;
    std::vector<Object*> m_Objects;
};

using AtlasGetSprites = int32_t(ScriptingObjectPtr, ScriptingArrayPtr);
using AtlasGetSpritesByName = int32_t(ScriptingObjectPtr, ScriptingArrayPtr, ScriptingStringPtr);
using AtlasGetSprite = ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr);
} // namespace

TEST(SpriteAtlasBindingNames, RegistersTheManagerThenTheAtlasInOrder)
{
    const std::vector<std::string> expected = {"QueltEngine.U2D.SpriteAtlasManager::Register",
        "QueltEngine.U2D.SpriteAtlas::get_isVariant", "QueltEngine.U2D.SpriteAtlas::get_tag",
        "QueltEngine.U2D.SpriteAtlas::get_spriteCount", "QueltEngine.U2D.SpriteAtlas::GetSprites",
        "QueltEngine.U2D.SpriteAtlas::GetSpritesByName", "QueltEngine.U2D.SpriteAtlas::GetSprite"};
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterSpriteAtlasBindings))
    {
        EXPECT_NE(registration.function, nullptr) << registration.name;
        registered.push_back(registration.name);
    }
    EXPECT_EQ(registered, expected);
}

// A null and a destroyed wrapper are passed over quietly, unlike the SpriteAtlas members, which
// raise for such a receiver. Of the three calls just the last leaves a record.
TEST_F(SpriteAtlasBindings, TheManagerRegistersAnAtlasByItsInstanceIDAndNothingForNone)
{
    auto registerAtlas = AtlasCall<void(ScriptingObjectPtr)>("SpriteAtlasManager", "Register");
    registerAtlas(nullptr);
    registerAtlas(m_Runtime.DestroyedWrapper(m_Runtime.Class("QueltEngine.U2D", "SpriteAtlas")));
    registerAtlas(m_Self);
    EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"register " + std::to_string(m_AtlasID)});
    SetSpriteAtlasScriptOperations(nullptr);
    EXPECT_EQ(CatchManagedText([&] { registerAtlas(m_Self); }), "");
}

// The count written is the smaller of the array length and the three packed sprites: length 2
// gives 2, and length 5 gives 3.
TEST_F(SpriteAtlasBindings, GetSpritesFillsAsMuchOfTheArrayAsThereAreSpritesWithNewCopies)
{
    auto getSprites = AtlasCall<AtlasGetSprites>("SpriteAtlas", "GetSprites");
    struct Case
    {
        const char* name;
        int32_t length;
        int32_t written;
    };
    const Case cases[] = {{"a shorter array", 2, 2}, {"the same length", 3, 3}, {"a longer array", 5, 3}, {"an empty array", 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingArrayPtr sprites = SpriteArray(c.length);
        // The cases share one fixture, so the log is emptied for each. The bound list keeps
        // growing, as TearDown needs every copy.
        m_Operations.calls.clear();
        EXPECT_EQ(getSprites(m_Self, sprites), c.written);
        // For length 2 the expected log is requests off, bind Leaf(Clone), bind Stone(Clone),
        // requests on. Binding has to fall between the two switches, and an empty array still gets
        // the pair.
        std::vector<std::string> expectedCalls = {"requests off"};
        for (int32_t i = 0; i < c.written; ++i)
        {
            Object* copy = NativeOf(GetScriptingArrayElementObject(sprites, i));
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, m_Packed[size_t(i)]) << "a packed sprite itself is never handed out";
            const std::string name = std::string(m_Packed[size_t(i)]->GetName()) + "(Clone)";
            EXPECT_EQ(copy->GetName(), name);
            expectedCalls.push_back("bind " + name + " to " + std::to_string(m_AtlasID));
        }
        expectedCalls.push_back("requests on");
        EXPECT_EQ(m_Operations.calls, expectedCalls);
        // In the array of five, elements 3 and 4 stay null.
        for (int32_t i = c.written; i < c.length; ++i)
            EXPECT_EQ(GetScriptingArrayElementObject(sprites, i), nullptr);
    }
    // A null array counts as nothing to fill and does not raise.
    EXPECT_EQ(getSprites(m_Self, nullptr), 0);
}

// An unresolvable ID uses up its element and is counted, so later sprites keep their positions and
// the caller must expect null among the elements.
TEST_F(SpriteAtlasBindings, APackedIDThatNamesNothingLeavesItsElementNull)
{
    auto getSprites = AtlasCall<AtlasGetSprites>("SpriteAtlas", "GetSprites");
    // Placed in front of the three real IDs, so an array of two receives the ID that names nothing
    // and then the first Leaf.
    m_Operations.atlases.begin()->second.packed.insert(m_Operations.atlases.begin()->second.packed.begin(), -987654);
    ScriptingArrayPtr sprites = SpriteArray(2);
    EXPECT_EQ(getSprites(m_Self, sprites), 2);
    EXPECT_EQ(GetScriptingArrayElementObject(sprites, 0), nullptr);
    EXPECT_NE(GetScriptingArrayElementObject(sprites, 1), nullptr);
}

TEST_F(SpriteAtlasBindings, AnArrayOfAClassDerivedFromSpriteIsRefusedWithNothingWrittenOrCopied)
{
    // A script's array of a class derived from Sprite passes as a Sprite array; a sprite stored in
    // it would be read as the derived class.
    auto getSprites = AtlasCall<AtlasGetSprites>("SpriteAtlas", "GetSprites");
    auto byName = AtlasCall<AtlasGetSpritesByName>("SpriteAtlas", "GetSpritesByName");
    // Both bindings are wrapped to one signature so that the same checks run over each.
    const std::function<int32_t(ScriptingArrayPtr)> calls[] = {
        [&](ScriptingArrayPtr sprites) { return getSprites(m_Self, sprites); },
        [&](ScriptingArrayPtr sprites) { return byName(m_Self, sprites, m_Runtime.NewString("Leaf")); },
    };
    for (const auto& call : calls)
    {
        ScriptingArrayPtr derived = m_Runtime.NewArray(m_Runtime.Class("", "ScriptDerivedSprite"), sizeof(ScriptingObjectPtr), 3);
        m_Operations.calls.clear();
        EXPECT_EQ(CatchManagedText([&] { call(derived); }),
            "System.ArrayTypeMismatchException: Attempted to access an element as a type incompatible with the array.");
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(GetScriptingArrayElementObject(derived, i), nullptr) << "element " << i;
        // Not even a search or a request switch is logged, so the array's class is checked before
        // the atlas operations are used for any work.
        EXPECT_TRUE(m_Operations.calls.empty());
        EXPECT_TRUE(m_Operations.bound.empty());
    }
}

// Four elements leave room beyond the two matches, so the test can see that Stone is skipped
// without leaving a gap: the third packed sprite lands in element 1.
TEST_F(SpriteAtlasBindings, SpritesByNameAreCopiesOfThoseOfThatName)
{
    auto byName = AtlasCall<AtlasGetSpritesByName>("SpriteAtlas", "GetSpritesByName");
    ScriptingArrayPtr sprites = SpriteArray(4);
    EXPECT_EQ(byName(m_Self, sprites, m_Runtime.NewString("Leaf")), 2);
    // The search comes first in the log, ahead of the switch that turns atlas requests off.
    EXPECT_EQ(m_Operations.calls.front(), "find 'Leaf' all");
    EXPECT_STREQ(NativeOf(GetScriptingArrayElementObject(sprites, 1))->GetName(), "Leaf(Clone)");
    EXPECT_EQ(GetScriptingArrayElementObject(sprites, 2), nullptr);
    // A null name is the empty name.
    m_Operations.calls.clear();
    EXPECT_EQ(byName(m_Self, sprites, nullptr), 0);
    // The switches are issued even when there is nothing to copy, and they come back on.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"find '' all", "requests off", "requests on"}));
}

// Calling twice shows that a copy is not cached and reused: both the wrappers and the native
// objects behind them must differ.
TEST_F(SpriteAtlasBindings, GetSpriteTwiceAnswersTwoDifferentCopiesOfTheFirstOfThatName)
{
    auto getSprite = AtlasCall<AtlasGetSprite>("SpriteAtlas", "GetSprite");
    ScriptingObjectPtr first = getSprite(m_Self, m_Runtime.NewString("Leaf"));
    ScriptingObjectPtr second = getSprite(m_Self, m_Runtime.NewString("Leaf"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(NativeOf(first), NativeOf(second));
    EXPECT_NE(NativeOf(first), m_Packed[0]);
    const std::string bind = "bind Leaf(Clone) to " + std::to_string(m_AtlasID);
    // Each call turns requests off and on for itself, so they are on again between two calls.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"find 'Leaf' first", "requests off", bind, "requests on",
                                      "find 'Leaf' first", "requests off", bind, "requests on"}));
    m_Operations.calls.clear();
    // A name that matches nothing answers null without raising, and no bind is logged between the
    // switches.
    EXPECT_EQ(getSprite(m_Self, m_Runtime.NewString("Bark")), nullptr);
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"find 'Bark' first", "requests off", "requests on"}));
}

TEST_F(SpriteAtlasBindings, TheAtlasPropertiesAndTheReceiverLookup)
{
    auto variant = AtlasCall<bool(ScriptingObjectPtr)>("SpriteAtlas", "get_isVariant");
    auto tag = AtlasCall<ScriptingStringPtr(ScriptingObjectPtr)>("SpriteAtlas", "get_tag");
    auto count = AtlasCall<int32_t(ScriptingObjectPtr)>("SpriteAtlas", "get_spriteCount");
    // A reference into the map, so the changes below are what the operations read when the
    // bindings ask.
    RecordingAtlasOperations::Atlas& atlas = m_Operations.atlases.begin()->second;
    atlas.variant = true;
    atlas.tag = "Forest";
    EXPECT_TRUE(variant(m_Self));
    EXPECT_EQ(m_Runtime.StringText(tag(m_Self)), "Forest");
    EXPECT_EQ(count(m_Self), 3);

    // The managed class is right but the object is a mesh that is absent from the atlas map, so
    // IsSpriteAtlas has to refuse it.
    ScriptingObjectPtr notAnAtlas = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.U2D", "SpriteAtlas"), m_Packed[0]);
    ScriptingArrayPtr sprites = SpriteArray(1);
    for (ScriptingObjectPtr receiver :
        {ScriptingObjectPtr(nullptr), m_Runtime.DestroyedWrapper(m_Runtime.Class("QueltEngine.U2D", "SpriteAtlas")), notAnAtlas})
    {
        EXPECT_EQ(CatchManagedText([&] { variant(receiver); }), "System.NullReferenceException: ");
        EXPECT_EQ(CatchManagedText([&] { count(receiver); }), "System.NullReferenceException: ");
        // The array is a good one here, so the exception can be put down to the receiver.
        EXPECT_EQ(CatchManagedText([&] { AtlasCall<AtlasGetSprites>("SpriteAtlas", "GetSprites")(receiver, sprites); }),
            "System.NullReferenceException: ");
        // The null name plays no part in the refusal, since a null name by itself is accepted as
        // the empty one.
        EXPECT_EQ(CatchManagedText([&] { AtlasCall<AtlasGetSprite>("SpriteAtlas", "GetSprite")(receiver, nullptr); }),
            "System.NullReferenceException: ");
    }
    // With no operations installed, a receiver that worked above raises the same exception as a
    // null one.
    SetSpriteAtlasScriptOperations(nullptr);
    EXPECT_EQ(CatchManagedText([&] { tag(m_Self); }), "System.NullReferenceException: ");
    // None of the refused calls got as far as binding a copy.
    EXPECT_TRUE(m_Operations.bound.empty());
}
