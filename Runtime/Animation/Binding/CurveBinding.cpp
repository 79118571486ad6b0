/*
 * Turns the text of one legacy curve into a target object, an address and a kind. BindCurve walks
 * the path, BindCurveOnTransform chooses the object by the curve's class, and
 * ResolveCurveAttribute tries the special names before the type tree. Classes other than
 * GameObject, Transform and Material are left to the registry. The result reaches the caller's
 * curve only once everything has resolved.
 */
#include "Runtime/Animation/Binding/CurveBinding.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Null text matches nothing, which lets callers compare a missing attribute or type name without a
// check of their own.
bool Named(const char* text, const char* name)
{
    return text != nullptr && std::strcmp(text, name) == 0;
}

void* MutableAddress(const void* field)
{
    return const_cast<void*>(field);
}

// Finds the field by its path in the target's type tree and binds it when its type name is one of
// those below. Both outputs are reset first, so a failure leaves a null address and kind 0.
bool ResolveThroughTypeTree(TypeTreeCache& cache, Object& target, const char* attribute, void*& targetAddress, uint32_t& kind)
{
    bool owned = false;
    // `owned` tells whether this call must destroy the tree. The node refers to the tree, so
    // destruction waits until the end of the method.
    TypeTree* tree = cache.TreeOf(target, owned);
    kind = kBindUnbound;
    targetAddress = nullptr;
    const TypeTreeIterator node = FindTypeTreeNodeByPath(tree->Root(), attribute);
    // A byte offset of -1 marks a node without a place in memory, so it can't be bound even if its
    // type fits.
    if (!node.IsNull() && node.ByteOffset() != -1)
    {
        const char* type = node.Type();
        uint32_t found = kBindUnbound;
        if (Named(type, "float"))
            found = kBindFloat;
        else if (Named(type, "bool") || (Named(type, "UInt8") && (node.GetNode().m_MetaFlag & kMetaFlagTreatAsBool) != 0))
            found = kBindBool;
        else if (Named(type, "PPtr<Material>"))
            found = kBindMaterialReference;
        else if (Named(type, "PPtr<Sprite>"))
            found = kBindObjectReference;
        const uint32_t offset = static_cast<uint32_t>(node.ByteOffset());
        // The managed bit separates two bases: without it the offset counts from the native
        // object, with it from the managed instance once the bit is masked off.
        if (found != kBindUnbound && (offset & kManagedOffsetBit) == 0)
        {
            targetAddress = reinterpret_cast<uint8_t*>(&target) + offset;
            kind = found;
        }
        else if (found != kBindUnbound)
        {
            // A script field: it lives in the behaviour's managed instance.
            const ScriptingObjectPtr instance = GetScriptingGCHandleRecordTarget(target.GetManagedWrapperHandle());
            // Without a managed instance there is no address to give, so the curve stays unbound
            // although its type was accepted.
            if (instance != nullptr)
            {
                targetAddress = reinterpret_cast<uint8_t*>(instance) + (offset & ~kManagedOffsetBit);
                kind = found;
            }
        }
    }
    if (owned)
        TypeTreeCache::DestroyTree(tree);
    return kind != kBindUnbound;
}
} // namespace

// Splits the text into slot, property name and component. "[1]._Tint.g" gives slot 1, name "_Tint"
// and component 1, packed as 11 | id << 4 | 1 << 28. Without a suffix the kind is a plain float,
// and without brackets the slot is 0.
bool ParseMaterialAttribute(const char* attribute, void*& targetAddress, uint32_t& kind)
{
    const char* rest = attribute;
    long slot = 0;
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        // Reads the digits after "[" and stops at "]". A negative number such as "[-1]" is
        // accepted here and refused later, when the curve is written.
        slot = std::strtol(attribute + 1, nullptr, 10);
        rest = dot + 1;
    }
    const char* dot = std::strchr(rest, '.');
    const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - rest) : std::strlen(rest);
    uint32_t materialKind = kBindMaterialFloat;
    uint32_t component = 0;
    if (dot != nullptr)
    {
        // The character after the dot picks the group: xyzw and rgba name the same four
        // components, s and o the scale and offset of a texture.
        const char first = dot[1];
        const size_t length = std::strlen(attribute);
        const char last = length > 0 ? attribute[length - 1] : '\0';
        materialKind = kBindMaterialVectorComponent;
        switch (first)
        {
        case 'x':
            component = 0;
            break;
        case 'y':
        case 'g':
            component = 1;
            break;
        case 'z':
        case 'b':
            component = 2;
            break;
        case 'w':
        case 'a':
            component = 3;
            break;
        case 'r':
            // "r" counts only as the last character, so "_Tint.r" is component 0 while a longer
            // word beginning with r is refused.
            if (dot[2] != '\0')
            {
                targetAddress = nullptr;
                kind = kBindUnbound;
                return false;
            }
            component = 0;
            break;
        case 's':
            materialKind = kBindMaterialScaleOffsetComponent;
            // Scale takes components 0 and 1, offset 2 and 3, and the last character of the
            // attribute tells x from y. "_MainTex.offset.y" therefore gives component 3.
            component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            materialKind = kBindMaterialScaleOffsetComponent;
            component = last == 'x' ? 2 : 3;
            break;
        default:
            targetAddress = nullptr;
            kind = kBindUnbound;
            return false;
        }
    }
    char name[256];
    // A name may have at most 255 characters, which leaves room for the terminator added below.
    if (nameLength >= sizeof(name))
    {
        targetAddress = nullptr;
        kind = kBindUnbound;
        return false;
    }
    std::memcpy(name, rest, nameLength);
    name[nameLength] = '\0';
    kind = PackMaterialKind(materialKind, PropertyNameToId(name), component);
    // The slot number travels in the pointer field. LegacyBoundCurve::SetFloatValue turns it back
    // into a number before it asks the renderer for a material.
    targetAddress = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
    return true;
}

// For Material curves `target` is the Renderer, so `type` and the target's real class may differ;
// `type` alone picks the branch.
bool ResolveCurveAttribute(TypeTreeCache& cache, const TypeRecord& type, Object& target, const char* attribute,
    void*& targetAddress, uint32_t& kind)
{
    // Whole vectors are bound by name here. A single component such as "m_LocalPosition.x" matches
    // none of the names and goes on to the type tree, which binds it as a float inside the copy.
    if (&type == Transform::GetClassTypeRecord())
    {
        Transform& transform = static_cast<Transform&>(target);
        if (Named(attribute, "m_LocalPosition"))
        {
            targetAddress = MutableAddress(&transform.GetLocalPositionCopy());
            kind = kBindTransformPosition;
            return true;
        }
        if (Named(attribute, "m_LocalScale"))
        {
            targetAddress = MutableAddress(&transform.GetLocalScaleCopy());
            kind = kBindTransformScale;
            return true;
        }
        if (Named(attribute, "m_LocalRotation") || Named(attribute, "m_LocalEuler"))
        {
            targetAddress = MutableAddress(&transform.GetLocalRotationCopy());
            // Both names share the rotation's address. Only the kind tells a writer whether the
            // sampled values are Euler angles or a quaternion.
            kind = Named(attribute, "m_LocalEuler") ? kBindTransformEuler : kBindTransformRotation;
            return true;
        }
    }
    else if (&type == GameObject::GetClassTypeRecord())
    {
        if (Named(attribute, "m_IsActive"))
        {
            targetAddress = &target;
            kind = kBindGameObjectActive;
            return true;
        }
    }
    else if (&type == Material::GetClassTypeRecord())
        return ParseMaterialAttribute(attribute, targetAddress, kind);
    return ResolveThroughTypeTree(cache, target, attribute, targetAddress, kind);
}

bool BindCurveOnTransform(TypeTreeCache& cache, const CurveID& curve, Transform& transform, LegacyBoundCurve& out)
{
    if (curve.type == nullptr)
        return false;
    GameObject* gameObject = transform.GetGameObjectPtr();
    Object* target = nullptr;
    void* address = nullptr;
    uint32_t kind = kBindUnbound;
    BoundCurve bound;
    bool resolved = false;
    if (curve.type == GameObject::GetClassTypeRecord() || curve.type == Transform::GetClassTypeRecord())
    {
        // A transform may have no GameObject; the null target then ends the bind as a failure.
        target = curve.type == Transform::GetClassTypeRecord() ? static_cast<Object*>(&transform) : gameObject;
        resolved = target != nullptr && ResolveCurveAttribute(cache, *curve.type, *target, curve.attribute, address, kind);
    }
    else if (curve.type == Material::GetClassTypeRecord())
    {
        // Materials are no components, so the curve binds to the GameObject's Renderer and the
        // material is looked up at each write.
        target = gameObject != nullptr ? gameObject->FindComponentOrScript(*Renderer::GetClassTypeRecord(), curve.script) : nullptr;
        resolved = target != nullptr && ResolveCurveAttribute(cache, *curve.type, *target, curve.attribute, address, kind);
    }
    else
    {
        // The registry fills a separate curve, so a failed attempt can't leave half a result in
        // `out`.
        resolved = BindCurveThroughRegistry(curve, transform, bound);
        target = bound.targetObject;
        address = bound.targetAddress;
        kind = bound.kind;
    }
    if (!resolved || target == nullptr)
        return false;
    out.targetAddress = address;
    out.kind = kind;
    out.targetObject = target;
    // Kept so that the curve's user can later notice that the target was destroyed.
    out.targetInstanceID = target->GetInstanceID();
    // The first two branches never fill `bound`, so a packed material word of 26 doesn't pick up a
    // handler although it lies within 20 to 30.
    const bool handlerKind = bound.handler != nullptr && kind >= kBindFirstHandler && kind <= kBindLastHandler;
    out.handler = handlerKind ? bound.handler : nullptr;
    out.handlerAttribute = handlerKind ? bound.handlerAttribute : 0;
    return true;
}

bool BindCurve(TypeTreeCache& cache, const CurveID& curve, LegacyBoundCurve& out, Transform& root)
{
    Transform* transform = &root;
    // A null or empty path means the root itself, so the search is skipped.
    if (curve.path != nullptr && curve.path[0] != '\0')
        transform = root.Find(curve.path, false);
    return transform != nullptr && BindCurveOnTransform(cache, curve, *transform, out);
}
