// Script assets: their full and nested class names, binding to the class's shared cache (also
// when the class is missing), scripts made for a class, their stored form and the conversion of
// old data that named the assembly by an identifier; and the searches of the manager's list.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The assembly that holds the test classes; a script must give this name for its class to be found
// when it binds.
constexpr const char* kScriptAssetTestScripts = "QueltMonoTestScripts.dll";

// The fixture starts a manager for each test and destroys the scripts that the test made.
class MonoScriptTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Manager.Start()); }
    // This runs while m_Manager still exists, since members are destroyed only with the fixture. A
    // test that destroys a script itself must also take it out of m_Scripts, or it would be
    // destroyed twice here.
    void TearDown() override
    {
        for (MonoScript* script : m_Scripts)
            DestroyObjectInstance(script);
    }

    // Makes a script with names only; it is not bound to a class until a test applies its loaded
    // state or rebinds it. With `listed` false it stays out of the manager's list, so the searches
    // cannot find it.
    MonoScript* NewScript(const char* className, const char* nameSpace, const char* assembly, bool listed = true)
    {
        MonoScript* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
        script->SetNames(className, nameSpace, assembly);
        m_Scripts.push_back(script);
        if (listed)
            m_Manager.Get().AddScript(script->GetInstanceID());
        return script;
    }

    MonoManagerTestScope m_Manager;
    std::vector<MonoScript*> m_Scripts;
};

// The layout the scripts of version 1 were stored in.
struct VersionOneScript
{
    // The same type name as the real script's, so the stored data is read as an older version of
    // MonoScript and not as another type.
    static const char* GetTypeString() { return "MonoScript"; }
    core::string m_Name;
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    core::string m_ClassName;
    core::string m_Namespace;
    // The field that version 1 used to name the assembly; the conversion works out the assembly
    // name from it.
    core::string m_AssemblyIdentifier;
    bool m_IsEditorScript = false;

    // The order of these calls is the stored layout, and the names are what a type-checked read
    // goes by. Changing either would no longer describe version 1 data.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version written here is what marks the data as old.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        // Strings end at any byte, so each is followed by padding to a multiple of 4: "Mover"
        // takes a 4-byte length, 5 characters and 3 bytes of padding.
        transfer.Align();
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Align();
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Align();
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
        transfer.Align();
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    }
};
} // namespace

TEST_F(MonoScriptTest, TheFullClassNameJoinsNamespaceAndClassName)
{
    struct Case
    {
        const char* className;
        const char* nameSpace;
        const char* fullName;
    };
    // An empty namespace adds no leading point, and the slash of a nested class is kept as it is.
    const Case cases[] = {
        {"Player", "", "Player"},
        {"Player", "Game", "Game.Player"},
        {"Probe", "Deep.Space", "Deep.Space.Probe"},
        {"Outer/Inner", "Game", "Game.Outer/Inner"},
    };
    // Only the joined text is checked, so the classes need not exist and the scripts are not
    // listed.
    for (const Case& row : cases)
        EXPECT_EQ(NewScript(row.className, row.nameSpace, kScriptAssetTestScripts, false)->GetFullClassName(), row.fullName);
}

TEST_F(MonoScriptTest, AScriptIsATextAssetByItsRecordAndByItsLayout)
{
    MonoScript* script = NewScript("Player", "Game", kScriptAssetTestScripts, false);
    Object* object = script;
    // A fatal check, because the static casts below are valid only if the object really is a text
    // asset.
    ASSERT_TRUE(object->IsDerivedFrom(*TextAsset::GetClassTypeRecord()));
    // What code that tested the record does next: the cast must land on a real text asset.
    EXPECT_EQ(static_cast<TextAsset*>(object), dynamic_cast<TextAsset*>(object));
    // Setting the class names does not touch the text, which stays empty.
    EXPECT_EQ(static_cast<TextAsset*>(object)->GetScript(), "");
}

TEST_F(MonoScriptTest, BindingTakesTheSharedCacheOfItsClassOrOneThatSaysTheClassIsMissing)
{
    // Four cases: two scripts share one class, the third names a class its assembly does not have,
    // and the last names a real class in an assembly that is not loaded.
    MonoScript* first = NewScript("CachePlainStart", "QueltTests", kScriptAssetTestScripts);
    MonoScript* second = NewScript("CachePlainStart", "QueltTests", kScriptAssetTestScripts);
    MonoScript* missing = NewScript("NoSuchClass", "QueltTests", kScriptAssetTestScripts);
    MonoScript* unlisted = NewScript("CachePlainStart", "QueltTests", "NotLoaded.dll");
    // Setting names does not bind. The kind says "not initialized" until the loaded state is
    // applied, which differs from "missing", the result of a failed lookup.
    EXPECT_EQ(first->GetScriptType(), kScriptTypeNotInitialized);
    for (MonoScript* script : {first, second, missing, unlisted})
        script->ApplyLoadedState(0);

    EXPECT_EQ(first->GetScriptingClass(), TestScriptClass("CachePlainStart"));
    EXPECT_EQ(first->GetScriptType(), kScriptTypeMonoBehaviour);
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    // The map, `first` and `second` hold one reference each.
    EXPECT_EQ(first->GetScriptCache()->GetRefCount(), 3);
    // An unknown class and an unknown assembly end the same way: a null class and the missing
    // kind, with no failure of the call itself.
    for (MonoScript* script : {missing, unlisted})
    {
        EXPECT_EQ(script->GetScriptingClass(), nullptr);
        EXPECT_EQ(script->GetScriptType(), kScriptTypeMissing);
    }

    // Bit 2 of the mode leaves the binding alone; a rebind swaps the cache for the new class's.
    first->SetNames("CacheParent", "QueltTests", kScriptAssetTestScripts);
    // After this the script's names and its bound class disagree: it names CacheParent but still
    // uses CachePlainStart until it is rebound.
    first->ApplyLoadedState(2);
    EXPECT_EQ(first->GetScriptingClass(), TestScriptClass("CachePlainStart"));
    first->Rebind();
    EXPECT_EQ(first->GetScriptingClass(), TestScriptClass("CacheParent"));
    // The rebind gave up the reference that `first` held on the old cache, so the count falls from
    // 3 to 2: the map and `second`.
    EXPECT_EQ(second->GetScriptCache()->GetRefCount(), 2);
    second->ReleaseScriptCache();
    // A released script is back in its unbound state; it does not count as missing.
    EXPECT_EQ(second->GetScriptType(), kScriptTypeNotInitialized);
}

// Going from a class to a script must give names that lead back to the same class, also for a
// nested class, where the runtime's own namespace would not do.
TEST_F(MonoScriptTest, AScriptMadeForAClassNamesItAndJoinsTheList)
{
    struct Case
    {
        const char* className;
        const char* scriptClassName;
        const char* nameSpace;
    };
    const Case cases[] = {
        {"CacheParent", "CacheParent", "QueltTests"},
        // The runtime gives the nested class no namespace; the script names the outer class's, in
        // which the runtime finds "CacheOuter/Inner" again.
        {"CacheOuter/Inner", "CacheOuter/Inner", "QueltTests"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.className);
        ScriptingClassPtr klass = TestScriptClass(row.className);
        ASSERT_NE(klass, nullptr);
        MonoScript* script = CreateMonoScriptForClass(klass);
        ASSERT_NE(script, nullptr);
        // This script did not come from NewScript, so it is added by hand for TearDown to destroy.
        m_Scripts.push_back(script);
        EXPECT_EQ(script->GetScriptClassName(), row.scriptClassName);
        EXPECT_EQ(script->GetNamespace(), row.nameSpace);
        EXPECT_EQ(script->GetAssemblyName(), GetScriptingClassImageName(klass));
        // The script is bound as soon as it is made; no loaded state has to be applied first.
        EXPECT_EQ(script->GetScriptingClass(), klass);
        // The search goes through the manager's list, so finding the script shows that it was
        // added there.
        EXPECT_EQ(FindMonoScriptForClass(klass), script);
    }
    // This is the case that needs care: the runtime reports an empty namespace for the nested
    // class, while the script made for it says "QueltTests".
    EXPECT_STREQ(GetScriptingClassNamespace(TestScriptClass("CacheOuter/Inner")), "");
}

TEST_F(MonoScriptTest, TheStoredFormRoundTripsEveryField)
{
    MonoScript* original = NewScript("Player", "Game", "Assembly-CSharp.dll", false);
    // The object's name is stored separately from the class name, although both are "Player" here.
    original->SetName("Player");
    original->SetExecutionOrder(-12);
    // The execution order is negative to show that its sign survives storing.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*original);

    // The copy starts with empty names, so the values checked below can only come from the bytes.
    MonoScript* copy = NewScript("", "", "", false);
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    EXPECT_FALSE(read.outOfRange);
    // The read must end exactly at the last byte, here 77: 12 for the name, 4 for the order, 16
    // for the hash, 12 for the class name, 8 for the namespace, 24 for the assembly name and 1 for
    // the flag. Ending earlier would mean that writing and reading disagree on the layout.
    EXPECT_EQ(read.endPosition, bytes.size());
    EXPECT_STREQ(copy->GetName(), "Player");
    EXPECT_EQ(copy->GetExecutionOrder(), -12);
    // The full name covers two stored fields, the namespace and the class name.
    EXPECT_EQ(copy->GetFullClassName(), "Game.Player");
    EXPECT_EQ(copy->GetAssemblyName(), "Assembly-CSharp.dll");
    // Name, order, hash, three strings (each 4-byte padded) and the final flag byte.
    EXPECT_EQ(bytes.size(), size_t(4 + 8 + 4 + 16 + 4 + 8 + 4 + 4 + 4 + 20 + 1));
}

// First old data is read through the version 1 layout and converted; then current data is read the
// same way to show that the conversion leaves it alone.
TEST_F(MonoScriptTest, OldDataNamingItsAssemblyByAnIdentifierIsConverted)
{
    struct Case
    {
        const char* identifier;
        const char* nameSpace;
        const char* assemblyName;
        const char* convertedNamespace;
    };
    // The two special identifiers give a fixed assembly name and fill in the empty namespace.
    // "CSharp" is put into the pattern "Assembly - CSharp.dll", and its namespace "Game" is kept.
    const Case cases[] = {
        {"Quelt Engine Special", "", "QueltEngine.dll", "QueltEngine"},
        {"Quelt Editor Special", "", "QueltEditor.dll", "QueltEditor"},
        {"CSharp", "Game", "Assembly - CSharp.dll", "Game"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.identifier);
        VersionOneScript old;
        old.m_ClassName = "Mover";
        old.m_Namespace = row.nameSpace;
        old.m_AssemblyIdentifier = row.identifier;
        old.m_ExecutionOrder = 3;
        // Storing yields the bytes together with the type tree that describes them, and the read
        // needs both to match old fields by name.
        const StoredObject stored = StoreObject(old);
        MonoScript* script = NewScript("", "", "", false);
        const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, *script, 0, nullptr, "MonoScript");
        EXPECT_FALSE(read.outOfRange);
        // The class name and the order have the same fields in both versions and pass through
        // unchanged; only the assembly name and an empty namespace are worked out.
        EXPECT_EQ(script->GetScriptClassName(), "Mover");
        EXPECT_EQ(script->GetAssemblyName(), row.assemblyName);
        EXPECT_EQ(script->GetNamespace(), row.convertedNamespace);
        EXPECT_EQ(script->GetExecutionOrder(), 3);
    }

    // Data of the current version never reads the old field.
    MonoScript* current = NewScript("Mover", "Game", "Game.dll", false);
    TypeTree tree;
    // The tree is built from the script itself, so it carries the current version and layout.
    BuildCurrentTypeTree(*current, tree);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*current);
    MonoScript* copy = NewScript("", "", "", false);
    StoredSource source(bytes);
    TypeCheckedReadTransfer transfer;
    source.Bind(transfer, tree);
    TypeConverter converter = nullptr;
    // Opens the root field that the script's own fields are read from. A negative result means it
    // could not be opened, so going on would be pointless; EndField below closes it again.
    ASSERT_GE(transfer.BeginField("Base", "MonoScript", &converter, true), 0);
    copy->TransferTypeCheckedRead(transfer);
    transfer.EndField();
    // A conversion would have replaced this name with one made from an identifier, so finding
    // "Game.dll" shows that none took place.
    EXPECT_EQ(copy->GetAssemblyName(), "Game.dll");
    EXPECT_EQ(copy->GetNamespace(), "Game");
}

TEST_F(MonoScriptTest, TheListIsSearchedByFullNameInListOrder)
{
    // Made last to first: run-time instance IDs go down, and the list is kept in ascending order.
    MonoScript* nameless = NewScript("", "Game", kScriptAssetTestScripts);
    MonoScript* deep = NewScript("Player", "Game.Level", kScriptAssetTestScripts);
    MonoScript* game = NewScript("Player", "Game", kScriptAssetTestScripts);
    MonoScript* plain = NewScript("Player", "", kScriptAssetTestScripts);
    // The table below depends on the list order, so that is confirmed first: the script made last
    // has the lowest ID and comes first.
    ASSERT_EQ(m_Manager.Get().GetScripts()[0], plain->GetInstanceID());
    struct Case
    {
        const char* fullName;
        MonoScript* expected;
    };
    // Without a point only the class name is compared, so "Player" would fit three scripts and the
    // first in the list wins. With a point both parts must match: "Game.Level.Player" is namespace
    // "Game.Level" and class "Player", never "Game" and "Level.Player".
    const Case cases[] = {
        {"Player", plain},         // any namespace, the first in list order
        {"Game.Player", game},
        {".Player", plain},        // the empty namespace only
        {"Game.Level.Player", deep}, // split at the last point
        {"Game.", nameless},       // an empty class name
        {"Other.Player", nullptr},
        {"Enemy", nullptr},
    };
    // The name is added to the failure text because the loop sets no trace.
    for (const Case& row : cases)
        EXPECT_EQ(FindMonoScriptByFullName(core::string(row.fullName)), row.expected) << row.fullName;

    // A script that no longer exists is passed over, and dropped for good by the upkeep.
    const int32_t plainID = plain->GetInstanceID();
    DestroyObjectInstance(plain);
    // `plain` was the last script made, so it is the last entry here. Removing it keeps TearDown
    // from destroying it a second time.
    m_Scripts.pop_back();
    // With `plain` gone, the next script in list order with the class name "Player" is `game`.
    EXPECT_EQ(FindMonoScriptByFullName(core::string("Player")), game);
    dynamic_array<Object*> listed(kMemTempAlloc);
    CollectMonoScripts(listed);
    // Collecting gives objects and not IDs, so the destroyed script is left out even before the
    // upkeep has run.
    EXPECT_EQ(listed.size(), 3u);
    // An ID without an object, added directly so that the upkeep has one more entry to drop.
    m_Manager.Get().GetScripts().push_back(0);
    RemoveMissingScriptsAndSort();
    const dynamic_array<int32_t>& ids = m_Manager.Get().GetScripts();
    // The expected IDs are sorted here and not written in a fixed order, so the check does not
    // rest on how IDs are handed out.
    std::vector<int32_t> expected = {game->GetInstanceID(), deep->GetInstanceID(), nameless->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), expected);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), plainID), ids.end());
}

// Two scripts with identical names differ only in being bound, which shows that this search goes
// by the bound class and not by the names.
TEST_F(MonoScriptTest, AScriptIsFoundForItsClassOrForNoClass)
{
    MonoScript* unbound = NewScript("CacheParent", "QueltTests", kScriptAssetTestScripts);
    MonoScript* bound = NewScript("CacheParent", "QueltTests", kScriptAssetTestScripts);
    bound->Rebind();
    EXPECT_EQ(FindMonoScriptForClass(TestScriptClass("CacheParent")), bound);
    // A null class asks for a script that has no class; `unbound` fits because it has never taken
    // a cache.
    EXPECT_EQ(FindMonoScriptForClass(nullptr), unbound); // no cache at all
    // The class exists, but no listed script is bound to it.
    EXPECT_EQ(FindMonoScriptForClass(TestScriptClass("CachePlainStart")), nullptr);
}

// These functions work on a number and a name alone, so the test needs no manager and no fixture.
TEST(ScriptClassLookup, UnusableKindsAreExplainedAndUsableOnesAreNot)
{
    struct Case
    {
        int32_t kind;
        const char* className;
        bool valid;
        const char* text;
    };
    // Kinds from 0 up are valid and give no text. An empty class name is shown as 'Unknown', as in
    // the row for -4. The last row is a kind without a message: it is invalid and yet gives an
    // empty text, so an empty text does not prove that a kind is usable.
    const Case cases[] = {
        {0, "Mover", true, ""},
        {1, "Mover", true, ""},
        {2, "Mover", true, ""},
        {-1, "Mover", false, "The class named 'Mover' is not yet initialized!"},
        {-2, "Mover", false, "The class named 'Mover' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "Mover", false, "The class named 'Mover' does not exist!"},
        {-4, "", false, "The class named 'Unknown' is abstract. The script class can't be abstract!"},
        {-5, "Mover", false, "The class named 'Mover' is an interface. The script can't be an interface!"},
        {-6, "Mover", false, "The class named 'Mover' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "Mover", false, "The referenced script on this Behaviour is missing!"},
        {-8, "Mover", false, ""},
    };
    for (const Case& row : cases)
    {
        EXPECT_EQ(IsValidScriptType(row.kind), row.valid) << row.kind;
        EXPECT_EQ(FormatScriptTypeError(row.kind, core::string(row.className)), row.text) << row.kind;
    }
}

// A reading thread binds a script at once when it is attached to the runtime; unattached (as the
// preload thread runs) it must leave the binding to the main thread, even when the main thread's
// mode would skip it.
TEST_F(MonoScriptTest, TheReadingThreadBindsOnlyWhenAttachedAndTheMainThreadBindsOtherwise)
{
    struct Case
    {
        const char* name;
        bool attached;
        // The kind seen after the reading thread has ended and before the main thread takes its
        // turn.
        int32_t typeAfterRead;
    };
    const Case cases[] = {
        {"attached", true, kScriptTypeMonoBehaviour},
        {"unattached", false, kScriptTypeNotInitialized},
    };
    MonoDomain* domain = GetManagedRuntimeApi().mono_get_root_domain();
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        MonoScript* script = NewScript("CachePlainStart", "QueltTests", kScriptAssetTestScripts);
        // The thread attaches itself only in the first row, and whatever attached must detach
        // before the thread ends.
        std::thread reader([&] {
            if (row.attached)
                AttachCurrentThreadToScripting(domain);
            script->ApplyLoadedStateThreaded();
            if (row.attached)
                DetachCurrentThreadFromScripting();
        });
        // The join makes the thread's writes visible here; without it, reading the script's type
        // would be a data race.
        reader.join();
        EXPECT_EQ(script->GetScriptType(), row.typeAfterRead);
        // Mode 2 normally leaves the binding alone. The attached row is already bound and stays
        // so; in the other row nothing is bound yet, so the script is bound in spite of the mode,
        // and both rows end with the same class.
        script->ApplyLoadedState(2);
        EXPECT_EQ(script->GetScriptingClass(), TestScriptClass("CachePlainStart"));
    }
}
