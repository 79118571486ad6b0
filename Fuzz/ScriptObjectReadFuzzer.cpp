// The stored forms of the script classes (TextAsset, MonoScript, MonoManager, MonoBehaviour) from
// untrusted bytes, read with the real managed side: the runtime starts once, from a data folder
// written the way the runtime tests write theirs, with the engine's assemblies, its core bindings
// and the runtime tests' scripts, and the behaviour's script is a MonoScript of a test class with
// fields of every kind. Checked on every input:
// - an accepted read written back reads again (the same kind of read) and writes the same bytes;
// - a behaviour's class is its script's class or none, and its managed instance, when it has one,
//   is of that class;
// - a script's class, when it has one, is a class of a loaded assembly whose name the script
//   holds.
//
// Input: byte 0 picks the class (bits 0-1) and the read (bit 2: the type-checked kind under the
// class's current layout); the rest is the object's bytes.
//
// The seeds are the engine's own writes of filled objects of each class: run the target with
// QUELT_FUZZ_WRITE_SEEDS=<folder> and it writes them there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzManagedRuntime.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ScriptMessageServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr const char* kScriptsAssembly = "QueltFuzzScripts.dll";
constexpr const char* kScriptClass = "FieldKindScript";

// Starts the runtime with the engine's assemblies and the scripts; answers the scripts' image.
ScriptingImagePtr StartRuntime()
{
    return StartFuzzManagedRuntime("ScriptObjectReadFuzzer", QUELT_FUZZ_MANAGED_RUNTIME_DIR,
        {"QueltEngine.CoreModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.TilemapModule.dll",
            "QueltEngine.PhysicsModule.dll", "QueltEngine.Physics2DModule.dll", "QueltEngine.AIModule.dll", kScriptsAssembly},
        kScriptsAssembly);
}

template<class T>
T* Make()
{
    T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(object != nullptr, "an object to read into could not be made");
    object->Reset();
    return object;
}

// One class's layout, and its round trip on two objects made for the input (so nothing an earlier
// input left is read again) and destroyed after it.
template<class T>
struct Target
{
    const char* rootName = nullptr;
    TypeTree layout{kMemTempAlloc};

    /// The layout of the class's current form, from an object that `prepare` set up.
    template<class Prepare>
    void BuildLayout(Prepare prepare)
    {
        T* object = Make<T>();
        prepare(*object);
        TypeTreeBuildTransfer build;
        build.Init(&layout, 0, object, 256);
        build.TransferRoot(*object, rootName);
        DestroyObjectInstance(object);
    }

    bool Read(T& object, bool typeChecked, const uint8_t* data, size_t size)
    {
        if (typeChecked)
            return ReadTypeCheckedFuzzRoot(layout, object, rootName, data, size, 0);
        return ReadFuzzRoot(object, rootName, data, size);
    }

    /// Reads the bytes into a new object that `prepare` set up; an accepted read's record must
    /// read again to the same bytes, and `check` holds after every read.
    template<class Prepare, class Check>
    void RoundTrip(bool typeChecked, const uint8_t* data, size_t size, Prepare prepare, Check check)
    {
        T* read = Make<T>();
        prepare(*read);
        const bool accepted = Read(*read, typeChecked, data, size);
        check(*read);
        if (accepted)
        {
            const std::vector<uint8_t> written = WriteFuzzRoot(*read, rootName);
            T* again = Make<T>();
            prepare(*again);
            QUELT_FUZZ_CHECK(Read(*again, typeChecked, written.data(), written.size()), "a written record was refused");
            check(*again);
            QUELT_FUZZ_CHECK(WriteFuzzRoot(*again, rootName) == written, "a written record read back as another");
            DestroyObjectInstance(again);
        }
        DestroyObjectInstance(read);
    }
};

struct FuzzState
{
    ScriptingImagePtr scripts = nullptr;
    MonoManager* manager = nullptr;
    MonoScript* script = nullptr;
    Target<TextAsset> textAsset;
    Target<MonoScript> monoScript;
    Target<MonoManager> monoManager;
    Target<MonoBehaviour> behaviour;
};

FuzzState& State();

// A manager made to read into takes the game's place; the game's manager takes it back.
void KeepGameManager()
{
    SetGlobalManagerByIndex(kGlobalManagerMonoManager, State().manager);
}

void NoPreparation(Object&)
{
}

void UseTestScript(MonoBehaviour& behaviour)
{
    behaviour.SetScript(State().script->GetInstanceID());
}

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        FillGlobalManagerTableTypes();
        MessageHandlerTable& messages = GetMessageHandlerTable();
        messages.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        RegisterScriptMessageHandler(messages, *GetClassCatalogueRecord(114));
        messages.Build();

        FuzzState* made = new FuzzState;
        made->scripts = StartRuntime();
        FillCommonScriptingClasses();
        RebuildScriptingClassMaps();
        // The script field commands, as an assembly load builds them.
        BuildBuiltinTypeTransferTables();
        made->manager = Make<MonoManager>();
        QUELT_FUZZ_CHECK(GetMonoManager() == made->manager, "the game's script manager is not in its place");
        made->manager->SetAssemblyImage(MonoManager::kFirstGameAssemblyIndex, made->scripts);

        ScriptingClassPtr klass = FindScriptingClass(kScriptsAssembly, "QueltTests", kScriptClass);
        QUELT_FUZZ_CHECK(klass != nullptr, "the test script class is missing");
        made->script = CreateMonoScriptForClass(klass);
        QUELT_FUZZ_CHECK(made->script != nullptr, "no script could be made for the test class");
        return made;
    }();
    return *state;
}

// The layouts need the state itself (the behaviour's holds its script's fields).
void BuildLayouts(FuzzState& state)
{
    static const bool built = [&] {
        state.textAsset.rootName = "TextAsset";
        state.textAsset.BuildLayout(NoPreparation);
        state.monoScript.rootName = "MonoScript";
        state.monoScript.BuildLayout(NoPreparation);
        state.monoManager.rootName = "MonoManager";
        state.monoManager.BuildLayout(NoPreparation);
        KeepGameManager();
        state.behaviour.rootName = "MonoBehaviour";
        state.behaviour.BuildLayout(UseTestScript);
        return true;
    }();
    (void)built;
}

void CheckBehaviour(const MonoBehaviour& behaviour)
{
    ScriptingClassPtr klass = behaviour.GetClass();
    if (klass != nullptr)
        QUELT_FUZZ_CHECK(klass == State().script->GetScriptingClass(), "a behaviour's class is not its script's");
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance != nullptr)
        QUELT_FUZZ_CHECK(klass != nullptr && GetManagedObjectClass(instance) == klass,
            "a behaviour's instance is not of its class");
}

void CheckScript(const MonoScript& script)
{
    ScriptingClassPtr klass = script.GetScriptingClass();
    if (klass != nullptr)
        QUELT_FUZZ_CHECK(script.GetAssemblyName() == GetScriptingClassImageName(klass),
            "a script's class lies in an assembly it does not name");
}
} // namespace

// One seed: the selector byte, then the object's stored bytes.
template<class T>
void WriteSeed(const std::string& folder, const char* name, uint8_t selector, T& object, const char* rootName)
{
    WriteFuzzSeedFile(folder, name, selector, WriteFuzzRoot(object, rootName));
}

// Every class filled, each as both reads take it (the type-checked read takes the same bytes under
// the current layout).
void WriteSeeds(FuzzState& state, const std::string& folder)
{
    TextAsset* text = Make<TextAsset>();
    text->SetName("notes");
    text->SetScript(core::string("line one\nline two\0after a NUL"));
    MonoManager* names = Make<MonoManager>();
    dynamic_array<core::string> assemblies(kMemString);
    dynamic_array<int32_t> types(kMemDefault);
    assemblies.push_back(core::string("QueltEngine.dll"));
    assemblies.push_back(core::string(kScriptsAssembly));
    types.push_back(0);
    types.push_back(MonoManager::kUserAssemblyType);
    names->SetAssemblyNames(assemblies, types);
    KeepGameManager();
    state.script->SetExecutionOrder(-7);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    UseTestScript(*behaviour);
    ScriptingObjectPtr exception = nullptr;
    void* arguments[] = {behaviour->GetInstance()};
    InvokeScriptingMethod(FindScriptingMethod(state.script->GetScriptingClass(), "Fill", 1), nullptr, arguments, &exception);
    QUELT_FUZZ_CHECK(exception == nullptr, "the test script's fields could not be filled");
    for (uint8_t kind : {uint8_t(0), uint8_t(4)})
    {
        const std::string suffix = kind == 0 ? "binary" : "type-checked";
        WriteSeed(folder, ("text-asset-" + suffix).c_str(), uint8_t(kind | 0), *text, "TextAsset");
        WriteSeed(folder, ("mono-script-" + suffix).c_str(), uint8_t(kind | 1), *state.script, "MonoScript");
        WriteSeed(folder, ("mono-manager-" + suffix).c_str(), uint8_t(kind | 2), *names, "MonoManager");
        WriteSeed(folder, ("mono-behaviour-" + suffix).c_str(), uint8_t(kind | 3), *behaviour, "MonoBehaviour");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    BuildLayouts(state);
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 4) != 0;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    switch (data[0] & 3)
    {
        case 0:
            state.textAsset.RoundTrip(typeChecked, bytes, count, NoPreparation, [](const TextAsset&) {});
            break;
        case 1:
            state.monoScript.RoundTrip(typeChecked, bytes, count, NoPreparation, CheckScript);
            break;
        case 2:
            state.monoManager.RoundTrip(typeChecked, bytes, count, NoPreparation, [](const MonoManager&) {});
            KeepGameManager();
            break;
        default:
            // Every read starts from a behaviour of the test script, as a loaded one does.
            state.behaviour.RoundTrip(typeChecked, bytes, count, UseTestScript, CheckBehaviour);
            break;
    }
    return 0;
}
