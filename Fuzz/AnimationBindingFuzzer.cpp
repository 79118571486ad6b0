// Animation clips from untrusted bytes bound to a fixed hierarchy and written through: every curve
// of a clip read by the binary read is bound below the fixture's root by the legacy binding, by
// the binding registry (float and object-reference bindings), by the legacy cache's pass over
// all its curves and by an Animator binding set of all of them, and one value is written through
// every curve that bound. Checked on every input
// (with the address sanitizer): nothing crashes, no write lands outside the bound objects, nothing
// leaks; a curve bound by the legacy binding has a target object, and a bound material slot is
// range-checked before its write.
//
// Input: the clip's bytes (binary read).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Binding/CurveBinding.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/CurveBindingCache.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"

namespace
{
// Root/Hips/Spine, Root/Arm (a MeshRenderer with two materials), Root/Panel (a RectTransform).
struct Fixture
{
    // Curve paths are resolved from this node. The constructor sets the four pointers, and Panel
    // is reached only by its path.
    Transform* root = nullptr;
    Transform* hips = nullptr;
    Transform* spine = nullptr;
    Transform* arm = nullptr;

    // Makes an object through its type record, as the engine does, so T must already be
    // registered. Reset runs before the object is handed out, and a null result ends the run
    // instead of reaching a caller.
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(object != nullptr, "a fixture object could not be made");
        object->Reset();
        return object;
    }

    // Builds one node in a fixed order: the transform becomes a component of its game object, is
    // linked below the parent, and only then is the game object activated. With rect set, the
    // component is a RectTransform returned through its Transform base. A null parent leaves the
    // node as a root.
    Transform* MakeNode(const char* name, Transform* parent, bool rect = false)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->SetName(name);
        Transform* transform = rect ? Make<RectTransform>() : Make<Transform>();
        gameObject->AppendComponent(*transform);
        if (parent != nullptr)
            QUELT_FUZZ_CHECK(transform->SetParent(parent, 0), "the fixture could not be linked");
        gameObject->Activate();
        return transform;
    }

    // The order matters. Classes are registered before type indices are given out, the message
    // table is initialized before the animation module and the InitializeClass calls, and it is
    // built after them. Nodes are made last, because Make needs the registered types.
    Fixture()
    {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        InitializeAnimationModule();
        Transform::InitializeClass();
        RectTransform::InitializeClass();
        Renderer::InitializeClass();
        table.Build();

        root = MakeNode("Root", nullptr);
        hips = MakeNode("Hips", root);
        spine = MakeNode("Spine", hips);
        arm = MakeNode("Arm", root);
        MakeNode("Panel", root, true);
        MeshRenderer* renderer = Make<MeshRenderer>();
        arm->GetGameObjectPtr()->AppendComponent(*renderer);
        // Two slots give material indices both outcomes: 0 and 1 name a slot, while an index such
        // as 5 falls past the end of the array.
        const int32_t materials[] = {Make<Material>()->GetInstanceID(), Make<Material>()->GetInstanceID()};
        renderer->SetMaterialArray(materials, 2);
    }
};

Fixture& State()
{
    // Built on the first call and kept for the whole process, so the engine is set up once and not
    // for each input. The objects are not reset between inputs: a value written by one clip is
    // still there when the next one is bound.
    static Fixture* fixture = new Fixture;
    return *fixture;
}

Transform* FindBelowRoot(const core::string& path)
{
    // An empty path stands for the root itself and does not go through Find. The result can be
    // null for a path the fixture lacks, which the caller tests.
    return path.empty() ? State().root : State().root->Find(path.c_str(), false);
}

// Builds the lookup key shared by the legacy binding and the cache. A script of 0 means none;
// another number comes from the clip and is looked up as an instance ID, so it need not name a
// live object.
CurveID MakeKey(const char* path, const TypeRecord* type, const char* attribute, int32_t script)
{
    CurveID key;
    key.path = path;
    key.type = type;
    key.attribute = attribute;
    key.script = script != 0 ? FindObjectByInstanceID(script, false) : nullptr;
    // The hash is computed from the key, so this has to follow the last field assignment. A field
    // changed later would leave the key with a stale hash.
    ComputeCurveIDHash(key);
    return key;
}

// Expects a curve that did bind: callers leave out failed and unbound ones, so a null target here
// is an error and not a normal miss.
void WriteLegacy(const LegacyBoundCurve& bound)
{
    QUELT_FUZZ_CHECK(bound.targetObject != nullptr, "a bound curve has no target");
    // These kinds stand for whole positions, rotations and scales, not the single float written
    // below. The test depends on the transform kinds being consecutive, from position to Euler, in
    // their enumeration.
    if (bound.kind >= kBindTransformPosition && bound.kind <= kBindTransformEuler)
        return;
    bound.SetFloatValue(0.5f);
    bound.NotifyWritten();
}

// Binds one key on its own, without the cache. A failed bind is an expected result, since a clip
// may name paths or attributes the fixture does not have, and then nothing is written.
void BindLegacy(const CurveID& key)
{
    LegacyBoundCurve bound;
    if (BindCurve(GetTypeTreeCache(), key, bound, *State().root))
        WriteLegacy(bound);
}

// Resolves the path first, then turns the curve's description into a GenericBinding and binds that
// to the transform found. The type is taken by reference, so callers must drop curves whose
// classID is null.
void BindThroughRegistry(const char* path, const TypeRecord& type, int32_t script, const char* attribute, bool isPPtr)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    Transform* transform = State().root->Find(path, false);
    // An empty path selects the root whatever Find returned for it.
    if (path[0] == '\0')
        transform = State().root;
    if (registry == nullptr || transform == nullptr)
        return;
    GenericBinding binding;
    registry->CreateGenericBinding(path, type, script, attribute, isPPtr, binding);
    BoundCurve bound;
    // Reference and float curves use separate bind calls and setters. In both cases a write needs
    // a non-null result and a kind other than unbound.
    if (isPPtr)
    {
        if (registry->BindGenericPPtrCurve(binding, *transform, bound) != nullptr && bound.kind != kBindUnbound)
            bound.SetPPtrValue(0);
    }
    else if (registry->BindGenericCurve(binding, *transform, bound) != nullptr && bound.kind != kBindUnbound)
    {
        bound.SetFloatValue(0.25f);
        // A bound curve may carry no target object, so this is tested before the pointer is
        // dereferenced for the notification.
        if (bound.targetObject != nullptr)
            BoundCurve::NotifyTargetChanged(*bound.targetObject);
    }
}

// The clip's curves as one animation set: its transform curves by path hash and kind, its float
// and object-reference curves as generic bindings, then the set's own defaults written back.
void BindThroughAnimatorSet(AnimationClip& clip)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (registry == nullptr)
        return;
    std::vector<AnimationSetTransformBinding> transforms;
    // Holds one value type per binding, in the order floats, references, transforms. Two float
    // curves, one reference curve, one position curve and one rotation curve give Float, Float,
    // Int, Position, Quaternion, and a valueCount of 5. A new binding list must push its types in
    // step with its bindings.
    std::vector<uint32_t> types;
    std::vector<GenericBinding> floats;
    std::vector<GenericBinding> references;
    for (const FloatCurve& curve : clip.GetFloatCurves())
        if (curve.classID != nullptr)
        {
            floats.emplace_back();
            registry->CreateGenericBinding(curve.path.c_str(), *curve.classID, curve.script, curve.attribute.c_str(), false, floats.back());
            types.push_back(kValueTypeFloat);
        }
    for (const PPtrCurve& curve : clip.GetPPtrCurves())
        if (curve.classID != nullptr)
        {
            references.emplace_back();
            registry->CreateGenericBinding(curve.path.c_str(), *curve.classID, curve.script, curve.attribute.c_str(), true, references.back());
            types.push_back(kValueTypeInt);
        }
    // Transform bindings carry only the CRC-32 of the path and a kind, so paths the fixture lacks
    // are added as well. The generic lambda serves both the quaternion and the vector curve lists.
    auto addTransforms = [&](const auto& curves, uint32_t kind, uint32_t type) {
        for (const auto& curve : curves)
        {
            transforms.push_back({Crc32OfText(curve.path.c_str()), kind});
            types.push_back(type);
        }
    };
    addTransforms(clip.GetPositionCurves(), kBindTransformPosition, kValueTypePosition);
    addTransforms(clip.GetRotationCurves(), kBindTransformRotation, kValueTypeQuaternion);
    addTransforms(clip.GetScaleCurves(), kBindTransformScale, kValueTypeScale);
    // Euler curves hold three components but are declared with the quaternion value type, the same
    // as rotation curves.
    addTransforms(clip.GetEulerCurves(), kBindTransformEuler, kValueTypeQuaternion);

    ChainedBlobAllocator allocator(kMemTempAlloc);
    AnimationSetBindings set;
    set.floatBindingCount = static_cast<uint32_t>(floats.size());
    // The set points into the vectors and does not own their elements. The pointers are taken
    // after the last push, since a vector that grows may move its storage, and the vectors must
    // outlive the set.
    set.floatBindings = floats.data();
    set.objectReferenceBindingCount = static_cast<uint32_t>(references.size());
    set.objectReferenceBindings = references.data();
    set.transformBindingCount = static_cast<uint32_t>(transforms.size());
    set.transformBindings = transforms.data();
    set.valueConstant = CreateValueArrayConstantFromTypes(types.data(), static_cast<uint32_t>(types.size()), allocator);
    set.valueCount = static_cast<uint32_t>(types.size());
    AnimatorBindingSet* bound = AnimatorBindingSet::Create(set, *State().root, nullptr, false, allocator);
    QUELT_FUZZ_CHECK(bound != nullptr, "the binding set could not be made");
    // The count has to match what was passed in, even when some path hashes match no node of the
    // fixture.
    QUELT_FUZZ_CHECK(bound->transformCurveCount == set.transformBindingCount, "the set dropped transform bindings untrimmed");
    // Without a value set there are no defaults to write, and the four writes are skipped.
    if (const ValueArray* values = bound->valueSet != nullptr ? bound->valueSet->defaultValues : nullptr)
    {
        bound->WriteTransforms(*values, *State().root, 0);
        bound->WriteRoot(*values, *State().root, false, false);
        bound->WriteFloats(*values);
        bound->WriteObjectReferences(*values);
    }
    // The binding set is destroyed before the value constant it was created from, and both go back
    // to the allocator they came from. The cast is needed because the set keeps the constant
    // through a pointer to const.
    AnimatorBindingSet::Destroy(bound, allocator);
    DestroyValueArrayConstant(const_cast<ValueArrayConstant*>(set.valueConstant), allocator);
}

// Runs the clip through the Animator set first, then curve by curve through the legacy and
// registry bindings, filling the cache on the way. The cache's single pass comes last because it
// needs the collected keys.
void BindClip(AnimationClip& clip)
{
    BindThroughAnimatorSet(clip);
    const TypeRecord* transformType = Transform::GetClassTypeRecord();
    CurveBindingCache cache;
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
    {
        BindLegacy(MakeKey(curve.path.c_str(), transformType, "m_LocalRotation", 0));
        cache.GetOrAddIndex(MakeKey(curve.path.c_str(), transformType, "m_LocalRotation", 0));
        // WriteLegacy returns early for transform kinds, so the rotation is written here directly,
        // using the identity quaternion.
        if (Transform* target = FindBelowRoot(curve.path))
            target->WriteLocalRotation(Quaternionf(0, 0, 0, 1), 0);
    }
    // Pairs three vector curve lists with their legacy attribute names so that one loop handles
    // them. The entries point at the clip's own arrays.
    const struct
    {
        dynamic_array<Vector3Curve>* curves;
        const char* attribute;
    } vectors[] = {{&clip.GetEulerCurves(), "m_LocalEuler"}, {&clip.GetPositionCurves(), "m_LocalPosition"},
        {&clip.GetScaleCurves(), "m_LocalScale"}};
    for (const auto& group : vectors)
    {
        for (const Vector3Curve& curve : *group.curves)
        {
            BindLegacy(MakeKey(curve.path.c_str(), transformType, group.attribute, 0));
            cache.GetOrAddIndex(MakeKey(curve.path.c_str(), transformType, group.attribute, 0));
        }
    }
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        // The class is dereferenced for the registry call below, so a curve that was read without
        // one is passed over.
        if (curve.classID == nullptr)
            continue;
        const CurveID key = MakeKey(curve.path.c_str(), curve.classID, curve.attribute.c_str(), curve.script);
        BindLegacy(key);
        cache.GetOrAddIndex(key);
        BindThroughRegistry(curve.path.c_str(), *curve.classID, curve.script, curve.attribute.c_str(), false);
    }
    // Reference curves go only through the registry; they are not added to the legacy cache.
    for (const PPtrCurve& curve : clip.GetPPtrCurves())
    {
        if (curve.classID != nullptr)
            BindThroughRegistry(curve.path.c_str(), *curve.classID, curve.script, curve.attribute.c_str(), true);
    }

    dynamic_array<LegacyBoundCurve> bound(kMemTempAlloc);
    dynamic_array<Transform*> animated(kMemTempAlloc);
    int32_t mask = 0;
    BindAllCurves(GetTypeTreeCache(), cache, *State().root, bound, animated, mask);
    // One result is expected per cache index, bound or not, so the size is compared with the
    // cache's count and not with the number of curves in the clip.
    QUELT_FUZZ_CHECK(bound.size() == cache.GetCount(), "the pass left indices without a curve");
    for (const LegacyBoundCurve& curve : bound)
    {
        // A curve that failed to bind still occupies its index in the array. It must be skipped,
        // because WriteLegacy treats a missing target as an error.
        if (curve.kind != kBindUnbound)
            WriteLegacy(curve);
    }
    for (Transform* transform : animated)
        QUELT_FUZZ_CHECK(transform == State().root || transform->IsChildOf(State().root), "an animated root outside the fixture");
}

// Builds one clip whose paths all exist in the fixture, so that mutation starts from curves that
// reach different kinds of target: transforms, materials, a renderer, a game object and a
// RectTransform.
void WriteSeeds(const std::string& folder)
{
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    clip->SetLegacy(true);
    const struct
    {
        const char* path;
        const TypeRecord* type;
        // "[1]" names the second of Arm's two materials, while "[5]" lies past them and leads to
        // the slot range check.
        const char* attribute;
    } floats[] = {{"Hips", Transform::GetClassTypeRecord(), "m_LocalPosition.x"},
        {"Arm", Material::GetClassTypeRecord(), "[1]._Color.r"}, {"Arm", Material::GetClassTypeRecord(), "[5]._Glow"},
        {"Arm", MeshRenderer::GetClassTypeRecord(), "material._Color.g"},
        {"Arm", MeshRenderer::GetClassTypeRecord(), "m_ReceiveShadows"}, {"Arm", MeshRenderer::GetClassTypeRecord(), "m_Enabled"},
        {"Hips/Spine", GameObject::GetClassTypeRecord(), "m_IsActive"},
        {"Panel", RectTransform::GetClassTypeRecord(), "m_AnchorMin.x"},
        {"Panel", RectTransform::GetClassTypeRecord(), "m_LocalPosition.z"}};
    for (const auto& row : floats)
    {
        FloatCurve curve;
        curve.path = row.path;
        curve.classID = row.type;
        curve.attribute = row.attribute;
        curve.curve.m_Curve.push_back(Keyframe<float>(0.0f, 1.0f));
        curve.curve.m_Curve.push_back(Keyframe<float>(1.0f, 0.0f));
        clip->GetFloatCurves().push_back(curve);
    }
    Vector3Curve position;
    position.path = "Hips/Spine";
    position.curve.m_Curve.push_back(Keyframe<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    clip->GetPositionCurves().push_back(position);
    QuaternionCurve rotation;
    rotation.path = "Arm";
    // A unit quaternion: 0.6 squared plus 0.8 squared is 0.36 + 0.64 = 1.
    rotation.curve.m_Curve.push_back(Keyframe<Quaternionf>(0.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
    clip->GetRotationCurves().push_back(rotation);
    PPtrCurve materials;
    materials.path = "Arm";
    materials.classID = MeshRenderer::GetClassTypeRecord();
    materials.attribute = "m_Materials.Array.data[1]";
    materials.curve.push_back(PPtrKeyframe{0.0f, 0});
    clip->GetPPtrCurves().push_back(materials);
    const std::vector<uint8_t> bytes = WriteFuzzRoot(*clip, "AnimationClip");
    // The seed writer takes a leading byte apart from the rest. This target has no selector byte,
    // so the clip's own first byte is passed there: a 100-byte clip goes in as 1 + 99 bytes and
    // the file holds the plain stream.
    WriteFuzzSeedFile(folder, "fixture-curves", bytes[0], std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
    DestroyObjectInstance(clip);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Has to come first: both the seed writer and the clip below create objects by type, which
    // needs the classes the fixture registers.
    State();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        // Ends the process at once, without running static destructors or exit handlers, so no
        // input is tested in a seed-writing run.
        std::_Exit(0);
    }
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(clip != nullptr, "a clip to read into could not be made");
    // A clip the read refuses is not bound, but it is still destroyed below, so both outcomes
    // release it.
    if (ReadFuzzRoot(*clip, "AnimationClip", data, size))
        BindClip(*clip);
    DestroyObjectInstance(clip);
    return 0;
}
