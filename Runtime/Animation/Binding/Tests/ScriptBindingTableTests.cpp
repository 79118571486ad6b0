// Script behaviours' fields bound through the binding registry on the real managed runtime: the
// per-script table (floats and bools by the CRC-32 of their dotted paths, engine-object references
// at top level only) built from the behaviour's type tree, written into the managed instance, and
// dropped at every script reload while class tables stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/BuiltinAnimatorAttributes.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Binding/Tests/AnimatedFieldsTestComponent.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// What a binding of a field should give, worked out from the type tree alone: every float (kind 5),
// bool or byte flagged as one (kind 6) whose offset belongs to the owner (bit 31 for script fields,
// clear for engine fields) and that is not flagged unanimatable; every other leaf binds nothing.
struct ExpectedField
{
    // Dotted from the top-level field down, as in "pair.weight", which is the text whose hash a
    // binding carries.
    std::string path;
    uint32_t kind;
    // Counted from the start of the owner, with bit 31 already removed. It stays 0 for a field
    // that binds nothing, and the tests don't read it then.
    uint32_t offset;
};

// Walks the tree depth first and lists leaves only: for a structure "pair" with a float "weight"
// it adds "pair.weight" and no entry for "pair". Leaves that should not bind are listed too, as
// unbound, so the tests can check that they are refused.
void CollectExpectedFields(TypeTreeIterator node, const std::string& parent, bool script, std::vector<ExpectedField>& out)
{
    const std::string path = parent.empty() ? std::string(node.Name()) : parent + "." + node.Name();
    const uint32_t meta = node.GetNode().m_MetaFlag;
    const std::string type = node.Type();
    uint32_t kind = kBindUnbound;
    // The kind follows from the type's name in the tree. A byte counts as a bool only with meta
    // flag 0x100; without it the field stays unbound.
    if (type == "float")
        kind = kBindFloat;
    else if (type == "bool" || (type == "UInt8" && (meta & 0x100u) != 0))
        kind = kBindBool;
    const int32_t offset = node.ByteOffset();
    // The -1 check has to be separate: as an unsigned number -1 has bit 31 set, so a node without
    // an offset would otherwise pass for a script field.
    const bool owned = offset != -1 && ((static_cast<uint32_t>(offset) & 0x80000000u) != 0) == script;
    // Being unanimatable or owned by the other side overrides whatever kind the type gave.
    if ((meta & 0x800000u) != 0 || !owned)
        kind = kBindUnbound;
    // A script's engine-side fields (its enabled state) belong to the behaviour's own bindings.
    if (script && offset != -1 && !owned)
        return;
    // Masking leaves the distance from the owner: 0x80000018 in the tree becomes 0x18, 24 bytes
    // into the managed instance.
    if (node.FirstChild().IsNull())
        out.push_back(ExpectedField{path, kind, kind != kBindUnbound ? static_cast<uint32_t>(offset) & 0x7FFFFFFFu : 0u});
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        CollectExpectedFields(child, path, script, out);
}

// Starts at the root's children, so the root's own name never becomes part of a path. The caller
// gets copies of the names and can keep the list after the tree is gone.
std::vector<ExpectedField> ExpectedFieldsOf(Object& object, bool script)
{
    TypeTree* tree = TypeTreeCache::GenerateTree(object);
    std::vector<ExpectedField> fields;
    for (TypeTreeIterator field = tree->Root().FirstChild(); !field.IsNull(); field = field.Next())
        CollectExpectedFields(field, "", script, fields);
    TypeTreeCache::DestroyTree(tree);
    return fields;
}

// Gives the value type that binding a field of this kind should return. An unbound kind gives
// null, which is also the result of a failed bind, so one comparison covers both outcomes.
const TypeRecord* ValueTypeOfKind(uint32_t kind)
{
    return kind == kBindFloat ? MessageParameterType(kFloatParameterID)
                              : kind == kBindBool ? MessageParameterType(kBoolParameterID) : nullptr;
}

// Sets up one actor with a script behaviour, and a MonoScript naming the same class. Bindings
// carry the instance ID of that MonoScript and not of the behaviour; the behaviour is found on the
// actor when the curve is bound.
class ScriptBindingTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registry used by the tests belongs to the animation module, so Registry() may be
        // called only between this line and CleanupAnimationModule.
        InitializeAnimationModule();
        ASSERT_TRUE(m_Scene.Start());
        // The script fields' descriptions come from the tables an engine start builds once the
        // assemblies are loaded.
        ClearBuiltinTypeTransferTables();
        BuildBuiltinTypeTransferTables();
        m_Actor = &m_Scene.MakeGameObject("Actor");
        m_Behaviour = &m_Scene.AddScript(*m_Actor, "AnimatedScriptBehaviour");
        m_Script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
        m_Script->SetNames("AnimatedScriptBehaviour", "QueltTests", "QueltMonoTestScripts.dll");
        // The names must be set before this call, which resolves them to the scripting class
        // checked on the next line.
        m_Script->Rebind();
        ASSERT_NE(m_Script->GetScriptingClass(), nullptr);
    }
    void TearDown() override
    {
        // The fixture created this object itself, so it has to destroy it; the actor and the
        // behaviour were made by the scene.
        DestroyObjectInstance(m_Script);
        CleanupAnimationModule();
    }

    AnimationBindingRegistry& Registry() { return *GetAnimationBindingRegistry(); }

    GenericBinding Binding(const char* attribute, bool isPPtr)
    {
        GenericBinding binding;
        // The empty path selects the actor itself. MonoBehaviour alone doesn't say which fields
        // exist, so the script's ID goes along to pick the class.
        Registry().CreateGenericBinding("", *MonoBehaviour::GetClassTypeRecord(), m_Script->GetInstanceID(), attribute, isPPtr,
            binding);
        return binding;
    }

    // Goes through both stages, text to binding and binding to curve, and returns the value type
    // of the bound field, or null when nothing was bound. The same flag must steer both stages, or
    // a reference binding would be looked up as a float curve.
    const TypeRecord* Bind(const char* attribute, bool isPPtr, BoundCurve& out)
    {
        const GenericBinding binding = Binding(attribute, isPPtr);
        Transform& transform = *m_Actor->GetTransform();
        return isPPtr ? Registry().BindGenericPPtrCurve(binding, transform, out) : Registry().BindGenericCurve(binding, transform, out);
    }

    uint8_t* Instance() const
    {
        // Asked for at each call through the behaviour's handle, so addresses are worked out from
        // the instance the behaviour has at that moment.
        return reinterpret_cast<uint8_t*>(GetScriptingGCHandleRecordTarget(m_Behaviour->GetManagedWrapperHandle()));
    }

    // The address of a field of the instance, or of a field of a structure field.
    uint8_t* FieldAddress(const char* field, const char* inner = nullptr) const
    {
        ScriptingClassPtr klass = BehaviourTestClass("AnimatedScriptBehaviour");
        ScriptingFieldPtr outer = GetScriptingClassFieldByName(klass, field);
        EXPECT_NE(outer, nullptr) << field;
        if (outer == nullptr)
            return nullptr;
        // For a field of a class the offset already counts from the start of the object, header
        // included, so it is added to the instance as it is.
        uint8_t* address = Instance() + GetScriptingFieldOffset(outer);
        if (inner == nullptr)
            return address;
        // The inner name is looked up in this one structure type, so the second argument works
        // only for fields that hold an AnimatedScriptPair.
        ScriptingClassPtr pair = BehaviourTestClass("AnimatedScriptPair");
        ScriptingFieldPtr nested = GetScriptingClassFieldByName(pair, inner);
        // The header is two pointers long. With 8-byte pointers, a first field reported at offset
        // 16 really lies 16 - 16 = 0 bytes into the structure stored inside the behaviour.
        EXPECT_NE(nested, nullptr) << inner;
        // A value type's field offsets count the object header that its boxed form would have.
        return nested != nullptr ? address + GetScriptingFieldOffset(nested) - 2 * sizeof(void*) : nullptr;
    }

    BehaviourTestScene m_Scene;
    GameObject* m_Actor = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    MonoScript* m_Script = nullptr;
};
} // namespace

TEST_F(ScriptBindingTableTest, FloatsAndBoolsBindByTheirDottedPathsInTheManagedInstance)
{
    BoundCurve speed;
    ASSERT_NE(Bind("speed", false, speed), nullptr);
    EXPECT_EQ(speed.kind, uint32_t(kBindFloat));
    // The target is the behaviour that holds the field, even though the binding was created with
    // the ID of the MonoScript.
    EXPECT_EQ(speed.targetObject, m_Behaviour);
    EXPECT_EQ(speed.targetAddress, FieldAddress("speed"));
    EXPECT_TRUE(speed.SetFloatValue(2.5f));
    float stored = 0.0f;
    // Read from the instance's memory and not through the curve, which shows that the value
    // arrived in the managed field itself.
    std::memcpy(&stored, FieldAddress("speed"), sizeof(float));
    EXPECT_EQ(stored, 2.5f);

    BoundCurve weight;
    ASSERT_NE(Bind("pair.weight", false, weight), nullptr) << "a float inside a serializable structure";
    EXPECT_EQ(weight.kind, uint32_t(kBindFloat));
    EXPECT_EQ(weight.targetAddress, FieldAddress("pair", "weight"));

    BoundCurve visible;
    ASSERT_NE(Bind("visible", false, visible), nullptr);
    EXPECT_EQ(visible.kind, uint32_t(kBindBool));
    EXPECT_TRUE(visible.SetFloatValue(1.0f));
    EXPECT_EQ(*FieldAddress("visible"), 1);

    // These fail for different reasons: "pair" is a structure and not a leaf, "missing" names no
    // field, and "target" is a reference, which a float curve can't drive.
    for (const char* unbound : {"precise", "pair", "missing", "target"})
    {
        BoundCurve curve;
        EXPECT_EQ(Bind(unbound, false, curve), nullptr) << unbound;
        // A failed bind must leave no half-filled curve: the kind, address and object are all
        // empty.
        EXPECT_EQ(curve.kind, uint32_t(kBindUnbound)) << unbound;
        EXPECT_EQ(curve.targetAddress, nullptr) << unbound;
        EXPECT_EQ(curve.targetObject, nullptr) << unbound;
    }
}

TEST_F(ScriptBindingTableTest, EngineObjectReferencesBindAtTopLevelOnly)
{
    BoundCurve target;
    // For a reference curve the returned type is the class of object the field accepts, here
    // Transform, and not a float or bool parameter type.
    EXPECT_EQ(Bind("target", true, target), Transform::GetClassTypeRecord());
    ASSERT_EQ(target.kind, uint32_t(kBindObjectReference));
    EXPECT_EQ(target.targetAddress, FieldAddress("target"));
    Transform& other = *m_Scene.MakeGameObject("Other").GetTransform();
    // The value passed in is an instance ID, but the field holds a managed object. The ID is
    // turned into the object's wrapper on the way in and back into an ID by GetPPtrValue.
    EXPECT_TRUE(target.SetPPtrValue(other.GetInstanceID()));
    EXPECT_FALSE(target.SetPPtrValue(other.GetInstanceID())) << "the same reference again";
    EXPECT_EQ(target.GetPPtrValue(), other.GetInstanceID());
    EXPECT_EQ(*reinterpret_cast<ScriptingObjectPtr*>(FieldAddress("target")), GetOrCreateManagedWrapper(&other));
    // ID 0 stands for no object: it stores a null reference, and that counts as a change because
    // the field held one before.
    EXPECT_TRUE(target.SetPPtrValue(0));
    EXPECT_EQ(*reinterpret_cast<ScriptingObjectPtr*>(FieldAddress("target")), nullptr);

    // "pair.pinned" lies inside a structure, "partner" shows that being at top level is not enough
    // by itself, and "speed" is a float asked for as a reference.
    for (const char* unbound : {"pair.pinned", "partner", "speed"})
    {
        BoundCurve curve;
        EXPECT_EQ(Bind(unbound, true, curve), nullptr) << unbound;
        EXPECT_EQ(curve.kind, uint32_t(kBindUnbound)) << unbound;
        EXPECT_EQ(curve.targetAddress, nullptr) << unbound;
        EXPECT_EQ(curve.targetObject, nullptr) << unbound;
    }
}

TEST_F(ScriptBindingTableTest, AScriptReloadDropsTheScriptTablesAndKeepsTheClassTables)
{
    // An engine component gives the registry a class table next to the script table, so the test
    // can see which of the two survives the reload.
    AnimatedFieldsTestComponent* fields =
        static_cast<AnimatedFieldsTestComponent*>(CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord()));
    fields->Reset();
    m_Actor->AppendComponent(*fields);
    GenericBinding classBinding;
    Registry().CreateGenericBinding("", *AnimatedFieldsTestComponent::GetClassTypeRecord(), 0, "m_Speed", false, classBinding);
    BoundCurve speed;
    ASSERT_NE(Registry().BindGenericCurve(classBinding, *m_Actor->GetTransform(), speed), nullptr);
    // The pointer is kept so that the check after the reload can tell the same table from one
    // built anew.
    const TypeBindingTable* classTable = Registry().FindClassTable(*AnimatedFieldsTestComponent::GetClassTypeRecord());
    ASSERT_NE(classTable, nullptr);

    BoundCurve script;
    ASSERT_NE(Bind("speed", false, script), nullptr);
    EXPECT_EQ(Registry().GetScriptTableCount(), 1u);
    ASSERT_NE(Bind("visible", false, script), nullptr);
    EXPECT_EQ(Registry().GetScriptTableCount(), 1u) << "one table per script class";

    // Raises only the callback that follows a reload. No assembly is loaded again, so the
    // behaviour keeps its instance and "speed" can be bound once more below.
    GetCallbackRegistry().assembliesLoaded.Invoke();
    EXPECT_EQ(Registry().GetScriptTableCount(), 0u);
    // Finding the table before any class curve is bound again shows that it was kept and not
    // rebuilt on demand.
    EXPECT_EQ(Registry().FindClassTable(*AnimatedFieldsTestComponent::GetClassTypeRecord()), classTable);
    // Script tables are built on demand: the count went to 0 with the callback and returns to 1
    // with this first bind.
    ASSERT_NE(Bind("speed", false, script), nullptr) << "the table is built again";
    EXPECT_EQ(Registry().GetScriptTableCount(), 1u);
    EXPECT_EQ(script.targetAddress, FieldAddress("speed"));
    DestroyObject(fields);
}

TEST_F(ScriptBindingTableTest, AScriptThatNamesNoScriptAssetBindsNothing)
{
    GenericBinding binding;
    // The ID is valid but belongs to an object of another type, so finding an object for it isn't
    // enough; it has to be a MonoScript.
    Registry().CreateGenericBinding("", *MonoBehaviour::GetClassTypeRecord(), m_Actor->GetInstanceID(), "speed", false, binding);
    BoundCurve curve;
    EXPECT_EQ(Registry().BindGenericCurve(binding, *m_Actor->GetTransform(), curve), nullptr) << "the ID names a GameObject";
    // The second case uses ID 0, which names no object at all. The curve is shared by both
    // attempts, so the kind checked at the end covers the two of them.
    Registry().CreateGenericBinding("", *MonoBehaviour::GetClassTypeRecord(), 0, "speed", false, binding);
    EXPECT_EQ(Registry().BindGenericCurve(binding, *m_Actor->GetTransform(), curve), nullptr);
    EXPECT_EQ(curve.kind, uint32_t(kBindUnbound));
}

TEST_F(ScriptBindingTableTest, EveryFieldOfTheComponentAndTheScriptBindsAsItsTypeTreeSays)
{
    AnimatedFieldsTestComponent* fields =
        static_cast<AnimatedFieldsTestComponent*>(CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord()));
    fields->Reset();
    m_Actor->AppendComponent(*fields);
    Transform& transform = *m_Actor->GetTransform();

    // The expectation comes from the test's own walk over the tree, so the registry's tables are
    // checked against a second derivation and not against themselves.
    const std::vector<ExpectedField> engine = ExpectedFieldsOf(*fields, false);
    size_t bound = 0;
    for (const ExpectedField& field : engine)
    {
        GenericBinding binding;
        Registry().CreateGenericBinding("", *AnimatedFieldsTestComponent::GetClassTypeRecord(), 0, field.path.c_str(), false,
            binding);
        BoundCurve curve;
        // Unbound leaves are tried as well; for them ValueTypeOfKind gives null, and the bind must
        // return null too.
        EXPECT_EQ(Registry().BindGenericCurve(binding, transform, curve), ValueTypeOfKind(field.kind)) << field.path;
        EXPECT_EQ(curve.kind, field.kind) << field.path;
        if (field.kind != kBindUnbound)
        {
            ++bound;
            // Offsets of engine fields count from the native component; the script loop below
            // counts from the managed instance instead.
            EXPECT_EQ(curve.targetAddress, reinterpret_cast<uint8_t*>(fields) + field.offset) << field.path;
            EXPECT_EQ(curve.targetObject, fields) << field.path;
        }
    }
    // The fixture's float, bool, flagged byte, vector and colour channels; the unflagged byte and
    // the unanimatable float stay out.
    EXPECT_EQ(bound, 9u);
    const TypeBindingTable* table = Registry().FindClassTable(*AnimatedFieldsTestComponent::GetClassTypeRecord());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % kTypeBindingTableAlignment, 0u);

    const std::vector<ExpectedField> script = ExpectedFieldsOf(*m_Behaviour, true);
    size_t scriptBound = 0;
    for (const ExpectedField& field : script)
    {
        BoundCurve curve;
        // A script's leaves go through the same comparison, but the binding now names the script,
        // so the lookup uses the table of that script and not a class table.
        EXPECT_EQ(Bind(field.path.c_str(), false, curve), ValueTypeOfKind(field.kind)) << field.path;
        EXPECT_EQ(curve.kind, field.kind) << field.path;
        if (field.kind != kBindUnbound)
        {
            ++scriptBound;
            EXPECT_EQ(curve.targetAddress, Instance() + field.offset) << field.path;
            EXPECT_EQ(curve.targetObject, m_Behaviour) << field.path;
        }
    }
    EXPECT_EQ(scriptBound, 3u) << "speed, visible and pair.weight";

    // A second component of the class binds through the first one's table.
    GameObject& other = m_Scene.MakeGameObject("Other");
    AnimatedFieldsTestComponent* second =
        static_cast<AnimatedFieldsTestComponent*>(CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord()));
    second->Reset();
    other.AppendComponent(*second);
    GenericBinding colour;
    Registry().CreateGenericBinding("", *AnimatedFieldsTestComponent::GetClassTypeRecord(), 0, "m_Color.r", false, colour);
    BoundCurve red;
    ASSERT_NE(Registry().BindGenericCurve(colour, *other.GetTransform(), red), nullptr);
    // The table is shared but the address belongs to the second component, because entries hold
    // offsets that are applied to whichever object is being bound.
    EXPECT_EQ(red.targetAddress, &second->m_Color.r);
    EXPECT_EQ(Registry().FindClassTable(*AnimatedFieldsTestComponent::GetClassTypeRecord()), table);

    // Object-reference curves on engine fields bind only through a custom binder.
    GenericBinding reference;
    // "m_Speed" binds as a float in the reload test, so only the request for a reference makes it
    // fail here.
    Registry().CreateGenericBinding("", *AnimatedFieldsTestComponent::GetClassTypeRecord(), 0, "m_Speed", true, reference);
    BoundCurve none;
    EXPECT_EQ(Registry().BindGenericPPtrCurve(reference, transform, none), nullptr);
    EXPECT_EQ(none.kind, uint32_t(kBindUnbound));
    DestroyObject(second);
    DestroyObject(fields);
}

TEST_F(ScriptBindingTableTest, AScriptReferenceFieldFlaggedUnanimatableIsNeverBound)
{
    // The managed serializer puts the flag on no reference field of a test script, so the flag is
    // set in the behaviour's own tree, and the table entries are collected from it as a script
    // table is built.
    TypeTree* tree = TypeTreeCache::GenerateTree(*m_Behaviour);
    ASSERT_NE(tree, nullptr);
    TypeTreeIterator target;
    for (TypeTreeIterator field = tree->Root().FirstChild(); !field.IsNull(); field = field.Next())
        if (std::string(field.Name()) == "target")
            target = field;
    // The flag cases below depend on this node; without it they would change and check the wrong
    // thing. The iterator stays usable until the tree is destroyed at the end of the test.
    ASSERT_FALSE(target.IsNull());
    const ScriptingObjectPtr instance = GetScriptingGCHandleRecordTarget(m_Behaviour->GetManagedWrapperHandle());
    // Table entries are identified by the hash of the path and not by its text, so the entry for
    // "target" has to be searched for by this value.
    const uint32_t hash = Crc32OfText("target");
    struct Case
    {
        uint32_t extraFlags;
        bool bound;
    };
    // The first case adds no flag and shows that the field binds when left as it is. The last sets
    // another bit along with 0x800000, so a check for that exact value, where a bit test is
    // needed, would fail.
    for (const Case& c : {Case{0u, true}, Case{0x800000u, false}, Case{0x800001u, false}})
    {
        SCOPED_TRACE(c.extraFlags);
        TypeTreeNode& node = tree->GetNode(target);
        // The flags are changed in the shared tree and put back right after the entries are
        // collected. That happens before the assertion that can leave the test early, and it lets
        // each case start from the original flags.
        const uint32_t kept = node.m_MetaFlag;
        node.m_MetaFlag |= c.extraFlags;
        // A new array for each case, so an entry collected in the first case can't be found again
        // in a later one.
        dynamic_array<TypeBindingEntry> entries(kMemTempAlloc);
        for (TypeTreeIterator field = tree->Root().FirstChild(); !field.IsNull(); field = field.Next())
            AddFieldBindings(field, instance, 0xFFFFFFFFu, entries);
        node.m_MetaFlag = kept;
        const TypeBindingEntry* found = nullptr;
        for (const TypeBindingEntry& entry : entries)
            if (entry.hash == hash)
                found = &entry;
        // For the flagged cases the entry must be missing altogether, not present with an unbound
        // kind.
        ASSERT_EQ(found != nullptr, c.bound);
        if (found != nullptr)
        {
            EXPECT_EQ(found->kind, uint32_t(kBindObjectReference));
            EXPECT_EQ(found->valueClass, Transform::GetClassTypeRecord());
            // The stored offset is relative to the managed instance, bit 31 removed, so adding it
            // to the instance must give the field's real address.
            EXPECT_EQ(Instance() + found->offset, FieldAddress("target"));
        }
    }
    TypeTreeCache::DestroyTree(tree);
}

TEST_F(ScriptBindingTableTest, AnimatorCurvesAreTypedFloatAndLeftToTheAnimator)
{
    GenericBinding binding;
    // The binding is filled in by hand, with no CreateGenericBinding call. Path 0 stands for the
    // transform itself, and the attribute is the hash of the parameter's name.
    binding.path = 0;
    binding.attribute = Crc32OfText("Speed");
    binding.typeID = kAnimatorPersistentID;
    BoundCurve curve;
    // A returned type normally means that the curve has a target. Here it comes back with the
    // address and object still null, so callers can't take a non-null type as permission to write
    // through the curve.
    EXPECT_EQ(Registry().BindGenericCurve(binding, *m_Actor->GetTransform(), curve), MessageParameterType(kFloatParameterID));
    EXPECT_EQ(curve.targetAddress, nullptr);
    EXPECT_EQ(curve.targetObject, nullptr);
    // The same binding gives nothing as a reference curve, since the animator's values are typed
    // as floats only.
    EXPECT_EQ(Registry().BindGenericPPtrCurve(binding, *m_Actor->GetTransform(), curve), nullptr);
}
