#pragma once
// The renderer properties animation clips drive through custom bindings of the animation module:
// the material list's entries as reference curves (custom type 21), shader properties of the
// materials written into the renderer's property block (22), the receive-shadows flag as an
// animatable float property (26), and the drawn sprite of a SpriteRenderer (23). The Renderer
// class registers its three bindings when it is initialised and a module is installed; the
// custom type numbers are stored in clips. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class Object;
struct TypeRecord;

/// The custom binding types, as clips store them.
enum RendererAnimationBindingType : int32_t
{
    kRendererMaterialReferenceBinding = 21,
    kRendererMaterialPropertyBinding = 22,
    kSpriteRendererSpriteBinding = 23,
    kRendererFloatPropertiesBinding = 26,
};

/// The kinds of a material-property attribute (bits 30-31).
enum MaterialPropertyAttributeKind : uint32_t
{
    kMaterialPropertyVector = 0,
    kMaterialPropertyColor = 1,
    kMaterialPropertyFloat = 2,
};

/// "m_Materials.Array.data[N]" on a reference curve: the attribute is the slot N.
class RendererMaterialReferenceBinding final : public CustomFloatPropertyBinding
{
public:
    void SetPPtrValue(const CustomBoundCurve& curve, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CustomBoundCurve& curve) const override;
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;
};

/// "material.<name>" or "material.<name>.<component letter>" on a float curve: the attribute holds
/// the name's 28-bit checksum (its property name id once bound), the component and the kind.
class RendererMaterialPropertyBinding final : public CustomFloatPropertyBinding
{
public:
    float GetFloatValue(const CustomBoundCurve& curve) const override;
    void SetFloatValue(const CustomBoundCurve& curve, float value) const override;
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;
};

/// What the sprite binding reads and writes of a SpriteRenderer: its "m_Sprite" instance ID, and
/// the renderer's own setter (which refreshes what it takes from the sprite).
struct SpriteBindingAccess
{
    int32_t (*getSprite)(const Object& spriteRenderer) = nullptr;
    void (*setSprite)(Object& spriteRenderer, int32_t spriteInstanceID) = nullptr;
};

/// Exactly "m_Sprite" on a reference curve.
class SpriteRendererSpriteReferenceBinding final : public CustomFloatPropertyBinding
{
public:
    SpriteRendererSpriteReferenceBinding(const TypeRecord& spriteType, SpriteBindingAccess access)
        : m_SpriteType(&spriteType), m_Access(access)
    {
    }
    void SetPPtrValue(const CustomBoundCurve& curve, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CustomBoundCurve& curve) const override;
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;

private:
    const TypeRecord* m_SpriteType;
    SpriteBindingAccess m_Access;
};

/// "m_ReceiveShadows" of a renderer: 1 when set, else 0; a write sets it outside (-0.001, 0.001).
float ReceiveShadowsGetter(Object& renderer);
void ReceiveShadowsSetter(Object& renderer, float value);

/// Creates and registers the Renderer's three bindings for its class while an animation module is
/// installed (nothing without one, or while they are registered).
void RegisterRendererAnimationBindings();
/// Withdraws the three registrations, then frees the bindings.
void UnregisterRendererAnimationBindings();
/// The SpriteRenderer's binding for `spriteRendererType`, its values of `spriteType`; only with an
/// animation module, and once.
void RegisterSpriteRendererAnimationBinding(const TypeRecord& spriteRendererType, const TypeRecord& spriteType,
    SpriteBindingAccess access);
/// Withdraws the sprite binding's registration, then frees it.
void UnregisterSpriteRendererAnimationBinding();
