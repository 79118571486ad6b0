/*
 * Lets animation curves read and write the blend-shape weights of skinned renderers.
 * GenerateBinding turns a property path into a name hash, BindValue turns that hash into a channel
 * index for one concrete target, and the get and set calls then use the index directly, without
 * another search. A single binding object, kept in a file-level pointer, is handed to the
 * animation module on registration and stays allocated until it is withdrawn.
 */
#include "Runtime/Rendering/Skinning/SkinnedBlendShapeBinding.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Rendering/Meshes/BlendShapeData.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr const char* kSkinnedBlendShapePrefix = "blendShape.";

// Null for a missing target or one of another class, so the static cast below runs on a checked
// type; a read then gives 0 and a write does nothing.
SkinnedMeshRenderer* BoundSkinnedRenderer(const CustomBoundCurve& curve)
{
    Object* target = curve.target;
    if (target == nullptr || !target->IsDerivedFrom(*SkinnedMeshRenderer::GetClassTypeRecord()))
        return nullptr;
    return static_cast<SkinnedMeshRenderer*>(target);
}

class SkinnedBlendShapeBinding final : public CustomFloatPropertyBinding
{
public:
    float GetFloatValue(const CustomBoundCurve& curve) const override
    {
        SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(curve);
        return renderer != nullptr ? renderer->GetBlendShapeWeight(curve.attribute) : 0.0f;
    }
    void SetFloatValue(const CustomBoundCurve& curve, float value) const override
    {
        if (SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(curve))
            renderer->SetBlendShapeWeight(curve.attribute, value);
    }
    /// The attribute is the CRC-32 of the channel name.
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override
    {
        const size_t prefixLength = std::strlen(kSkinnedBlendShapePrefix);
        if (isPPtrCurve || path == nullptr || std::strncmp(path, kSkinnedBlendShapePrefix, prefixLength) != 0)
            return false;
        // Skipping the 11 prefix characters leaves the bare name: "blendShape.Smile" is hashed as
        // "Smile".
        attribute = Crc32OfText(path + prefixLength);
        return true;
    }
    /// Rewrites the attribute to the index of the first channel with that name hash.
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override
    {
        if (!target.IsDerivedFrom(*SkinnedMeshRenderer::GetClassTypeRecord()))
            return nullptr;
        Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetCachedMesh();
        if (mesh == nullptr)
            return nullptr;
        const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetGeometry().m_Shapes.channels;
        for (size_t c = 0; c < channels.size(); ++c)
            if (channels[c].nameHash == attribute)
            {
                // From here on the attribute is an index rather than a hash, and it fits only the
                // channel order of the mesh searched here.
                curve.attribute = uint32_t(c);
                return MessageParameterType(kFloatParameterID);
            }
        return nullptr;
    }
};

SkinnedBlendShapeBinding* s_SkinnedBlendShapeBinding = nullptr;
} // namespace

void RegisterSkinnedBlendShapeBinding()
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    // A second call does nothing while the object exists, so it is neither allocated nor
    // registered twice.
    if (!animation.IsModulePresent() || s_SkinnedBlendShapeBinding != nullptr)
        return;
    void* block = AllocateMemory(sizeof(SkinnedBlendShapeBinding), alignof(SkinnedBlendShapeBinding), kMemAnimation);
    s_SkinnedBlendShapeBinding = new (block) SkinnedBlendShapeBinding();
    animation.RegisterCustomFloatPropertyBinding(*SkinnedMeshRenderer::GetClassTypeRecord(),
        kSkinnedBlendShapeBindingKind, s_SkinnedBlendShapeBinding);
}

void UnregisterSkinnedBlendShapeBinding()
{
    if (s_SkinnedBlendShapeBinding == nullptr)
        return;
    // The module forgets the binding before it goes, or it keeps a dangling pointer.
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*SkinnedMeshRenderer::GetClassTypeRecord(),
        kSkinnedBlendShapeBindingKind);
    // Placement new built the object in a labelled block, so it is destroyed by hand and the block
    // goes back under the same label.
    s_SkinnedBlendShapeBinding->~SkinnedBlendShapeBinding();
    FreeMemory(s_SkinnedBlendShapeBinding, kMemAnimation);
    // Null again, so a later registration can build a new object.
    s_SkinnedBlendShapeBinding = nullptr;
}
