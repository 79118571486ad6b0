// JSON text from anywhere read into script objects by the script API, with the real managed side:
// the runtime starts once with the engine's assemblies, the JSON module's and the runtime tests'
// scripts, and the text is read into a new object, or over a filled one, of a class with fields of
// every kind, a nested class with an array and a struct, a holder of engine references, a class
// with serialization callbacks, a struct, or a class of curves, gradients and offsets (whose engine
// values their objects' finalizers free: such an input ends with a collection that runs them). Checked on every input:
// - the call gives an object or refuses the text with its argument exception, nothing else;
// - the object written back and read again writes the same text;
// - the temporary, serialization and array labels return to their levels.
//
// Input: byte 0 picks the class (bits 0-2) and whether an object is overwritten (bit 3); the rest
// is the text. The seeds are the texts of the fuzzed classes' objects (the every-kind one filled, as
// the round-trip tests fill it): run the target with QUELT_FUZZ_WRITE_SEEDS=<folder> and it writes
// them there and ends.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzManagedRuntime.h"
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/Utility/Bindings/JsonUtilityBindings.h"
#include "Runtime/Json/Utility/JsonUtility.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ScriptMessageServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"

namespace
{
constexpr const char* kScriptsAssembly = "QueltFuzzScripts.dll";

struct FuzzState
{
    ScriptingMethodPtr read = nullptr;
    ScriptingMethodPtr settle = nullptr;
};

// The class whose objects own engine values (JsonRandomExtras).
constexpr int32_t kEngineValueClass = 5;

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
        ScriptingImagePtr scripts = StartFuzzManagedRuntime("JsonUtilityFuzzer", QUELT_FUZZ_MANAGED_RUNTIME_DIR,
            {"QueltEngine.CoreModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.TilemapModule.dll",
                "QueltEngine.PhysicsModule.dll", "QueltEngine.Physics2DModule.dll", "QueltEngine.AIModule.dll",
                "QueltEngine.JSONSerializeModule.dll", kScriptsAssembly},
            kScriptsAssembly);
        FillCommonScriptingClasses();
        RebuildScriptingClassMaps();
        RegisterJsonUtilityBindings();
        // The tables, as an assembly load builds them; the scripts count as the game's, so that
        // their classes nest.
        BuildBuiltinTypeTransferTables();
        BuildJsonBuiltinTypeTransferTables();
        MonoManager* manager = static_cast<MonoManager*>(CreateObjectOfType(MonoManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(manager != nullptr, "no script manager");
        manager->Reset();
        SetGlobalManagerByIndex(kGlobalManagerMonoManager, manager);
        manager->SetAssemblyImage(MonoManager::kFirstGameAssemblyIndex, scripts);
        made->read = FindScriptingClassMethod(kScriptsAssembly, "QueltTests", "JsonUtilityCases", "FuzzRead");
        QUELT_FUZZ_CHECK(made->read != nullptr, "the scripts' read is missing");
        made->settle = FindScriptingClassMethod(kScriptsAssembly, "QueltTests", "RuntimeSettling", "SettleFinalizers");
        QUELT_FUZZ_CHECK(made->settle != nullptr, "the scripts' collection is missing");
        return made;
    }();
    return *state;
}

// The script's read of the text: the object, or null when the text was refused.
ScriptingObjectPtr Read(const std::string& text, int32_t which, bool overwrite)
{
    ScriptingStringPtr json = ScriptingStringFromUTF8Length(text.data(), uint32_t(text.size()));
    void* arguments[] = {json, &which, &overwrite};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(State().read, nullptr, arguments, &exception);
    QUELT_FUZZ_CHECK(exception == nullptr, "the read threw something other than its argument exception");
    return result;
}

std::string Written(ScriptingObjectPtr object)
{
    core::string text(kMemTempAlloc);
    SerializeScriptObjectToJson(object, text, false);
    return std::string(text.c_str(), text.size());
}

// Each class's object read over from an empty text (the every-kind one filled first), written.
void WriteSeeds(const char* folder)
{
    for (int32_t which = 0; which <= kEngineValueClass; ++which)
    {
        ScriptingObjectPtr object = Read("{}", which, true);
        QUELT_FUZZ_CHECK(object != nullptr, "no object to write a seed from");
        const std::string text = Written(object);
        std::ofstream seed(std::string(folder) + "/class-" + std::to_string(which), std::ios::binary);
        seed.put(char(which | 8));
        seed << text;
        std::ofstream fresh(std::string(folder) + "/new-" + std::to_string(which), std::ios::binary);
        fresh.put(char(which));
        fresh << text;
    }
}

size_t LabelBytes(MemLabelIdentifier label)
{
    return GetMemoryManager().GetPassThroughAllocatedMemory(label);
}

// One input's reads and writes; its objects are gone from the stack once it returns.
[[gnu::noinline]] void RunInput(int32_t which, bool overwrite, const std::string& text)
{
    const size_t tempBefore = LabelBytes(kMemTempAlloc);
    const size_t serializationBefore = LabelBytes(kMemSerialization);
    ScriptingObjectPtr object = Read(text, which, overwrite);
    ScriptingObjectPtr again = nullptr;
    if (object != nullptr)
    {
        // The write alone makes no engine object: every label it touches returns to its level.
        const size_t arraysBefore = LabelBytes(kMemDynamicArray);
        const size_t tempBeforeWrite = LabelBytes(kMemTempAlloc);
        const std::string written = Written(object);
        QUELT_FUZZ_CHECK(LabelBytes(kMemDynamicArray) == arraysBefore, "array memory was left behind");
        QUELT_FUZZ_CHECK(LabelBytes(kMemTempAlloc) == tempBeforeWrite, "temporary memory was left behind by a write");
        again = Read(written, which, overwrite);
        QUELT_FUZZ_CHECK(again != nullptr, "a written text was refused");
        QUELT_FUZZ_CHECK(Written(again) == written, "a written text read back as another object");
    }
    QUELT_FUZZ_CHECK(LabelBytes(kMemTempAlloc) == tempBefore, "temporary memory was left behind");
    QUELT_FUZZ_CHECK(LabelBytes(kMemSerialization) == serializationBefore, "serialization memory was left behind");
    // A script asset's engine object goes with the input.
    ScriptingClassPtr asset = GetCoreScriptingClasses().Class(kCoreRowScriptableObject);
    for (ScriptingObjectPtr made : {object, again})
    {
        if (made == nullptr || !IsScriptingSubclassOf(GetManagedObjectClass(made), asset))
            continue;
        if (Object* native = static_cast<Object*>(GetWrapperNativePointer(made)))
            DestroyObject(native);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    State();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int32_t which = data[0] & 7;
    RunInput(which, (data[0] & 8) != 0, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (which == kEngineValueClass)
    {
        ScriptingObjectPtr exception = nullptr;
        InvokeScriptingMethod(State().settle, nullptr, nullptr, &exception);
    }
    return 0;
}
