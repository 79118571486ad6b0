#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// The runtime's type kinds that the engine reads through mono_type_get_type.
constexpr int kFakeKindBoolean = 2;
constexpr int kFakeKindInt32 = 8;
constexpr int kFakeKindSingle = 12;
constexpr int kFakeKindString = 14;
// Value structs other than Int32, Single and Boolean keep this kind, so Double and Byte also
// answer 17 here.
constexpr int kFakeKindValueType = 17;
constexpr int kFakeKindClass = 18;
constexpr int kFakeKindArray = 29;

// The first 8 bytes hold the FakeClass pointer that Allocate writes; the other 8 stay zero. Field
// offsets in this file count from the start of the block, so the first field of an object lies at
// 16.
constexpr size_t kFakeHeaderSize = 16;
constexpr size_t kFakeArrayLengthOffset = 24;
// An array of three Vector3 takes 32 + 3 * 12 = 68 bytes. The length is a 32-bit value at 24, and
// the four bytes between it and the first element stay zero.
constexpr size_t kFakeArrayElementsOffset = 32;
constexpr size_t kFakeStringLengthOffset = 16;
// The characters follow the 32-bit length directly, as UTF-16 units with a zero unit after the
// last: "abc" takes 20 + 4 * 2 = 28 bytes.
constexpr size_t kFakeStringCharsOffset = 20;
// System.Collections.Generic.List<T>: the items array, then the size and the version.
constexpr uint32_t kFakeListItemsOffset = 16;
constexpr uint32_t kFakeListSizeOffset = 24;
// The last field of the list: MakeFakeClasses takes the instance size from it, 28 + 4 = 32 bytes.
constexpr uint32_t kFakeListVersionOffset = 28;

// A field's address is handed out as its MonoClassField pointer, so a field must not move once its
// class has been given to the engine.
struct FakeField
{
    std::string name;
    // Counted from the start of the block, header included.
    uint32_t offset;
};

// Stands for both MonoClass and MonoType: the same address is cast to either. Classes are
// therefore held by unique_ptr and stay in place for the life of the state.
struct FakeClass
{
    std::string nameSpace;
    std::string name;
    // Null for a root, which ends the walks in the subclass and field lookups.
    FakeClass* parent = nullptr;
    int kind = kFakeKindClass;
    // The header and one pointer, 16 + 8. Classes made on demand, such as those of exceptions,
    // keep this size.
    int32_t instanceSize = 24;
    /// The size of one element of an array of this class.
    int32_t elementSize = 8;
    /// Of an array class.
    FakeClass* element = nullptr;
    // Filled by the first ArrayOf call for this class and reused after that, so two arrays of one
    // element type answer the same class pointer.
    FakeClass* arrayClass = nullptr;
    // Each field has its own allocation, so its address holds while the vector grows.
    std::vector<std::unique_ptr<FakeField>> fields;
    // A slot for the engine's own use through the userdata functions; the fake stores the pointer
    // and hands it back without reading it or owning it.
    void* userData = nullptr;
};

// Engine value structs and their sizes as they cross the bindings.
struct FakeValueStruct
{
    const char* nameSpace;
    // Looked up by the exact string, so a nested type is keyed with its outer class and a slash,
    // as in "ParticleSystem/Particle".
    const char* name;
    // The size without the header. It becomes the element size of arrays, and NewArray compares it
    // with the size the test passes, so an entry has to change together with the native struct it
    // mirrors.
    int32_t size;
};
constexpr FakeValueStruct kFakeValueStructs[] = {
    {"QueltEngine", "Vector2", 8}, {"QueltEngine", "Vector3", 12}, {"QueltEngine", "Vector4", 16},
    {"QueltEngine", "Quaternion", 16}, {"QueltEngine", "Color", 16}, {"QueltEngine", "Color32", 4},
    {"QueltEngine", "Rect", 16}, {"QueltEngine", "Bounds", 24}, {"QueltEngine", "Matrix4x4", 64},
    {"QueltEngine", "Plane", 16}, {"QueltEngine", "Vector2Int", 8}, {"QueltEngine", "Vector3Int", 12},
    {"QueltEngine", "RectInt", 16}, {"QueltEngine", "BoneWeight", 32}, {"QueltEngine", "Keyframe", 28},
    {"QueltEngine", "LayerMask", 4}, {"QueltEngine", "PropertyName", 4}, {"QueltEngine", "Hash128", 16},
    {"QueltEngine", "AtomicSafetyHandle", 16}, {"QueltEngine", "Resolution", 12}, {"QueltEngine.XR", "XRNodeState", 96},
    {"QueltEngine.Rendering", "SphericalHarmonicsL2", 108}, {"System", "Int32", 4}, {"System", "Single", 4},
    {"System", "Boolean", 1}, {"System", "Byte", 1}, {"System", "SByte", 1}, {"System", "Int16", 2},
    {"System", "UInt16", 2}, {"System", "UInt32", 4}, {"System", "Int64", 8}, {"System", "UInt64", 8},
    {"System", "Double", 8}, {"System", "Char", 2}, {"System", "IntPtr", 8},
    // The second part of the graphics families.
    {"QueltEngine.Rendering", "RenderTargetIdentifier", 40}, {"QueltEngine", "RenderBuffer", 16},
    {"QueltEngine", "RenderTextureDescriptor", 44}, {"QueltEngine", "CustomRenderTextureUpdateZone", 36},
    {"QueltEngine", "CombineInstance", 104}, {"QueltEngine", "BoundingSphere", 16}, {"QueltEngine", "CullingGroupEvent", 8},
    {"QueltEngine", "LOD", 16}, {"QueltEngine.Rendering", "ReflectionProbeBlendInfo", 16},
    // The scriptable render pipeline.
    {"QueltEngine.Experimental.Rendering", "VisibleLight", 116}, {"QueltEngine.Experimental.Rendering", "VisibleReflectionProbe", 136},
    {"QueltEngine.Experimental.Rendering", "RenderStateMapping", 112},
    // The text module's.
    {"QueltEngine", "CharacterInfo", 52}, {"QueltEngine", "UIVertex", 76}, {"QueltEngine", "UICharInfo", 12},
    {"QueltEngine", "UILineInfo", 16},
    // The legacy particles' script record.
    {"QueltEngine", "Particle", 60},
    // The particle system's script record.
    {"QueltEngine", "ParticleSystem/Particle", 120}, {"QueltEngine", "ParticleSystemVertexStream", 4},
};

// The engine's wrapper classes with their bases, bases first.
struct FakeWrapperClass
{
    const char* nameSpace;
    const char* name;
    // Looked up in the QueltEngine namespace, whatever the namespace of the class itself. The
    // base's row must come earlier in the table, or the lookup gives null and the class ends up
    // without a parent.
    const char* base;
};
constexpr FakeWrapperClass kFakeWrapperClasses[] = {
    {"QueltEngine", "Object", nullptr},
    {"QueltEngine", "Component", "Object"},
    {"QueltEngine", "Behaviour", "Component"},
    {"QueltEngine", "MonoBehaviour", "Behaviour"},
    {"QueltEngine", "Transform", "Component"},
    {"QueltEngine", "GameObject", "Object"},
    {"QueltEngine", "Camera", "Behaviour"},
    {"QueltEngine", "Renderer", "Component"},
    {"QueltEngine", "MeshRenderer", "Renderer"},
    {"QueltEngine", "MeshFilter", "Component"},
    {"QueltEngine", "Mesh", "Object"},
    {"QueltEngine", "Material", "Object"},
    {"QueltEngine", "Shader", "Object"},
    {"QueltEngine", "ShaderVariantCollection", "Object"},
    {"QueltEngine", "Texture", "Object"},
    {"QueltEngine", "Texture2D", "Texture"},
    {"QueltEngine", "RenderTexture", "Texture"},
    {"QueltEngine", "GUIElement", "Behaviour"},
    {"QueltEngine", "GUITexture", "GUIElement"},
    {"QueltEngine", "GUILayer", "Behaviour"},
    {"QueltEngine", "GUIText", "GUIElement"},
    {"QueltEngine", "TextMesh", "Component"},
    {"QueltEngine", "Font", "Object"},
    {"QueltEngine", "LightProbeGroup", "Behaviour"},
    {"QueltEngine", "QualitySettings", "Object"},
    {"QueltEngine.Rendering", "GraphicsSettings", "Object"},
    // The second part of the graphics families.
    {"QueltEngine", "Cubemap", "Texture"},
    {"QueltEngine", "Texture3D", "Texture"},
    {"QueltEngine", "Texture2DArray", "Texture"},
    {"QueltEngine", "CubemapArray", "Texture"},
    {"QueltEngine", "SparseTexture", "Texture"},
    {"QueltEngine", "CustomRenderTexture", "RenderTexture"},
    {"QueltEngine", "SkinnedMeshRenderer", "Renderer"},
    {"QueltEngine", "ComputeShader", "Object"},
    {"QueltEngine", "LODGroup", "Component"},
    {"QueltEngine", "Light", "Behaviour"},
    {"QueltEngine.Experimental.Rendering", "RenderPassAttachment", "Object"},
    // Probes and proxy volumes, projectors, lens flares, skyboxes and occlusion components.
    {"QueltEngine", "ReflectionProbe", "Behaviour"},
    {"QueltEngine", "LightProbeProxyVolume", "Behaviour"},
    {"QueltEngine", "Projector", "Behaviour"},
    {"QueltEngine", "Flare", "Object"},
    {"QueltEngine", "LensFlare", "Behaviour"},
    {"QueltEngine", "Skybox", "Behaviour"},
    {"QueltEngine", "OcclusionArea", "Component"},
    {"QueltEngine", "OcclusionPortal", "Component"},
    // Billboard assets and renderers, procedural materials and textures.
    {"QueltEngine", "BillboardAsset", "Object"},
    {"QueltEngine", "BillboardRenderer", "Renderer"},
    {"QueltEngine", "ProceduralMaterial", "Material"},
    {"QueltEngine", "ProceduralTexture", "Texture"},
    // The render and lightmap settings and light probes.
    {"QueltEngine", "RenderSettings", "Object"},
    {"QueltEngine", "LightmapSettings", "Object"},
    {"QueltEngine", "LightProbes", "Object"},
    // Classes that own a plain native value in another namespace (no engine base).
    {"QueltEngine.Rendering", "CommandBuffer", nullptr},
};

// Classes that own a plain native value or hold no native pointer.
constexpr const char* kFakePlainClasses[] = {"RectOffset", "MaterialPropertyBlock", "Gradient", "AnimationCurve",
    "QueltException", "GL", "Screen", "Gizmos", "ComputeBuffer", "CullingGroup"};

// The name under which the fake registers its engine image, so lookups that go by assembly name
// reach the fake's classes.
constexpr const char* kFakeEngineAssembly = "QueltEngine.CoreModule.dll";

// One managed object. The memory comes from calloc and has no owner that frees it: FreeFrom must
// do so before the entry is dropped. The exception record, in contrast, goes with the entry.
struct FakeBlock
{
    void* memory;
    /// An exception block keeps its record beside the memory.
    std::unique_ptr<FakeManagedException> exception;
};

// The fake's images: one for the core library, one for the engine assembly.
char s_FakeCorlibImage;
// Images and the domain are told apart by address alone; the bytes themselves are never read.
char s_FakeEngineImage;
char s_FakeDomain;

// Set by the constructor and cleared by the destructor. This one also serves as the test for a
// second fake made while the first still lives.
FakeScriptingRuntime* s_FakeRuntimeCurrent = nullptr;
FakeScriptingRuntime::State* s_FakeRuntimeCurrentState = nullptr;

// Every runtime function the fake does not stand in for throws, naming itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QUELT_MANAGED_RUNTIME_FUNCTION(result, name, parameters)                              \
    result name##FakeTrap parameters                                                          \
    {                                                                                         \
        throw FakeRuntimeFault("the fake runtime does not provide " #name);                   \
    }
#include "Runtime/Mono/ManagedRuntimeFunctions.h"
#undef QUELT_MANAGED_RUNTIME_FUNCTION
#pragma GCC diagnostic pop
} // namespace

// What one fake owns, and what it must put back. The saved members are filled in the constructor
// before the matching global is replaced, and the destructor reads them to restore it.
struct FakeScriptingRuntime::State
{
    ManagedRuntimeApi savedTable{};
    const ObjectScriptingServices* savedServices = nullptr;
    RaiseInvalidOperationExceptionHook savedSafetyRaiser = nullptr;
    const ScriptingStringServices* savedStringServices = nullptr;
    // Null when no image was registered under the engine assembly's name; the destructor then
    // forgets the fake's image instead of registering an old one.
    ScriptingImagePtr savedEngineImage = nullptr;
    bool hadCoreClasses = false;
    // A copy of the row pointers, because building the table for the fake overwrites the rows in
    // place. Filled only when hadCoreClasses is true.
    std::vector<void*> savedCoreRows;
    CommonScriptingClasses savedCommonClasses{};
    // Decides whether the destructor may rebuild the class maps: with no runtime bound before,
    // there is nothing to look the classes up in.
    bool runtimeWasBound = false;

    // Keyed by namespace and name.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<FakeClass>> classes;
    // Kept out of the map, so Find and a lookup by name do not see array classes; they are reached
    // through the arrayClass of their element.
    std::vector<std::unique_ptr<FakeClass>> arrayClasses;
    // In order of allocation, which is what lets a plain count serve as a mark: the blocks made
    // after the mark are the ones at and above that index.
    std::vector<FakeBlock> blocks;
    // Each live block's position in blocks. FreeFrom also uses it to tell whether an address still
    // belongs to a block.
    std::unordered_map<void*, size_t> blockIndex;
    /// Handle i + 1 holds targets[i] (null once freed), strongly when strongHandles[i].
    std::vector<void*> handleTargets;
    // Runs parallel to handleTargets and must grow with it.
    std::vector<bool> strongHandles;
    /// Handles freed by their holder, which new handles take again.
    std::vector<uint32_t> freeHandles;
    // The shared empty string, made on first use. FreeFrom resets it when its block goes, and the
    // next request makes a new one.
    ScriptingStringPtr emptyString = nullptr;
    LogCapture log;

    FakeClass* Find(const std::string& nameSpace, const std::string& name)
    {
        auto found = classes.find({nameSpace, name});
        return found != classes.end() ? found->second.get() : nullptr;
    }

    // Hands back an existing class untouched, so calling it again for a known name does not reset
    // its kind, size or parent. A new class has no parent until the caller sets one.
    FakeClass* Make(const std::string& nameSpace, const std::string& name)
    {
        if (FakeClass* existing = Find(nameSpace, name))
            return existing;
        auto klass = std::make_unique<FakeClass>();
        klass->nameSpace = nameSpace;
        klass->name = name;
        // Taken before the move, which leaves klass empty.
        FakeClass* made = klass.get();
        classes[{nameSpace, name}] = std::move(klass);
        return made;
    }

    // Gives the one array class of an element, named after it: Vector3 gives "Vector3[]". The
    // array class keeps the default element size of 8, the size of a reference, which is right for
    // an array of arrays. Rank is not modelled: the array classes answer rank 1.
    FakeClass* ArrayOf(FakeClass* element)
    {
        if (element->arrayClass == nullptr)
        {
            auto klass = std::make_unique<FakeClass>();
            klass->nameSpace = element->nameSpace;
            klass->name = element->name + "[]";
            klass->kind = kFakeKindArray;
            klass->element = element;
            klass->parent = Find("System", "Array");
            // Must come before the move below, which empties klass.
            element->arrayClass = klass.get();
            arrayClasses.push_back(std::move(klass));
        }
        return element->arrayClass;
    }

    // Every managed object, string, array and exception of the fake starts here. The memory is
    // zeroed, and callers count on it: string terminators, null references and a list's version of
    // 0 are not written anywhere. The size must cover at least the class pointer.
    void* Allocate(size_t size, FakeClass* klass)
    {
        void* memory = std::calloc(1, size);
        if (memory == nullptr)
            throw FakeRuntimeFault("the fake runtime is out of memory");
        // The class pointer goes in the first word, where ClassOfBlock reads it back.
        std::memcpy(memory, &klass, sizeof(klass));
        // The count before the push is the index the new block is about to get.
        blockIndex[memory] = blocks.size();
        blocks.push_back(FakeBlock{memory, nullptr});
        return memory;
    }

    // Looks at direct handles only: a reference stored inside another block does not count. An
    // array that only a held object points to is therefore released with the rest.
    bool HeldStrongly(void* memory) const
    {
        for (size_t i = 0; i < handleTargets.size(); ++i)
            if (handleTargets[i] == memory && strongHandles[i])
                return true;
        return false;
    }

    /// Frees the blocks from `mark` on; with `keepHeld`, as the collector does, not those a strong
    /// handle holds (an engine object's wrapper, whose record caches the address), which move down
    /// in their order.
    void FreeFrom(size_t mark, bool keepHeld)
    {
        // A mark at or above the current count frees nothing, so a mark left over from before an
        // earlier release does no harm.
        if (blocks.size() <= mark)
            return;
        // Two positions walk the list: i reads and kept writes. With blocks A B C D E, mark 2 and
        // a strong handle on D, C is freed, D moves from index 3 to 2, E is freed, and the list
        // ends as A B D.
        size_t kept = mark;
        for (size_t i = mark; i < blocks.size(); ++i)
        {
            void* memory = blocks[i].memory;
            if (keepHeld && HeldStrongly(memory))
            {
                // Only the entry moves; the memory keeps its address, so pointers the engine has
                // cached remain good.
                blockIndex[memory] = kept;
                if (kept != i)
                    blocks[kept] = std::move(blocks[i]);
                ++kept;
                continue;
            }
            blockIndex.erase(memory);
            std::free(memory);
        }
        // Drops the tail, and with it the exception records still attached to the freed entries
        // there.
        blocks.resize(kept);
        // A handle whose target is gone answers null from now on.
        for (void*& target : handleTargets)
            if (target != nullptr && blockIndex.find(target) == blockIndex.end())
                target = nullptr;
        // Without this, FakeStringEmpty would go on handing out freed memory.
        if (emptyString != nullptr && blockIndex.find(emptyString) == blockIndex.end())
            emptyString = nullptr;
    }

    // Makes a string from UTF-16 units; length counts units, not characters. For the empty string
    // units may be null, as the copy is then skipped.
    ScriptingStringPtr NewStringUnits(const uint16_t* units, int32_t length)
    {
        FakeClass* stringClass = Find("System", "String");
        // The extra unit is the terminator, already zero from the allocation.
        void* block = Allocate(kFakeStringCharsOffset + (static_cast<size_t>(length) + 1) * sizeof(uint16_t), stringClass);
        std::memcpy(static_cast<char*>(block) + kFakeStringLengthOffset, &length, sizeof(length));
        if (length > 0)
            std::memcpy(static_cast<char*>(block) + kFakeStringCharsOffset, units, static_cast<size_t>(length) * sizeof(uint16_t));
        return static_cast<ScriptingStringPtr>(block);
    }

    // Makes an exception object of the record's class, creating the class if the fake does not
    // know it yet. The record lives beside the block on the C++ side, and the block holds a plain
    // pointer to it after the header, where FakeRaiseException finds it.
    ScriptingExceptionPtr NewException(FakeManagedException record)
    {
        FakeClass* klass = Make(record.nameSpace, record.className);
        void* block = Allocate(kFakeHeaderSize + sizeof(void*), klass);
        // The entry at the back is the one Allocate has just pushed, so nothing may allocate
        // between the two lines.
        blocks.back().exception = std::make_unique<FakeManagedException>(std::move(record));
        // The address of the record itself, which stays the same when FreeFrom moves the entry to
        // another index.
        FakeManagedException* stored = blocks.back().exception.get();
        std::memcpy(static_cast<char*>(block) + kFakeHeaderSize, &stored, sizeof(stored));
        return static_cast<ScriptingExceptionPtr>(block);
    }
};


namespace
{
// The way the runtime functions reach the state. It throws a named fault when no fake is alive, so
// a call made too late shows up as such and not as a null dereference.
FakeScriptingRuntime::State& FakeState()
{
    if (s_FakeRuntimeCurrentState == nullptr)
        throw FakeRuntimeFault("a runtime function ran after the fake runtime ended");
    return *s_FakeRuntimeCurrentState;
}

FakeClass* AsFake(MonoClass* klass)
{
    return reinterpret_cast<FakeClass*>(klass);
}

MonoClass* AsMono(FakeClass* klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}

// Reads the first word of a block. It works on blocks of the fake, whose first word is the class
// itself; a real Mono object has its vtable there.
FakeClass* ClassOfBlock(const void* object)
{
    FakeClass* klass;
    std::memcpy(&klass, object, sizeof(klass));
    return klass;
}

// Decodes by the lead byte: below 0x80 no further byte, below 0xE0 one, below 0xF0 two, else
// three. The mask 0x3F >> extra keeps the lead's payload bits. For E2 82 AC, extra is 2, the lead
// gives 0x2, and the next two bytes give 0x82 and then 0x20AC, one unit.
std::vector<uint16_t> FakeUTF16FromUTF8(std::string_view text)
{
    std::vector<uint16_t> units;
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        uint32_t point = lead;
        size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        if (lead >= 0x80)
            point = lead & (0x3F >> extra);
        // The bound on the text's size stops a sequence cut off at the end from reading past it;
        // the bits gathered so far are used.
        for (size_t k = 1; k <= extra && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        i += extra + 1;
        if (point >= 0x10000)
        {
            // Points above 0xFFFF need two units. 0x1F600 less 0x10000 is 0xF600; its top bits
            // 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
            point -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (point & 0x3FF)));
        }
        else
            units.push_back(static_cast<uint16_t>(point));
    }
    return units;
}

// The reverse of FakeUTF16FromUTF8, with length in units. A pair is joined before it is encoded:
// 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which takes four bytes. A high surrogate
// in the last place has no partner and is encoded alone in three bytes.
std::string FakeUTF8FromUTF16(const uint16_t* units, int32_t length)
{
    std::string text;
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t point = units[i];
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < length)
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (point < 0x80)
            text += static_cast<char>(point);
        else if (point < 0x800)
        {
            text += static_cast<char>(0xC0 | (point >> 6));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
        else if (point < 0x10000)
        {
            text += static_cast<char>(0xE0 | (point >> 12));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
        else
        {
            text += static_cast<char>(0xF0 | (point >> 18));
            text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return text;
}

// A null string reads as empty text, so callers that must tell null from empty have to check
// before the call.
std::string FakeStringOf(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kFakeStringLengthOffset, sizeof(length));
    return FakeUTF8FromUTF16(reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kFakeStringCharsOffset), length);
}

// The runtime functions the fake stands in for.
MonoDomain* FakeDomainGet()
{
    return reinterpret_cast<MonoDomain*>(&s_FakeDomain);
}
MonoImage* FakeGetCorlib()
{
    return reinterpret_cast<MonoImage*>(&s_FakeCorlibImage);
}
// Finds classes that already exist and answers null for the rest, unlike
// FakeScriptingRuntime::Class, which makes them. Null arguments count as empty names.
MonoClass* FakeClassFromName(MonoImage* image, const char* nameSpace, const char* name)
{
    FakeClass* klass = FakeState().Find(nameSpace != nullptr ? nameSpace : "", name != nullptr ? name : "");
    if (klass == nullptr)
        return nullptr;
    // The core library holds the System classes, the engine image the rest.
    const bool system = klass->nameSpace.rfind("System", 0) == 0;
    const bool corlib = image == reinterpret_cast<MonoImage*>(&s_FakeCorlibImage);
    // The class must live in the image that was asked: Vector3 asked of the core library gives
    // null, and so does System.String asked of the engine image. Any image other than the core
    // library counts as the engine's.
    return system == corlib ? AsMono(klass) : nullptr;
}
const char* FakeClassGetName(MonoClass* klass)
{
    return AsFake(klass)->name.c_str();
}
const char* FakeClassGetNamespace(MonoClass* klass)
{
    return AsFake(klass)->nameSpace.c_str();
}
// A root's null parent passes through both casts as null.
MonoClass* FakeClassGetParent(MonoClass* klass)
{
    return AsMono(AsFake(klass)->parent);
}
MonoImage* FakeClassGetImage(MonoClass* klass)
{
    // Sorts by the same namespace prefix as FakeClassFromName; the two must agree, or a class
    // would name an image in which it cannot be found.
    return AsFake(klass)->nameSpace.rfind("System", 0) == 0 ? reinterpret_cast<MonoImage*>(&s_FakeCorlibImage)
                                                             : reinterpret_cast<MonoImage*>(&s_FakeEngineImage);
}
// The walk starts at the class itself, so a class counts as a subclass of itself. The last
// argument, which asks about interfaces, is ignored, since the fake has none.
int FakeClassIsSubclassOf(MonoClass* klass, MonoClass* parent, int)
{
    for (FakeClass* walk = AsFake(klass); walk != nullptr; walk = walk->parent)
        if (walk == AsFake(parent))
            return 1;
    return 0;
}
int32_t FakeClassInstanceSize(MonoClass* klass)
{
    return AsFake(klass)->instanceSize;
}
int FakeClassIsValueType(MonoClass* klass)
{
    return AsFake(klass)->kind == kFakeKindValueType || AsFake(klass)->kind == kFakeKindInt32 ||
                   AsFake(klass)->kind == kFakeKindSingle || AsFake(klass)->kind == kFakeKindBoolean
               ? 1
               : 0;
}
int FakeClassIsEnum(MonoClass*)
{
    return 0;
}
int FakeClassIsGeneric(MonoClass*)
{
    return 0;
}
int FakeClassGetRank(MonoClass* klass)
{
    return AsFake(klass)->kind == kFakeKindArray ? 1 : 0;
}
// Searches the class and then its bases, whereas FakeClassGetFields lists the class's own fields
// only.
MonoClassField* FakeClassGetFieldFromName(MonoClass* klass, const char* name)
{
    for (FakeClass* walk = AsFake(klass); walk != nullptr; walk = walk->parent)
        for (const std::unique_ptr<FakeField>& field : walk->fields)
            if (field->name == name)
                return reinterpret_cast<MonoClassField*>(field.get());
    return nullptr;
}
MonoClassField* FakeClassGetFields(MonoClass* klass, void** iterator)
{
    // The iterator counts the fields handed out so far.
    size_t next = reinterpret_cast<size_t>(*iterator);
    FakeClass* fake = AsFake(klass);
    if (next >= fake->fields.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    // The iterator begins as null, which reads as index 0, and each call stores the next index in
    // it. For List`1 three calls give _items, _size and _version, and the fourth gives null.
    return reinterpret_cast<MonoClassField*>(fake->fields[next].get());
}
MonoClass* FakeClassGetNestedTypes(MonoClass*, void**)
{
    return nullptr;
}
MonoMethod* FakeClassGetMethods(MonoClass*, void**)
{
    return nullptr;
}
MonoMethod* FakeClassGetMethodFromName(MonoClass*, const char*, int)
{
    return nullptr;
}
uint32_t FakeFieldGetOffset(MonoClassField* field)
{
    return reinterpret_cast<FakeField*>(field)->offset;
}
const char* FakeFieldGetName(MonoClassField* field)
{
    return reinterpret_cast<FakeField*>(field)->name.c_str();
}
int32_t FakeClassArrayElementSize(MonoClass* klass)
{
    return AsFake(klass)->elementSize;
}
// Takes the array class, where FakeClassArrayElementSize takes the element class. A class that is
// no array has no element and answers 8, the size of a reference.
int32_t FakeArrayElementSize(MonoClass* arrayClass)
{
    FakeClass* element = AsFake(arrayClass)->element;
    return element != nullptr ? element->elementSize : 8;
}
MonoClass* FakeClassGetElementClass(MonoClass* klass)
{
    return AsMono(AsFake(klass)->element);
}
MonoClass* FakeArrayClassGet(MonoClass* elementClass, uint32_t)
{
    return AsMono(FakeState().ArrayOf(AsFake(elementClass)));
}
void* FakeClassGetUserData(MonoClass* klass)
{
    return AsFake(klass)->userData;
}
void FakeClassSetUserData(MonoClass* klass, void* userData)
{
    AsFake(klass)->userData = userData;
}
// A type is the same pointer as its class, so FakeClassFromMonoType and FakeTypeGetType need only
// a cast to get back to it.
MonoType* FakeClassGetType(MonoClass* klass)
{
    return reinterpret_cast<MonoType*>(klass);
}
MonoClass* FakeClassFromMonoType(MonoType* type)
{
    return reinterpret_cast<MonoClass*>(type);
}
int FakeTypeGetType(MonoType* type)
{
    return reinterpret_cast<FakeClass*>(type)->kind;
}
MonoClass* FakeGetEnumClass()
{
    return AsMono(FakeState().Find("System", "Enum"));
}
MonoClass* FakeGetInt32Class()
{
    return AsMono(FakeState().Find("System", "Int32"));
}
MonoClass* FakeGetBooleanClass()
{
    return AsMono(FakeState().Find("System", "Boolean"));
}
MonoClass* FakeGetSingleClass()
{
    return AsMono(FakeState().Find("System", "Single"));
}
MonoClass* FakeGetDoubleClass()
{
    return AsMono(FakeState().Find("System", "Double"));
}
// The object comes back zeroed and no constructor runs. A null class gives a null object.
MonoObject* FakeObjectNew(MonoDomain*, MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return static_cast<MonoObject*>(FakeState().Allocate(static_cast<size_t>(AsFake(klass)->instanceSize), AsFake(klass)));
}
MonoClass* FakeObjectGetClass(MonoObject* object)
{
    return AsMono(ClassOfBlock(object));
}
unsigned FakeObjectGetSize(MonoObject* object)
{
    FakeClass* klass = ClassOfBlock(object);
    if (klass->kind == kFakeKindArray)
    {
        int32_t length;
        std::memcpy(&length, reinterpret_cast<const char*>(object) + kFakeArrayLengthOffset, sizeof(length));
        // The instance size of an array class says nothing about its elements, so the size is
        // worked out from the stored length: four elements of 16 bytes give 32 + 64 = 96.
        return static_cast<unsigned>(kFakeArrayElementsOffset + static_cast<size_t>(length) * static_cast<size_t>(klass->element->elementSize));
    }
    return static_cast<unsigned>(klass->instanceSize);
}
// Takes the class of the elements, not of the array; ArrayOf supplies the latter for the block. A
// length of 0 is allowed and gives a block of 32 bytes.
MonoArray* FakeArrayNew(MonoDomain*, MonoClass* elementClass, uintptr_t length)
{
    FakeScriptingRuntime::State& state = FakeState();
    FakeClass* element = AsFake(elementClass);
    if (element == nullptr)
        throw FakeRuntimeFault("an array was made of a null element class");
    // The length is stored as a signed 32-bit value, so a larger one would not survive the cast
    // below.
    if (length > 0x7FFFFFFF)
        throw FakeRuntimeFault("an array was made of more than 2^31 elements");
    const size_t bytes = kFakeArrayElementsOffset + static_cast<size_t>(length) * static_cast<size_t>(element->elementSize);
    void* block = state.Allocate(bytes, state.ArrayOf(element));
    const int32_t length32 = static_cast<int32_t>(length);
    std::memcpy(static_cast<char*>(block) + kFakeArrayLengthOffset, &length32, sizeof(length32));
    return static_cast<MonoArray*>(block);
}
// A plain store is enough, because the fake has no collector that must hear of new references.
void FakeWriteBarrierStore(void* slot, MonoObject* value)
{
    std::memcpy(slot, &value, sizeof(value));
}
MonoString* FakeStringNewWrapper(const char* text)
{
    const std::vector<uint16_t> units = FakeUTF16FromUTF8(text != nullptr ? text : "");
    return FakeState().NewStringUnits(units.data(), static_cast<int32_t>(units.size()));
}
// The length counts UTF-8 bytes, so the text needs no terminator, and the resulting string may
// have fewer units than that: the three bytes of 0x20AC become one.
MonoString* FakeStringNewLength(MonoDomain*, const char* text, unsigned int length)
{
    const std::vector<uint16_t> units = FakeUTF16FromUTF8(std::string_view(text, length));
    return FakeState().NewStringUnits(units.data(), static_cast<int32_t>(units.size()));
}
MonoString* FakeStringEmpty()
{
    FakeScriptingRuntime::State& state = FakeState();
    if (state.emptyString == nullptr)
        state.emptyString = state.NewStringUnits(nullptr, 0);
    return state.emptyString;
}
// Reads up to the first zero unit, so the text must be terminated and cannot contain a zero
// itself.
MonoString* FakeStringFromUTF16(uint16_t* text)
{
    int32_t length = 0;
    while (text[length] != 0)
        ++length;
    return FakeState().NewStringUnits(text, length);
}
char* FakeStringToUTF8(MonoString* string)
{
    const std::string text = FakeStringOf(string);
    // Comes from malloc because the caller releases it through mono_quelt_g_free, which is
    // FakeFree here; the two must stay a pair.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
void FakeFree(void* memory)
{
    std::free(memory);
}
// The image is ignored: NewException finds or makes the class by name.
MonoException* FakeExceptionFromNameMessage(MonoImage*, const char* nameSpace, const char* name, const char* message)
{
    return FakeState().NewException(FakeManagedException{nameSpace, name, message != nullptr ? message : "", ""});
}
MonoException* FakeExceptionFromNameTwoStrings(MonoImage*, const char* nameSpace, const char* name, MonoString* first, MonoString* second)
{
    std::string message = FakeStringOf(first);
    // Joins the two texts with a space only when the first is not empty: "a" and "b" give "a b",
    // while a null first string leaves just "b".
    if (second != nullptr)
        message += (message.empty() ? "" : " ") + FakeStringOf(second);
    return FakeState().NewException(FakeManagedException{nameSpace, name, message, ""});
}
MonoException* FakeArgumentNullException(const char* parameterName)
{
    return FakeState().NewException(FakeManagedException{"System", "ArgumentNullException", "", parameterName != nullptr ? parameterName : ""});
}
// Turns a managed raise into a C++ throw, so it does not return to the binding. The throw does run
// destructors on its way out, which would hide a temporary left alive at the raise; that is why
// the count is checked first.
void FakeRaiseException(MonoException* exception)
{
    // The real runtime unwinds without running the raising frames' destructors: a temporary
    // still alive here would leak there.
    if (LiveBindingTemporaries() != 0)
        throw FakeRuntimeFault("a binding raised while " + std::to_string(LiveBindingTemporaries()) + " of its temporaries were alive");
    FakeManagedException* record;
    std::memcpy(&record, reinterpret_cast<const char*>(exception) + kFakeHeaderSize, sizeof(record));
    // Throws a copy, so what the test catches stays usable after the exception's block has been
    // freed.
    throw FakeManagedException(*record);
}
// Hands out the most recently freed number first and grows the lists only when none is free.
// Numbers start at 1, because 0 means no handle; number n uses index n - 1 in both lists.
uint32_t FakeHandleNewOfStrength(MonoObject* object, bool strong)
{
    FakeScriptingRuntime::State& state = FakeState();
    if (!state.freeHandles.empty())
    {
        const uint32_t handle = state.freeHandles.back();
        state.freeHandles.pop_back();
        state.handleTargets[handle - 1] = object;
        state.strongHandles[handle - 1] = strong;
        return handle;
    }
    state.handleTargets.push_back(object);
    state.strongHandles.push_back(strong);
    return static_cast<uint32_t>(state.handleTargets.size());
}
// The pinning argument is ignored, as no block of the fake ever changes its address.
uint32_t FakeHandleNew(MonoObject* object, int)
{
    return FakeHandleNewOfStrength(object, true);
}
uint32_t FakeHandleNewWeak(MonoObject* object, int)
{
    return FakeHandleNewOfStrength(object, false);
}
// Answers null for 0, for a number never handed out, for a freed handle, and for one whose block
// FreeFrom has released.
MonoObject* FakeHandleGetTarget(uint32_t handle)
{
    FakeScriptingRuntime::State& state = FakeState();
    return handle != 0 && handle <= state.handleTargets.size() ? static_cast<MonoObject*>(state.handleTargets[handle - 1]) : nullptr;
}
// There is a single domain, so every handle is in it.
int FakeHandleIsInDomain(uint32_t, MonoDomain*)
{
    return 1;
}
void FakeHandleFree(uint32_t handle)
{
    FakeScriptingRuntime::State& state = FakeState();
    if (handle != 0 && handle <= state.handleTargets.size())
    {
        // The strong flag may stay as it is: HeldStrongly compares the target as well, and a null
        // target matches no block.
        state.handleTargets[handle - 1] = nullptr;
        state.freeHandles.push_back(handle);
    }
}

void InstallFakeRuntimeFunctions(ManagedRuntimeApi& table)
{
// The first pass gives every entry of the function list its trap, so an entry not replaced below
// throws with its own name when called. The assignments that follow must come after it, or the
// traps would overwrite them.
#define QUELT_MANAGED_RUNTIME_FUNCTION(result, name, parameters) table.name = &name##FakeTrap;
#include "Runtime/Mono/ManagedRuntimeFunctions.h"
#undef QUELT_MANAGED_RUNTIME_FUNCTION
    table.mono_domain_get = &FakeDomainGet;
    table.mono_get_root_domain = &FakeDomainGet;
    table.mono_get_corlib = &FakeGetCorlib;
    table.mono_class_from_name = &FakeClassFromName;
    table.mono_class_get_name = &FakeClassGetName;
    table.mono_class_get_namespace = &FakeClassGetNamespace;
    table.mono_class_get_parent = &FakeClassGetParent;
    table.mono_class_get_image = &FakeClassGetImage;
    table.mono_class_is_subclass_of = &FakeClassIsSubclassOf;
    table.mono_class_instance_size = &FakeClassInstanceSize;
    table.mono_class_is_valuetype = &FakeClassIsValueType;
    table.mono_class_is_enum = &FakeClassIsEnum;
    table.mono_class_is_generic = &FakeClassIsGeneric;
    // A generic definition and an instance of one share an answer, since the fake calls no class
    // either.
    table.mono_class_is_inflated = &FakeClassIsGeneric;
    table.mono_class_get_rank = &FakeClassGetRank;
    table.mono_class_get_field_from_name = &FakeClassGetFieldFromName;
    table.mono_class_get_fields = &FakeClassGetFields;
    table.mono_class_get_nested_types = &FakeClassGetNestedTypes;
    table.mono_class_get_methods = &FakeClassGetMethods;
    table.mono_class_get_method_from_name = &FakeClassGetMethodFromName;
    table.mono_field_get_offset = &FakeFieldGetOffset;
    table.mono_field_get_name = &FakeFieldGetName;
    table.mono_class_array_element_size = &FakeClassArrayElementSize;
    table.mono_array_element_size = &FakeArrayElementSize;
    table.mono_class_get_element_class = &FakeClassGetElementClass;
    table.mono_array_class_get = &FakeArrayClassGet;
    table.mono_class_get_userdata = &FakeClassGetUserData;
    table.mono_class_set_userdata = &FakeClassSetUserData;
    table.mono_class_get_type = &FakeClassGetType;
    table.mono_type_get_type = &FakeTypeGetType;
    table.mono_class_from_mono_type = &FakeClassFromMonoType;
    table.mono_get_enum_class = &FakeGetEnumClass;
    table.mono_get_int32_class = &FakeGetInt32Class;
    table.mono_get_boolean_class = &FakeGetBooleanClass;
    table.mono_get_single_class = &FakeGetSingleClass;
    table.mono_get_double_class = &FakeGetDoubleClass;
    table.mono_object_new = &FakeObjectNew;
    table.mono_object_get_class = &FakeObjectGetClass;
    table.mono_object_get_size = &FakeObjectGetSize;
    table.mono_array_new = &FakeArrayNew;
    table.mono_gc_wbarrier_generic_store = &FakeWriteBarrierStore;
    table.mono_string_new_wrapper = &FakeStringNewWrapper;
    table.mono_string_new_len = &FakeStringNewLength;
    table.mono_quelt_string_empty_wrapper = &FakeStringEmpty;
    table.mono_string_from_utf16 = &FakeStringFromUTF16;
    table.mono_string_to_utf8 = &FakeStringToUTF8;
    table.mono_quelt_g_free = &FakeFree;
    table.mono_exception_from_name_msg = &FakeExceptionFromNameMessage;
    table.mono_exception_from_name_two_strings = &FakeExceptionFromNameTwoStrings;
    table.mono_get_exception_argument_null = &FakeArgumentNullException;
    table.mono_raise_exception = &FakeRaiseException;
    table.mono_gchandle_new = &FakeHandleNew;
    table.mono_gchandle_new_weakref = &FakeHandleNewWeak;
    table.mono_gchandle_get_target = &FakeHandleGetTarget;
    table.mono_gchandle_is_in_domain = &FakeHandleIsInDomain;
    table.mono_gchandle_free = &FakeHandleFree;
}

// What the scripting layer hands the lower layers for managed strings, as its start-up does.
int32_t FakeStringLength(ScriptingStringPtr string)
{
    return GetScriptingStringLength(string);
}
const ScriptingStringServices kFakeStringServices = {&ScriptingStringFromUTF8, &GetScriptingStringChars, &FakeStringLength};

// Fills the class table in an order that matters: Object first, then ValueType before the value
// structs and Array before any array class, because parents are found by name and a missing one
// would silently be null.
void MakeFakeClasses(FakeScriptingRuntime::State& state)
{
    FakeClass* systemObject = state.Make("System", "Object");
    systemObject->instanceSize = 16;
    for (const char* name : {"ValueType", "Array", "Type", "Attribute", "Enum", "MulticastDelegate", "Exception"})
        state.Make("System", name)->parent = systemObject;
    FakeClass* string = state.Make("System", "String");
    string->parent = systemObject;
    string->kind = kFakeKindString;
    for (const FakeValueStruct& value : kFakeValueStructs)
    {
        FakeClass* klass = state.Make(value.nameSpace, value.name);
        klass->parent = state.Find("System", "ValueType");
        klass->kind = kFakeKindValueType;
        klass->elementSize = value.size;
        // A boxed value is the header and the value: Vector3 is 16 + 12 = 28 bytes as an object
        // but 12 as an array element.
        klass->instanceSize = static_cast<int32_t>(kFakeHeaderSize) + value.size;
    }
    // These three follow the loop, which gives every struct in the table the general value kind
    // and would overwrite theirs.
    state.Find("System", "Int32")->kind = kFakeKindInt32;
    state.Find("System", "Single")->kind = kFakeKindSingle;
    state.Find("System", "Boolean")->kind = kFakeKindBoolean;
    for (const FakeWrapperClass& wrapper : kFakeWrapperClasses)
    {
        FakeClass* klass = state.Make(wrapper.nameSpace, wrapper.name);
        klass->parent = wrapper.base != nullptr ? state.Find("QueltEngine", wrapper.base) : systemObject;
        // The native pointer, then the instance ID the managed side caches.
        klass->instanceSize = static_cast<int32_t>(kFakeHeaderSize) + 16;
    }
    for (const char* name : kFakePlainClasses)
    {
        FakeClass* klass = state.Make("QueltEngine", name);
        klass->parent = systemObject;
        klass->instanceSize = static_cast<int32_t>(kFakeHeaderSize) + 16;
    }
    // A class the bindings fill field by field: its fields after the header (64 bytes).
    FakeClass* description = state.Make("QueltEngine", "ProceduralPropertyDescription");
    description->parent = systemObject;
    description->instanceSize = static_cast<int32_t>(kFakeHeaderSize) + 64;
    FakeClass* list = state.Make("System.Collections.Generic", "List`1");
    list->parent = systemObject;
    // The offset of the last field and its four bytes, 32 in all. The fields below carry the names
    // by which engine code can look up their offsets.
    list->instanceSize = static_cast<int32_t>(kFakeListVersionOffset) + 4;
    list->fields.push_back(std::make_unique<FakeField>(FakeField{"_items", kFakeListItemsOffset}));
    list->fields.push_back(std::make_unique<FakeField>(FakeField{"_size", kFakeListSizeOffset}));
    list->fields.push_back(std::make_unique<FakeField>(FakeField{"_version", kFakeListVersionOffset}));
    // A lightmap entry: three texture references.
    FakeClass* lightmapData = state.Make("QueltEngine", "LightmapData");
    lightmapData->parent = systemObject;
    lightmapData->instanceSize = static_cast<int32_t>(kFakeHeaderSize) + 24;
    // The offset comes from the number of fields already added, so the three references land at
    // 16, 24 and 32, which fills the 40 bytes of the instance.
    for (const char* field : {"m_Lightmap", "m_DirLightmap", "m_ShadowMask"})
        lightmapData->fields.push_back(std::make_unique<FakeField>(
            FakeField{field, static_cast<uint32_t>(kFakeHeaderSize) + 8u * static_cast<uint32_t>(lightmapData->fields.size())}));
}
} // namespace

FakeScriptingRuntime::FakeScriptingRuntime() : m_State(std::make_unique<State>())
{
    // Checked before anything global is touched, so a second fake fails without disturbing the
    // first.
    if (s_FakeRuntimeCurrent != nullptr)
        throw FakeRuntimeFault("only one fake runtime at a time");
    // The class maps built below answer the registered engine classes: a fake made before its
    // test registered them (a fixture member is made before SetUp runs) would answer none.
    if (GetTypeRegistry() != nullptr && GetTypeRegistry()->GetRuntimeTypeCount() == 0)
        EnsureAllClassesRegistered();
    State& state = *m_State;
    // A full copy, taken before the next lines overwrite the table, so that the destructor can
    // restore every entry at once.
    state.savedTable = GetManagedRuntimeApi();
    state.runtimeWasBound = IsManagedRuntimeBound();
    InstallFakeRuntimeFunctions(ManagedRuntimeApiDetail::g_Table);
    ManagedRuntimeApiDetail::g_Table.libraryHandle = state.savedTable.libraryHandle;
    s_FakeRuntimeCurrent = this;
    // Must be set before the class tables are built further down: their lookups run through the
    // new table, and FakeState throws while this is null.
    s_FakeRuntimeCurrentState = m_State.get();
    MakeFakeClasses(state);

    state.savedServices = GetObjectScriptingServices();
    // Comes after the old services were read in the line above, as do the other setters here; in
    // the opposite order the fake's own would be saved and later restored.
    InstallObjectScriptingServices();
    // As the runtime's start-up does: failed safety-handle checks raise into the caller.
    state.savedSafetyRaiser = GetRaiseInvalidOperationExceptionHook();
    SetRaiseInvalidOperationExceptionHook(&RaiseInvalidOperationException);
    state.savedStringServices = GetScriptingStringServices();
    SetScriptingStringServices(&kFakeStringServices);
    state.savedEngineImage = FindManagedAssemblyImage(kFakeEngineAssembly);
    RegisterManagedAssemblyImage(kFakeEngineAssembly, reinterpret_cast<ScriptingImagePtr>(&s_FakeEngineImage));

    // The class tables look their rows up again, now in the fake (the missing rows' errors are
    // the fake's own, not the test's).
    state.hadCoreClasses = HasCoreScriptingClasses();
    if (state.hadCoreClasses)
    {
        const CoreScriptingClasses& current = GetCoreScriptingClasses();
        // Copies the rows out before BuildCoreScriptingClasses replaces them with the fake's
        // classes.
        state.savedCoreRows.assign(current.rows, current.rows + kCoreScriptingClassCount);
    }
    state.savedCommonClasses = GetCommonScriptingClasses();
    {
        // The fake holds only the classes bindings use: the rows it lacks are no news.
        const ConsolePrintHook printHook = GetConsolePrintHook();
        // Swallows console output only while the tables are built, and the previous hook returns
        // right after. Whatever is printed later, in the test itself, goes through as usual.
        SetConsolePrintHook([](int, const char*, va_list) { return false; });
        // The tables and maps keep class pointers, so they have to be built again once the fake's
        // table, image and classes are all in place.
        BuildCoreScriptingClasses();
        FillCommonScriptingClassTable();
        RebuildScriptingClassMaps();
        SetConsolePrintHook(printHook);
    }
    // Messages from the build are dropped, so TakeLoggedErrors starts with those of the test.
    state.log.Clear();
}

// Undoes the constructor in an order that keeps the fake answering as long as something may still
// call it: class maps first, then tables and services, then the blocks, and last the runtime table
// and the current pointers.
FakeScriptingRuntime::~FakeScriptingRuntime()
{
    State& state = *m_State;
    // Engine objects may still hold the fake's handles: let them go while the fake answers.
    ClearScriptingClassMaps();
    if (state.hadCoreClasses)
    {
        CoreScriptingClasses& current = const_cast<CoreScriptingClasses&>(GetCoreScriptingClasses());
        // Writes the saved pointers back into the same rows, so code that holds a reference to the
        // table sees the former classes again.
        std::memcpy(current.rows, state.savedCoreRows.data(), sizeof(current.rows));
    }
    else if (HasCoreScriptingClasses())
        FreeCoreScriptingClasses();
    const_cast<CommonScriptingClasses&>(GetCommonScriptingClasses()) = state.savedCommonClasses;
    if (state.savedEngineImage != nullptr)
        RegisterManagedAssemblyImage(kFakeEngineAssembly, state.savedEngineImage);
    else
        ForgetManagedAssemblyImage(reinterpret_cast<ScriptingImagePtr>(&s_FakeEngineImage));
    SetObjectScriptingServices(state.savedServices);
    SetRaiseInvalidOperationExceptionHook(state.savedSafetyRaiser);
    SetScriptingStringServices(state.savedStringServices);
    // Frees strongly held blocks too, since the handles end with the fake. State does not free
    // block memory when it is destroyed, so this call cannot be left out.
    state.FreeFrom(0, false);
    ManagedRuntimeApiDetail::g_Table = state.savedTable;
    // Only after the table is back, so the maps are filled from the real runtime and not from
    // classes about to be destroyed.
    if (state.runtimeWasBound)
        RebuildScriptingClassMaps();
    s_FakeRuntimeCurrent = nullptr;
    s_FakeRuntimeCurrentState = nullptr;
}

// Null when no fake is alive.
FakeScriptingRuntime* FakeScriptingRuntime::Current()
{
    return s_FakeRuntimeCurrent;
}

// Makes an unknown class on the spot, as a direct child of System.Object with the default sizes,
// so a test can use a class the tables lack. A misspelt name therefore gives a new, empty class
// and not an error.
ScriptingClassPtr FakeScriptingRuntime::Class(const char* nameSpace, const char* name)
{
    FakeClass* klass = m_State->Find(nameSpace, name);
    if (klass == nullptr)
    {
        klass = m_State->Make(nameSpace, name);
        klass->parent = m_State->Find("System", "Object");
    }
    return AsMono(klass);
}

// Each call makes a new wrapper around the same native pointer; for an engine object that may
// already have one, WrapperOf returns the existing wrapper.
ScriptingObjectPtr FakeScriptingRuntime::NewWrapper(ScriptingClassPtr klass, void* native)
{
    ScriptingObjectPtr wrapper = FakeObjectNew(nullptr, klass);
    ConnectWrapperToNative(wrapper, native);
    return wrapper;
}

ScriptingObjectPtr FakeScriptingRuntime::WrapperOf(Object& object)
{
    if (ScriptingObjectPtr existing = GetOrCreateManagedWrapper(&object))
        return existing;
    // A class the maps do not know (made by the test): the wrapper of its own name.
    const TypeRecord* type = object.GetTypeRecord();
    // The wrapper is made without a native pointer, and the next line ties it to the object. A
    // type record with a null or empty namespace is looked for under QueltEngine.
    ScriptingObjectPtr managed = NewWrapper(Class(type->classNamespace != nullptr && type->classNamespace[0] != '\0' ? type->classNamespace : "QueltEngine", type->className), nullptr);
    return CreateManagedWrapperOfClass(managed, &object);
}

// A wrapper whose native pointer is null, the state in which managed code finds an object after
// its native side has gone.
ScriptingObjectPtr FakeScriptingRuntime::DestroyedWrapper(ScriptingClassPtr klass)
{
    return NewWrapper(klass, nullptr);
}

// The element size repeats what the class already knows, as a check on the caller: asking for
// Vector3 with 16 throws, because the table says 12. This catches a test struct whose layout
// differs from the one that crosses the bindings.
ScriptingArrayPtr FakeScriptingRuntime::NewArray(ScriptingClassPtr element, int32_t elementSize, int32_t length)
{
    if (element == nullptr || elementSize <= 0 || length < 0)
        throw FakeRuntimeFault("NewArray needs an element class, a positive element size and a length of 0 or more");
    if (AsFake(element)->elementSize != elementSize)
        throw FakeRuntimeFault("NewArray's element size differs from the class's: " + AsFake(element)->name);
    return FakeArrayNew(nullptr, element, static_cast<uintptr_t>(length));
}

// The reflection object of a class: a System.Type instance with the type pointer stored right
// after the header.
ScriptingObjectPtr FakeScriptingRuntime::TypeObjectOf(ScriptingClassPtr klass)
{
    ScriptingObjectPtr type = FakeObjectNew(nullptr, AsMono(m_State->Find("System", "Type")));
    MonoType* runtimeType = FakeClassGetType(klass);
    std::memcpy(reinterpret_cast<char*>(type) + kFakeHeaderSize, &runtimeType, sizeof(runtimeType));
    return type;
}

ScriptingStringPtr FakeScriptingRuntime::NewString(std::string_view utf8)
{
    const std::vector<uint16_t> units = FakeUTF16FromUTF8(utf8);
    return m_State->NewStringUnits(units.data(), static_cast<int32_t>(units.size()));
}

std::string FakeScriptingRuntime::StringText(ScriptingStringPtr string)
{
    return FakeStringOf(string);
}

// Makes a list whose backing array has capacity elements, of which the first size count as its
// content: capacity 4 and size 2 give an array of length 4 and a _size of 2. The version stays 0
// from the zeroed block.
ScriptingObjectPtr FakeScriptingRuntime::NewList(ScriptingClassPtr element, int32_t elementSize, int32_t capacity, int32_t size)
{
    if (size < 0 || size > capacity)
        throw FakeRuntimeFault("NewList's size must lie within its capacity");
    ScriptingObjectPtr list = FakeObjectNew(nullptr, AsMono(m_State->Find("System.Collections.Generic", "List`1")));
    ScriptingArrayPtr items = NewArray(element, elementSize, capacity);
    std::memcpy(reinterpret_cast<char*>(list) + kFakeListItemsOffset, &items, sizeof(items));
    std::memcpy(reinterpret_cast<char*>(list) + kFakeListSizeOffset, &size, sizeof(size));
    return list;
}

// Read afresh from the list each time, so the test sees the new array if a binding has replaced
// it.
ScriptingArrayPtr FakeScriptingRuntime::ListItems(ScriptingObjectPtr list)
{
    ScriptingArrayPtr items;
    std::memcpy(&items, reinterpret_cast<const char*>(list) + kFakeListItemsOffset, sizeof(items));
    return items;
}

int32_t FakeScriptingRuntime::ListSize(ScriptingObjectPtr list)
{
    int32_t size;
    std::memcpy(&size, reinterpret_cast<const char*>(list) + kFakeListSizeOffset, sizeof(size));
    return size;
}

// A list from NewList starts at 0, so any other value shows that the code under test wrote the
// version.
int32_t FakeScriptingRuntime::ListVersion(ScriptingObjectPtr list)
{
    int32_t version;
    std::memcpy(&version, reinterpret_cast<const char*>(list) + kFakeListVersionOffset, sizeof(version));
    return version;
}

// Returns the messages of every type except plain log, warnings included if there are any, and
// empties the capture. Plain log messages are dropped with it, so a second call reports only what
// came in between.
std::vector<std::string> FakeScriptingRuntime::TakeLoggedErrors()
{
    const std::vector<CapturedLogEntry> entries = m_State->log.Entries();
    m_State->log.Clear();
    std::vector<std::string> errors;
    for (const CapturedLogEntry& entry : entries)
        if (entry.type != kLogTypeLog)
            errors.push_back(entry.message);
    return errors;
}

// The count doubles as a mark: taken before a step and passed to FreeBlocksAfter, it releases what
// that step allocated.
size_t FakeScriptingRuntime::LiveBlocks() const
{
    return m_State->blocks.size();
}

// Acts like a collection limited to the blocks made after the mark. Blocks with a strong handle
// survive, so the count may remain above the mark afterwards; raw pointers to the other blocks are
// dead from here on.
void FakeScriptingRuntime::FreeBlocksAfter(size_t mark)
{
    m_State->FreeFrom(mark, true);
}

// Counts each block once, however many strong handles it has. Comparing the count before and after
// a step shows whether the step left a newly held block behind.
size_t FakeScriptingRuntime::HeldBlocks() const
{
    size_t held = 0;
    for (const FakeBlock& block : m_State->blocks)
        if (m_State->HeldStrongly(block.memory))
            ++held;
    return held;
}
