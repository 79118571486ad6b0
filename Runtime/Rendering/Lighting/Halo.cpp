/*
 * Keeps one entry of the shared halo list in step with this component. AddToManager creates the
 * entry and stores its handle, ApplyLoadedState rewrites it in place, and RemoveFromManager or the
 * destructor takes it out. The setters change only the fields, so the entry takes a new colour or
 * size when FillEntry next runs.
 */
#include "Runtime/Rendering/Lighting/Halo.h"

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/HaloList.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Halo, 122)

Halo::Halo(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

Halo::~Halo()
{
    // A halo destroyed without being deactivated first must not leave its entry behind.
    if (m_Handle != 0)
    {
        if (HaloList* list = GetHaloList())
            list->Remove(m_Handle);
        m_Handle = 0;
    }
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::FillEntry(HaloEntry& entry) const
{
    const Transform* transform = GetTransformOfObject(this);
    entry.transformID = transform != nullptr ? transform->GetInstanceID() : 0;
    entry.color = ColorRGBAf(m_Color.r / 255.0f, m_Color.g / 255.0f, m_Color.b / 255.0f, m_Color.a / 255.0f);
    entry.size = m_Size;
    const GameObject* gameObject = GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // The modulo keeps the shift below 32, beyond which it is undefined: layer 5 gives mask 32,
    // and no GameObject counts as layer 0, mask 1.
    entry.layerMask = 1u << (layer % 32u);
}

void Halo::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 1) != 0 || m_Handle == 0)
        return;
    // The entry is looked up by handle on each call, as a pointer into the list's vector may not
    // outlive an Add or Remove.
    HaloList* list = GetHaloList();
    if (HaloEntry* entry = list != nullptr ? list->Find(m_Handle) : nullptr)
        FillEntry(*entry);
}

void Halo::AddToManager()
{
    HaloList* list = GetHaloList();
    if (list == nullptr)
        return;
    HaloEntry entry;
    FillEntry(entry);
    m_Handle = list->Add(entry);
}

void Halo::RemoveFromManager()
{
    if (m_Handle == 0)
        return;
    if (HaloList* list = GetHaloList())
        list->Remove(m_Handle);
    m_Handle = 0;
}
