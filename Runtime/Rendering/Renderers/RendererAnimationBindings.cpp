/*
 * Connects animation curves to renderer state through small binding objects that the animation
 * module calls. GenerateBinding turns a curve's path into a 32-bit attribute, BindValue fixes up
 * what the bound curve carries and names the value type, and the get and set calls then work from
 * the curve's target and attribute alone. The file-scope pointers own the bindings and also serve
 * as the "already registered" flags. Each register function therefore does nothing while its
 * pointer is set, and the matching unregister withdraws the bindings before destroying them.
 */
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"

#include <cstring>
#include <new>
#include <string>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
constexpr const char* kRendererBindingMaterialPrefix = "m_Materials.Array.data[";
constexpr const char* kRendererBindingPropertyPrefix = "material.";
constexpr const char* kRendererBindingSpritePath = "m_Sprite";
// Attribute layout: bits 0-27 hold the name, bits 28-29 the component and bits 30-31 the kind. A
// float property has kind 2 and component 0, so its attribute is 0x80000000 plus the name bits.
constexpr uint32_t kMaterialPropertyAttributeNameMask = 0x0FFFFFFFu;
constexpr uint32_t kMaterialPropertyAttributeComponentShift = 28;
constexpr uint32_t kMaterialPropertyAttributeKindShift = 30;
constexpr float kReceiveShadowsThreshold = 0.001f;
/// Realtime lightmap indices from here on mean "none".
constexpr int32_t kRendererBindingNoRealtimeLightmap = 0xFFFE;

// Compared with the decoded name on property writes, so recognising the emission colour costs an
// integer test and not a string compare. It stays -1 until the static object below has been
// constructed.
int32_t s_EmissionColorName = -1;
struct RendererBindingEmissionName
{
    RendererBindingEmissionName() { InternPropertyName(s_EmissionColorName, "_EmissionColor"); }
} s_RendererBindingEmissionName;

// Stands for all three Renderer bindings: registration and withdrawal test only this pointer, so
// the three must be created and destroyed together.
RendererMaterialReferenceBinding* s_MaterialReferenceBinding = nullptr;
RendererMaterialPropertyBinding* s_MaterialPropertyBinding = nullptr;
AnimatableFloatProperties* s_RendererFloatProperties = nullptr;
SpriteRendererSpriteReferenceBinding* s_SpriteBinding = nullptr;
// Set together with s_SpriteBinding, because withdrawing the registration needs the type it was
// made for and the unregister function takes no arguments.
const TypeRecord* s_SpriteRendererType = nullptr;

// Checks the target's type on each call, which is what makes the downcast valid. Callers treat
// null as "nothing to animate": reads give 0 and writes are dropped.
Renderer* BoundRenderer(const CustomBoundCurve& curve)
{
    Object* target = curve.target;
    if (target == nullptr || !target->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Renderer*>(target);
}

// Builds a binding in memory taken from the kMemAnimation label. The result must go back through
// DestroyRendererBinding, since plain delete would hand the block to a different allocator.
template<class Binding, class... Arguments>
Binding* CreateRendererBinding(Arguments&&... arguments)
{
    void* block = AllocateMemory(sizeof(Binding), alignof(Binding), kMemAnimation);
    // The cast forwards like std::forward, so a type record passed by reference reaches the
    // constructor as the same object and its address can be kept.
    return new (block) Binding(static_cast<Arguments&&>(arguments)...);
}

// Takes the pointer by reference to null it after freeing. For the pointers that act as
// registration flags, this is what allows a later registration.
template<class Binding>
void DestroyRendererBinding(Binding*& binding)
{
    if (binding == nullptr)
        return;
    binding->~Binding();
    FreeMemory(binding, kMemAnimation);
    binding = nullptr;
}

/// The decimal integer at `text` (optional sign, up to the first non-digit; none reads 0),
/// saturated to 32 bits.
int64_t ParseMaterialSlot(const char* text)
{
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the next multiplication by ten far from 64-bit overflow,
        // however long the digit run. The limit is one above INT32_MAX so that a negative number
        // can still reach INT32_MIN.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    // Trims the extra one for positive input: "4294967295" is held at 2147483648 and returns
    // 2147483647, while "-4294967295" returns -2147483648.
    return value > INT32_MAX ? INT32_MAX : value;
}

/// The component of a component letter and its kind; false for any other character.
bool MaterialPropertyAttributeComponent(char letter, uint32_t& component, uint32_t& kind)
{
    // The two strings run in parallel, so 'z' and 'b' both give component 2 and differ only in
    // kind. They share no letter, so the kind is unambiguous. On failure both outputs keep the
    // caller's values.
    const char* vector = "xyzw";
    const char* color = "rgba";
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (letter == vector[i] || letter == color[i])
        {
            component = i;
            kind = letter == vector[i] ? kMaterialPropertyVector : kMaterialPropertyColor;
            return true;
        }
    }
    return false;
}

struct MaterialPropertyAttribute
{
    // The low 28 bits of the property name id, as BindValue stored them in the curve.
    int32_t name;
    uint32_t component;
    uint32_t kind;
};

// Meant for attributes that have been through BindValue; before that the name bits are a checksum,
// not an id. For example, 0x60000005 decodes to name 5, component 2 and kind 1, a colour's blue.
// The kind needs no mask because the shift leaves just two bits.
MaterialPropertyAttribute DecodeMaterialPropertyAttribute(uint32_t attribute)
{
    MaterialPropertyAttribute decoded;
    decoded.name = int32_t(attribute & kMaterialPropertyAttributeNameMask);
    decoded.component = (attribute >> kMaterialPropertyAttributeComponentShift) & 3u;
    decoded.kind = attribute >> kMaterialPropertyAttributeKindShift;
    return decoded;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Material references

bool RendererMaterialReferenceBinding::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    // The prefix itself ends in '[', so once this test passes the search for '[' below cannot
    // return null.
    if (path == nullptr || std::strchr(path, ']') == nullptr ||
        std::strncmp(path, kRendererBindingMaterialPrefix, std::strlen(kRendererBindingMaterialPrefix)) != 0)
        return false;
    const int64_t slot = ParseMaterialSlot(std::strchr(path, '[') + 1);
    // Slot -1 is refused here. Other negative numbers pass and survive the cast to unsigned and
    // back, so -2 becomes 0xFFFFFFFE and is then rejected by the range checks in GetPPtrValue and
    // SetPPtrValue.
    if (slot == -1 || !isPPtrCurve)
        return false;
    attribute = uint32_t(int32_t(slot));
    return true;
}

// The slot is not compared with the target's material count here. The count can change after
// binding, so each read and write checks it again.
const TypeRecord* RendererMaterialReferenceBinding::BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const
{
    (void)target;
    curve.attribute = attribute;
    return Material::GetClassTypeRecord();
}

int32_t RendererMaterialReferenceBinding::GetPPtrValue(const CustomBoundCurve& curve) const
{
    const Renderer* renderer = BoundRenderer(curve);
    const int32_t slot = int32_t(curve.attribute);
    if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
        return 0;
    return renderer->GetMaterial(slot);
}

void RendererMaterialReferenceBinding::SetPPtrValue(const CustomBoundCurve& curve, int32_t instanceID) const
{
    Renderer* renderer = BoundRenderer(curve);
    const int32_t slot = int32_t(curve.attribute);
    // A slot beyond the current list is ignored; a curve replaces existing entries and does not
    // grow the list.
    if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
        return;
    renderer->SetMaterial(instanceID, slot);
}

// ---------------------------------------------------------------------------------------------
// Material properties

bool RendererMaterialPropertyBinding::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    const size_t prefixLength = std::strlen(kRendererBindingPropertyPrefix);
    if (isPPtrCurve || path == nullptr || std::strncmp(path, kRendererBindingPropertyPrefix, prefixLength) != 0)
        return false;
    const char* rest = path + prefixLength;
    const char* dot = std::strchr(rest, '.');
    uint32_t component = 0;
    uint32_t kind = kMaterialPropertyFloat;
    // Exactly one character may follow the dot. Testing dot[1] for the terminator first keeps
    // dot[2] from being read past the end of the string. "material._Color.g" is accepted, while
    // "material._Color." and "material._Color.rg" are refused. Without a dot the defaults stand:
    // component 0, kind float.
    if (dot != nullptr && (dot[1] == '\0' || dot[2] != '\0' || !MaterialPropertyAttributeComponent(dot[1], component, kind)))
        return false;
    const std::string name = dot != nullptr ? std::string(rest, size_t(dot - rest)) : std::string(rest);
    // Interned now, so that binding finds the name by its checksum.
    int32_t id = -1;
    InternPropertyName(id, name.c_str());
    // The checksum depends on the name alone, whereas BindValue looks up the id later. For
    // "material._Color.g", component 1 and kind 1 give 0x50000000 combined with the checksum.
    attribute = (PropertyNameHash28(name.c_str()) & kMaterialPropertyAttributeNameMask) |
        (component << kMaterialPropertyAttributeComponentShift) | (kind << kMaterialPropertyAttributeKindShift);
    return true;
}

const TypeRecord* RendererMaterialPropertyBinding::BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const
{
    (void)target;
    const int32_t name = FindPropertyIdByHash28(attribute & kMaterialPropertyAttributeNameMask);
    // Swaps the checksum for the property name id and keeps the top four bits. The result goes
    // only into the curve, so the attribute passed in must still hold the checksum and not an
    // already bound value.
    curve.attribute = (attribute & ~kMaterialPropertyAttributeNameMask) | (uint32_t(name) & kMaterialPropertyAttributeNameMask);
    return MessageParameterType(kFloatParameterID);
}

void RendererMaterialPropertyBinding::SetFloatValue(const CustomBoundCurve& curve, float value) const
{
    Renderer* renderer = BoundRenderer(curve);
    if (renderer == nullptr)
        return;
    const MaterialPropertyAttribute attribute = DecodeMaterialPropertyAttribute(curve.attribute);
    // The renderer's own block: the shared materials are never written.
    ShaderParameterSheet& block = renderer->GetWritablePropertyBlock();
    const Vector4f absent(0.0f, 0.0f, 0.0f, 0.0f);
    // A vector or colour curve drives a single component, so a full colour takes four curves
    // writing into the same stored vector. Those two branches differ only in the flag they pass.
    // Kind 3 matches no branch and writes no value.
    if (attribute.kind == kMaterialPropertyFloat)
        block.SetFloat(attribute.name, value);
    else if (attribute.kind == kMaterialPropertyVector)
        block.SetVectorComponent(attribute.name, int32_t(attribute.component), absent, 0, value);
    else if (attribute.kind == kMaterialPropertyColor)
        block.SetVectorComponent(attribute.name, int32_t(attribute.component), absent, kShaderPropertyFlagColor, value);
    // Must follow the write, so that the hash covers the new value, and precede the early returns
    // below, which most properties take.
    block.ComputeHash();

    // Only component 2 of the emission colour, its blue, goes on to update global illumination.
    // Red, green and alpha writes end here and are picked up from the block by the next blue
    // write.
    if (attribute.component != 2 || attribute.name != s_EmissionColorName)
        return;
    const int32_t realtimeLightmap = renderer->GetLightmapIndex(1);
    if (realtimeLightmap < 0 || realtimeLightmap >= kRendererBindingNoRealtimeLightmap)
        return;
    const int32_t index = block.Find(kShaderParamVector, attribute.name);
    if (index < 0)
        return;
    // Reads the whole vector back because the curve supplied one component, while SetEmissive
    // takes the full colour.
    const Vector4f emission = block.GetVectorAt(index);
    GetGIRuntimeManager().SetEmissive(renderer, ColorRGBAf(emission.x, emission.y, emission.z, emission.w));
}

// Looks in the renderer's property block first, where SetFloatValue writes, so an animated value
// reads back as written. Failing that, it asks the materials, and 0 is the answer when nothing has
// the property.
float RendererMaterialPropertyBinding::GetFloatValue(const CustomBoundCurve& curve) const
{
    Renderer* renderer = BoundRenderer(curve);
    if (renderer == nullptr)
        return 0.0f;
    const MaterialPropertyAttribute attribute = DecodeMaterialPropertyAttribute(curve.attribute);
    // Rejects kind 3, which two bits can express but no enumerator uses. Past this point anything
    // that is not a float is read as a vector.
    if (attribute.kind > kMaterialPropertyFloat)
        return 0.0f;
    const bool isFloat = attribute.kind == kMaterialPropertyFloat;
    if (const ShaderParameterSheet* block = renderer->GetPropertyBlock())
    {
        const int32_t index = block->Find(isFloat ? kShaderParamFloat : kShaderParamVector, attribute.name);
        if (index >= 0)
            return isFloat ? block->GetFloatAt(index) : block->GetVectorAt(index)[int(attribute.component)];
    }
    // The first material in slot order that has the property decides. If slot 0 lacks it and slots
    // 1 and 2 hold 0.3 and 0.8, the result is 0.3. Slots that resolve to no object or to something
    // other than a material are skipped.
    for (int32_t slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        Object* object = ResolveInstanceID(renderer->GetMaterial(slot));
        if (object == nullptr || !object->IsDerivedFrom(*Material::GetClassTypeRecord()))
            continue;
        Material& material = static_cast<Material&>(*object);
        if (!material.HasProperty(attribute.name))
            continue;
        return isFloat ? material.GetFloat(attribute.name) : material.GetVector(attribute.name)[int(attribute.component)];
    }
    return 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The sprite

bool SpriteRendererSpriteReferenceBinding::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    if (!isPPtrCurve || path == nullptr || std::strcmp(path, kRendererBindingSpritePath) != 0)
        return false;
    // There is one sprite per renderer, so the attribute carries no information and BindValue
    // ignores it.
    attribute = 0;
    return true;
}

const TypeRecord* SpriteRendererSpriteReferenceBinding::BindValue(Object& target, uint32_t attribute,
    CustomBoundCurve& curve) const
{
    (void)target;
    (void)attribute;
    (void)curve;
    return m_SpriteType;
}

int32_t SpriteRendererSpriteReferenceBinding::GetPPtrValue(const CustomBoundCurve& curve) const
{
    if (curve.target == nullptr || m_Access.getSprite == nullptr)
        return 0;
    // The target is passed on without a type check, so the accessors rely on this binding being
    // registered for the sprite renderer type they were written for.
    return m_Access.getSprite(*curve.target);
}

void SpriteRendererSpriteReferenceBinding::SetPPtrValue(const CustomBoundCurve& curve, int32_t instanceID) const
{
    if (curve.target != nullptr && m_Access.setSprite != nullptr)
        m_Access.setSprite(*curve.target, instanceID);
}

// ---------------------------------------------------------------------------------------------
// Receive shadows and the registrations

float ReceiveShadowsGetter(Object& renderer)
{
    if (!renderer.IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return 0.0f;
    return static_cast<Renderer&>(renderer).GetReceiveShadows() ? 1.0f : 0.0f;
}

void ReceiveShadowsSetter(Object& renderer, float value)
{
    // Both comparisons are strict: 0.5 and -1 set the flag, while 0, exactly 0.001f and NaN clear
    // it. Objects that are not renderers are left alone.
    if (renderer.IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        static_cast<Renderer&>(renderer).SetReceiveShadows(value > kReceiveShadowsThreshold || value < -kReceiveShadowsThreshold);
}

void RegisterRendererAnimationBindings()
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    if (!animation.IsModulePresent() || s_MaterialReferenceBinding != nullptr)
        return;
    const TypeRecord& type = *Renderer::GetClassTypeRecord();
    s_MaterialReferenceBinding = CreateRendererBinding<RendererMaterialReferenceBinding>();
    s_MaterialPropertyBinding = CreateRendererBinding<RendererMaterialPropertyBinding>();
    s_RendererFloatProperties = CreateAnimatableFloatProperties();
    // The property is declared as a bool, yet the getter and setter exchange floats. It is added
    // before the set is handed to the module, so the module receives a complete set.
    RegisterAnimatableFloatProperty(*s_RendererFloatProperties, "m_ReceiveShadows", MessageParameterType(kBoolParameterID),
        &ReceiveShadowsGetter, &ReceiveShadowsSetter);
    animation.RegisterCustomFloatPropertyBinding(type, kRendererMaterialReferenceBinding, s_MaterialReferenceBinding);
    animation.RegisterCustomFloatPropertyBinding(type, kRendererMaterialPropertyBinding, s_MaterialPropertyBinding);
    animation.RegisterCustomFloatPropertyBinding(type, kRendererFloatPropertiesBinding, s_RendererFloatProperties);
}

void UnregisterRendererAnimationBindings()
{
    if (s_MaterialReferenceBinding == nullptr)
        return;
    // The module must forget the bindings before they go, or it keeps dangling pointers.
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    const TypeRecord& type = *Renderer::GetClassTypeRecord();
    animation.UnregisterCustomFloatPropertyBinding(type, kRendererMaterialReferenceBinding);
    animation.UnregisterCustomFloatPropertyBinding(type, kRendererMaterialPropertyBinding);
    animation.UnregisterCustomFloatPropertyBinding(type, kRendererFloatPropertiesBinding);
    DestroyRendererBinding(s_MaterialReferenceBinding);
    DestroyRendererBinding(s_MaterialPropertyBinding);
    // This set came from CreateAnimatableFloatProperties, so it goes back through that function's
    // counterpart and not through DestroyRendererBinding. The pointer is then cleared by hand.
    DestroyAnimatableFloatProperties(s_RendererFloatProperties);
    s_RendererFloatProperties = nullptr;
}

void RegisterSpriteRendererAnimationBinding(const TypeRecord& spriteRendererType, const TypeRecord& spriteType,
    SpriteBindingAccess access)
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    if (!animation.IsModulePresent() || s_SpriteBinding != nullptr)
        return;
    s_SpriteBinding = CreateRendererBinding<SpriteRendererSpriteReferenceBinding>(spriteType, access);
    // Both type records are kept by address, this one here and the sprite type inside the binding,
    // so they must outlive the registration.
    s_SpriteRendererType = &spriteRendererType;
    animation.RegisterCustomFloatPropertyBinding(spriteRendererType, kSpriteRendererSpriteBinding, s_SpriteBinding);
}

void UnregisterSpriteRendererAnimationBinding()
{
    if (s_SpriteBinding == nullptr)
        return;
    // Dereferences the stored type, so this has to run before the type is cleared below. The guard
    // on s_SpriteBinding is enough because the two are set together.
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*s_SpriteRendererType, kSpriteRendererSpriteBinding);
    DestroyRendererBinding(s_SpriteBinding);
    s_SpriteRendererType = nullptr;
}
