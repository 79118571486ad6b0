// A GameObject's and a Transform's stored forms from untrusted bytes, and the repairs that follow
// loading. References are read as file references: path ID i (file ID 0) names object i of a
// small scene made for each input (GameObjects with Transforms, a RectTransform, a bare component,
// a Transform without GameObject, and the object being read itself); anything else names nothing.
// Checked on every input:
// - whatever the reader accepted, a read keeps only objects of the expected class (components in
//   the list, Transforms as children and father), with each pair's index taken from its component
//   (index 0 for none) unless the old pair layout stored it;
// - an accepted binary or current-layout read, written back, reads again to the same bytes;
// - after the repair a scene GameObject lists distinct components, all its own, and exactly one
//   Transform, at index 0; a Transform has a finite pose with a unit rotation, a father chain that
//   ends, is listed by its father, and lists only distinct children that name it as father; the
//   Transform's loaded state then builds its tree's block.
//
// Input: byte 0 picks the read: bit 0 the other byte order, bit 1 a Transform (else a GameObject),
// bits 2-3 the kind (binary, current layout, the pair layout of version 4, the pair layout of
// version 3), bit 4 a persistent GameObject. The rest is the object's bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/StoredGameObjectLayout.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// The values equal bits 2-3 of the input's first byte, so the two-bit number is used as the kind
// without a range check. Renumbering them would change what existing inputs read.
enum FuzzedRead : uint8_t
{
    kReadBinary = 0,
    kReadCurrentLayout = 1,
    kReadPairLayout = 2,
    kReadOldPairLayout = 3,
};

// The objects references may name, by path ID (index + 1).
std::vector<int32_t> s_Named;

// Translates both ways between instance IDs and positions in s_Named, so the table's answers
// change with each scene. It is installed once, while the list behind it is refilled for every
// input.
const ObjectReferenceServices kFileReferences = {
    [](int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID) {
        // Zero for both is the null reference, and it stays for instance ID 0 and for objects
        // outside the list. Object 3 of the list gets path ID 3.
        fileID = 0;
        pathID = 0;
        for (size_t i = 0; i < s_Named.size(); ++i)
        {
            if (instanceID != 0 && s_Named[i] == instanceID)
                pathID = int64_t(i + 1);
        }
    },
    [](int32_t fileID, int64_t pathID, uint32_t) {
        // Path IDs come straight from the input, so the range is tested in 64 bits before the cast
        // to an index. With nine names, 1 to 9 resolve, while 0, -1 and 10 give the null instance
        // ID.
        if (fileID != 0 || pathID < 1 || pathID > int64_t(s_Named.size()))
            return 0;
        return s_Named[size_t(pathID - 1)];
    },
    [](int32_t) { return false; },
    [](int32_t, PPtrRemapTransfer&) {},
};

// The layouts the type-checked reads are matched against, built once and shared by all inputs. The
// two pair layouts describe older stored forms of a GameObject.
struct FuzzState
{
    TypeTree gameObjectLayout{kMemTempAlloc};
    TypeTree transformLayout{kMemTempAlloc};
    TypeTree pairLayout{kMemTempAlloc};
    TypeTree oldPairLayout{kMemTempAlloc};
};

// Runs the object's own transfer with a transfer that records fields instead of storing them, so
// the layout follows the class when its fields change.
template<class T>
void BuildLayout(TypeTree& tree, T& object, const char* className)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, 256);
    build.TransferRoot(object, className);
}

// The cast relies on the object having been made from T's own type record. Reset comes before any
// use, so each object starts from its defaults.
template<class T>
T& Create()
{
    Object* object = CreateObjectOfType(T::GetClassTypeRecord());
    QUELT_FUZZ_CHECK(object != nullptr, "an object of the scene could not be made");
    object->Reset();
    return static_cast<T&>(*object);
}

// The setup runs on the first call only and its result is kept for the whole process. Classes must
// be registered and the reference services installed before the first Create and the first
// transfer.
FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        CreateActiveGameObjectLists();
        Transform::InitializeClass();
        SetObjectReferenceServices(&kFileReferences);
        FuzzState* made = new FuzzState;
        GameObject& gameObject = Create<GameObject>();
        Transform& transform = Create<Transform>();
        BuildLayout(made->gameObjectLayout, gameObject, "GameObject");
        BuildLayout(made->transformLayout, transform, "Transform");
        // These two objects served only as models for the layouts and are gone before the first
        // scene is made.
        DestroyObjectInstance(&transform);
        DestroyObjectInstance(&gameObject);
        StoredGameObjectLayout pairs;
        // One StoredGameObjectLayout serves both old forms: its version decides which fields the
        // transfer records, so it has to be set before each BuildLayout.
        pairs.version = 4;
        BuildLayout(made->pairLayout, pairs, "GameObject");
        pairs.version = 3;
        BuildLayout(made->oldPairLayout, pairs, "GameObject");
        return made;
    }();
    return *state;
}

// The scene of one input: "A" with a Transform and a bare component, "B" under "A", "R" with a
// RectTransform, a Transform of no GameObject, and the object being read (named last).
struct Scene
{
    std::vector<Object*> objects;

    // The order of the Add calls is the numbering: an object's path ID is its position in s_Named
    // plus one.
    template<class T>
    T& Add()
    {
        T& object = Create<T>();
        objects.push_back(&object);
        s_Named.push_back(object.GetInstanceID());
        return object;
    }
};

void MakeScene(Scene& scene)
{
    // Path IDs of the result: 1 \"A\", 2 its Transform, 3 the bare component, 4 \"B\", 5 its
    // Transform, 6 \"R\", 7 its RectTransform, 8 the lone Transform. The entry point then adds the
    // read object as 9, so stored bytes can also refer to the object itself.
    s_Named.clear();
    GameObject& a = scene.Add<GameObject>();
    Transform& aTransform = scene.Add<Transform>();
    Component& extra = scene.Add<Component>();
    GameObject& b = scene.Add<GameObject>();
    Transform& bTransform = scene.Add<Transform>();
    GameObject& r = scene.Add<GameObject>();
    RectTransform& rect = scene.Add<RectTransform>();
    scene.Add<Transform>();
    a.SetName("A");
    b.SetName("B");
    r.SetName("R");
    a.AppendComponent(aTransform);
    a.AppendComponent(extra);
    b.AppendComponent(bTransform);
    r.AppendComponent(rect);
    // The link is written on both sides by hand, child list and father, and both must agree before
    // the block is built from the root \"A\".
    aTransform.GetChildrenInternal().push_back(&bTransform);
    bTransform.SetParentInternal(&aTransform);
    BuildTransformHierarchy(aTransform);
}

// Every object of the scene that still exists, the read object and whatever the repair added.
void DestroyScene(Scene& scene, Object& read)
{
    // Everything is gathered first and destroyed last, because the passes between still follow
    // pointers from one object to another.
    std::vector<Object*> objects;
    auto keep = [&](Object* object) {
        if (object == nullptr)
            return;
        // The read object arrives twice, through s_Named and as the argument; without this test it
        // would be destroyed twice.
        for (Object* kept : objects)
        {
            if (kept == object)
                return;
        }
        objects.push_back(object);
    };
    // Looked up by instance ID rather than by a kept pointer, so an object that no longer exists
    // comes back as null and is skipped.
    for (int32_t id : s_Named)
        keep(ResolveInstanceID(id));
    keep(&read);
    // A component the repair added has no entry in s_Named and can be found only through the read
    // object's list.
    if (read.IsDerivedFrom(*GameObject::GetClassTypeRecord()))
    {
        for (const ComponentPair& pair : static_cast<GameObject&>(read).GetComponentPairs())
            keep(pair.component);
    }
    const TypeRecord& transformType = *Transform::GetClassTypeRecord();
    for (Object* object : objects)
    {
        if (object->IsDerivedFrom(transformType))
        {
            Transform& transform = static_cast<Transform&>(*object);
            // A block is released once, through the Transform at index 0, the root of its tree.
            // This happens while the father and child links are still in place.
            if (transform.GetHierarchy() != nullptr && transform.GetHierarchyIndex() == 0)
                ReleaseTransformHierarchy(transform);
        }
    }
    // All links are cut before the first object is destroyed, so no Transform still points at one
    // that is already gone.
    for (Object* object : objects)
    {
        if (object->IsDerivedFrom(transformType))
        {
            Transform& transform = static_cast<Transform&>(*object);
            transform.GetChildrenInternal().clear();
            transform.SetParentInternal(nullptr);
        }
    }
    for (Object* object : objects)
        DestroyObjectInstance(object);
    s_Named.clear();
    scene.objects.clear();
}

// Returns whether the read stayed within the bytes. The object keeps whatever was read before a
// refusal, and the callers check and repair it in that case too.
template<class ReadKind, class T>
bool ReadBinary(T& object, const char* rootName, const uint8_t* data, size_t size, uint32_t options)
{
    dynamic_array<uint8_t> bytes = FuzzBytesToArray(data, size);
    MemoryCacheReader source(bytes);
    ReadKind transfer;
    BlockCacheReader& reader = transfer.Init(options, kMemTempAlloc);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, rootName);
    const bool accepted = !reader.IsOutOfRange();
    reader.End();
    return accepted;
}

// A binary read takes the byte order from the transfer type as well as from the options; a
// type-checked read gets it from the options alone.
template<class T>
bool Read(const FuzzState& state, T& object, const char* rootName, uint8_t kind, bool swapped, const uint8_t* data,
    size_t size)
{
    const uint32_t options = kTransferFileReferences | (swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    if (kind == kReadBinary)
    {
        return swapped ? ReadBinary<SwappedBinaryStreamReadTransfer>(object, rootName, data, size, options)
                       : ReadBinary<BinaryStreamReadTransfer>(object, rootName, data, size, options);
    }
    const TypeTree* tree = &state.gameObjectLayout;
    // The root name is tested before the kind, so a Transform is matched against its own layout
    // whatever the kind says.
    if (std::strcmp(rootName, "Transform") == 0)
        tree = &state.transformLayout;
    else if (kind == kReadPairLayout)
        tree = &state.pairLayout;
    else if (kind == kReadOldPairLayout)
        tree = &state.oldPairLayout;
    return ReadTypeCheckedFuzzRoot(*tree, object, rootName, data, size, options);
}

template<class T>
std::vector<uint8_t> Write(T& object, const char* rootName, bool swapped)
{
    return swapped ? WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(object, rootName, kTransferFileReferences)
                   : WriteFuzzRoot<BinaryStreamWriteTransfer>(object, rootName, kTransferFileReferences);
}

bool IsNamed(const Object* object)
{
    for (int32_t id : s_Named)
    {
        if (object != nullptr && object->GetInstanceID() == id)
            return true;
    }
    return false;
}

// Runs before the repair, so null entries are still allowed. With storedIndices the index came
// from the input and may be any number, so it is not compared.
void CheckReadGameObject(const GameObject& gameObject, bool storedIndices)
{
    for (const ComponentPair& pair : gameObject.GetComponentPairs())
    {
        if (pair.component == nullptr)
        {
            QUELT_FUZZ_CHECK(storedIndices || pair.typeIndex == 0, "a pair without component has an index");
            continue;
        }
        QUELT_FUZZ_CHECK(IsNamed(pair.component), "a pair holds an object the stored references do not name");
        QUELT_FUZZ_CHECK(pair.component->IsDerivedFrom(*Component::GetClassTypeRecord()), "a pair holds a non-component");
        QUELT_FUZZ_CHECK(storedIndices || pair.typeIndex == pair.component->GetTypeRecord()->runtimeTypeIndex,
            "a pair's index is not its component's class");
    }
}

void CheckReadTransform(const Transform& transform)
{
    for (const Transform* child : transform.GetChildren())
        QUELT_FUZZ_CHECK(child == nullptr || (IsNamed(child) && child->IsDerivedFrom(*Transform::GetClassTypeRecord())),
            "a child entry is not a Transform");
    const Transform* father = transform.GetParent();
    QUELT_FUZZ_CHECK(father == nullptr || IsNamed(father), "the father is not a named Transform");
}

void CheckRepairedGameObject(const GameObject& gameObject)
{
    const int32_t count = gameObject.GetComponentCount();
    int32_t transforms = 0;
    // An empty list passes this loop but fails the count after it, so the repair has to supply a
    // Transform when the bytes gave none.
    for (int32_t i = 0; i < count; ++i)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(i);
        QUELT_FUZZ_CHECK(component != nullptr, "a repaired list holds a null entry");
        QUELT_FUZZ_CHECK(component->GetGameObjectPtr() == &gameObject, "a repaired list holds a component of another");
        QUELT_FUZZ_CHECK(gameObject.GetComponentTypeIndexAtIndex(i) == component->GetTypeRecord()->runtimeTypeIndex,
            "a repaired pair's index is not its component's class");
        for (int32_t j = 0; j < i; ++j)
            QUELT_FUZZ_CHECK(gameObject.GetComponentPtrAtIndex(j) != component, "a repaired list names a component twice");
        if (component->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            QUELT_FUZZ_CHECK(i == 0, "a Transform stands after index 0");
            ++transforms;
        }
    }
    QUELT_FUZZ_CHECK(transforms == 1, "a repaired GameObject does not hold exactly one Transform");
}

// Expects CheckConsistency to have run. The links are checked first and the loaded state is
// applied last, since building the block walks those same links.
void CheckRepairedTransform(Transform& transform)
{
    const Quaternionf& q = transform.GetLocalRotationCopy();
    const Vector3f& p = transform.GetLocalPositionCopy();
    const Vector3f& s = transform.GetLocalScaleCopy();
    for (float value : {q.x, q.y, q.z, q.w, p.x, p.y, p.z, s.x, s.y, s.z})
        QUELT_FUZZ_CHECK(std::isfinite(value), "a repaired pose value is not finite");
    // The tolerance allows for rounding: a length of 1.0005 passes, 1.002 fails.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    QUELT_FUZZ_CHECK(std::fabs(length - 1.0f) < 0.001f, "a repaired rotation is not of unit length");
    size_t steps = 0;
    // The step limit turns a cycle into a failed check instead of a hang. With nine named objects
    // ten steps pass and the eleventh fails, more than any chain of distinct named Transforms
    // needs.
    for (const Transform* up = &transform; up != nullptr; up = up->GetParent())
        QUELT_FUZZ_CHECK(++steps <= s_Named.size() + 1, "the father chain does not end");
    if (const Transform* father = transform.GetParent())
    {
        bool listed = false;
        for (const Transform* child : father->GetChildren())
            listed = listed || child == &transform;
        QUELT_FUZZ_CHECK(listed, "the father does not list the repaired Transform");
    }
    const dynamic_array<Transform*>& children = transform.GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        QUELT_FUZZ_CHECK(children[i] != nullptr && children[i]->GetParent() == &transform,
            "a repaired child entry does not name the Transform as father");
        for (size_t j = 0; j < i; ++j)
            QUELT_FUZZ_CHECK(children[j] != children[i], "a repaired child is listed twice");
    }
    transform.ApplyLoadedState(0);
    QUELT_FUZZ_CHECK(transform.GetHierarchy() != nullptr && transform.GetHierarchy()->transformObjects[transform.GetHierarchyIndex()] == &transform,
        "the loaded state did not give the Transform its slot");
}

// Compares the second writing with the first rather than with the input, since references that
// name nothing are dropped while reading and the input's own bytes need not return.
template<class T>
void CheckWrittenBack(T& read, const char* rootName, bool swapped)
{
    const std::vector<uint8_t> written = Write(read, rootName, swapped);
    // Made without Scene::Add, so no path ID names it: a stored reference to the read object still
    // resolves to that object, not to this copy.
    T& again = Create<T>();
    const uint32_t options = kTransferFileReferences | (swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    const bool accepted = swapped ? ReadBinary<SwappedBinaryStreamReadTransfer>(again, rootName, written.data(), written.size(), options)
                                  : ReadBinary<BinaryStreamReadTransfer>(again, rootName, written.data(), written.size(), options);
    QUELT_FUZZ_CHECK(accepted, "written bytes were refused");
    QUELT_FUZZ_CHECK(Write(again, rootName, swapped) == written, "written bytes read back as another object");
    // The copy's links point at Transforms of the scene, which did not list it in return. They are
    // cut so that destroying the copy leaves the scene alone.
    if constexpr (std::is_same_v<T, Transform>)
    {
        again.GetChildrenInternal().clear();
        again.SetParentInternal(nullptr);
    }
    DestroyObjectInstance(&again);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    if (size == 0)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    const bool readTransform = (data[0] & 2) != 0;
    // For example, 0x0D has bits 0, 2 and 3 set: other byte order, a GameObject, kind 3, not
    // persistent.
    const uint8_t kind = static_cast<uint8_t>((data[0] >> 2) & 3);
    const bool persistent = (data[0] & 16) != 0;
    const uint8_t* bytes = data + 1;
    const size_t byteCount = size - 1;

    Scene scene;
    MakeScene(scene);
    if (readTransform)
    {
        Transform& read = scene.Add<Transform>();
        // Transforms have no pair layout, so kinds 2 and 3 count as the current layout and no
        // input is wasted.
        const bool accepted = Read(state, read, "Transform", kind == kReadBinary ? kReadBinary : kReadCurrentLayout,
            swapped, bytes, byteCount);
        // Checked for refused reads as well, because a read that stopped halfway may not leave a
        // wrong pointer behind either.
        CheckReadTransform(read);
        // Has to come before the repair, which may change the links and the pose that were read.
        if (accepted)
            CheckWrittenBack(read, "Transform", swapped);
        read.CheckConsistency();
        CheckRepairedTransform(read);
        DestroyScene(scene, read);
        return 0;
    }
    GameObject& read = scene.Add<GameObject>();
    // Set before the read, so that both the read and the repair see the flag.
    read.SetIsPersistent(persistent);
    const bool accepted = Read(state, read, "GameObject", kind, swapped, bytes, byteCount);
    CheckReadGameObject(read, kind == kReadPairLayout || kind == kReadOldPairLayout);
    if (accepted && (kind == kReadBinary || kind == kReadCurrentLayout))
        CheckWrittenBack(read, "GameObject", swapped);
    read.CheckConsistency();
    // A persistent GameObject goes through CheckConsistency too, but the promises about a repaired
    // list are made for scene objects.
    if (!persistent)
        CheckRepairedGameObject(read);
    read.SetIsPersistent(false);
    DestroyScene(scene, read);
    return 0;
}
