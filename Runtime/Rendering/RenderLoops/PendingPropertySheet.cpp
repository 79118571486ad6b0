/*
 * Gathers the values for the next draw into one parameter sheet. The typed adders share Append,
 * which finds or makes room for a value, and then copy the bytes in. Finalize must run before the
 * sheet is applied and Clear after it, or the values carry over to later draws.
 */
#include "Runtime/Rendering/RenderLoops/PendingPropertySheet.h"

#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

PendingPropertySheet::PendingPropertySheet(MemLabelIdentifier label) : m_Sheet(label), m_Queued(label)
{
}

void* PendingPropertySheet::Append(int32_t nameID, ShaderParamType type)
{
    for (const AppendedProperty& queued : m_Queued)
    {
        // Name and kind must both match, so one name queued as a float and as a vector gets two
        // entries.
        if (queued.m_NameID == nameID && queued.m_Kind == type)
            return const_cast<uint8_t*>(m_Sheet.GetValueBytes()) + queued.m_Offset;
    }
    // Finalize empties the side list but leaves the values in the sheet, so a name added again
    // before Clear is found here and overwritten in place.
    if (const int32_t index = m_Sheet.Find(type, nameID); index >= 0)
        return m_Sheet.GetWritableValueData(index);
    void* values = m_Sheet.QueuePendingProperty(nameID, type, 1);
    if (values == nullptr)
        return nullptr;
    // The value block may move when it grows: entries keep offsets, not pointers.
    if (!m_Queued.push_back(AppendedProperty {int32_t(type), nameID,
            uint32_t(static_cast<const uint8_t*>(values) - m_Sheet.GetValueBytes())}))
        return nullptr;
    return values;
}

void PendingPropertySheet::AddFloat(int32_t nameID, float value)
{
    if (void* at = Append(nameID, kShaderParamFloat))
        std::memcpy(at, &value, sizeof(value));
}

void PendingPropertySheet::AddVector(int32_t nameID, const Vector4f& value)
{
    if (void* at = Append(nameID, kShaderParamVector))
        std::memcpy(at, &value, sizeof(value));
}

void PendingPropertySheet::AddMatrix(int32_t nameID, const Matrix4x4f& value)
{
    if (void* at = Append(nameID, kShaderParamMatrix))
        std::memcpy(at, &value, sizeof(value));
}

void PendingPropertySheet::SetTexture(int32_t nameID, TextureID textureID, int32_t dimension)
{
    m_Sheet.SetTextureProperty(nameID, textureID, dimension);
}

void PendingPropertySheet::Finalize()
{
    m_Sheet.CommitPendingProperties();
    m_Queued.clear();
}

void PendingPropertySheet::Clear()
{
    m_Queued.clear();
    // Values never finalized are still pending in the sheet, so both counts are tested.
    if (m_Sheet.GetCount() != 0 || m_Sheet.GetPendingCount() != 0)
        m_Sheet.Clear(true);
}
