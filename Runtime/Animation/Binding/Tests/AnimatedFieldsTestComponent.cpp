/*
 * Describes the test component's fields to the serializer and records each ApplyLoadedState call.
 * The binding tests find the fields through the type tree built from Transfer, then check
 * addresses and recorded modes.
 */
#include "Runtime/Animation/Binding/Tests/AnimatedFieldsTestComponent.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

QUELT_IMPLEMENT_OBJECT_CLASS(AnimatedFieldsTestComponent, 1994201, false)

template<class TransferFunction>
void AnimatedFieldsTestComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Visible, "m_Visible");
    // The flag is what sets this byte apart from m_Count below, which has the same type but can't
    // be animated.
    transfer.Transfer(m_Flag, "m_Flag", kTransferMetaUInt8IsBool);
    transfer.Transfer(m_Count, "m_Count");
    transfer.Align();
    transfer.Transfer(m_Locked, "m_Locked", kTransferMetaNotAnimatable);
    // The nested fields exist only in the type tree; other transfers pass over them, so their
    // values are not stored or loaded.
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        transfer.BeginField("m_Offset", "Vector2f", &m_Offset, 0);
        transfer.Transfer(m_Offset.x, "x");
        transfer.Transfer(m_Offset.y, "y");
        transfer.EndField();
        transfer.BeginField("m_Color", "ColorRGBA", &m_Color, 0);
        transfer.Transfer(m_Color.r, "r");
        transfer.Transfer(m_Color.g, "g");
        transfer.Transfer(m_Color.b, "b");
        transfer.Transfer(m_Color.a, "a");
        transfer.EndField();
    }
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(AnimatedFieldsTestComponent)

void AnimatedFieldsTestComponent::ApplyLoadedState(int32_t mode)
{
    appliedModes.push_back(mode);
    if (Hook())
        Hook()(*this, mode);
}

std::function<void(AnimatedFieldsTestComponent&, int32_t)>& AnimatedFieldsTestComponent::Hook()
{
    // One hook is shared by all instances, so a test that sets it must empty it again.
    static std::function<void(AnimatedFieldsTestComponent&, int32_t)> s_Hook;
    return s_Hook;
}
