/*
 * Mirrors a lens flare's settings into one slot of the flare manager. AddToManager obtains the
 * slot, UpdateManagerEntry pushes all the settings into it at once, and the setters and
 * ApplyLoadedState repeat that push after a change. The handle gates them: at -1 a setter only
 * stores its value, which reaches the manager when AddToManager next runs.
 */
#include "Runtime/Rendering/Lighting/LensFlare.h"

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LensFlare, 123)

LensFlare::LensFlare(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

// The slot goes back when the component is deactivated (RemoveFromManager), before this runs.
LensFlare::~LensFlare() = default;

void LensFlare::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Tested after the base step, because that step can join or leave the manager and so change
    // the handle.
    if ((mode & 1) == 0 && m_FlareHandle != -1)
        UpdateManagerEntry();
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    // 6 is 2 + 4, the bits of layers 1 and 2. The flare reference is not reset here.
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::AddToManager()
{
    // The handle has to be stored before the update, which addresses the slot through it.
    m_FlareHandle = FlareManager::Get().AddFlare();
    UpdateManagerEntry();
}

void LensFlare::RemoveFromManager()
{
    // The manager may not exist at this point; the handle goes back to -1 either way.
    if (FlareManager* manager = FlareManager::GetIfCreated())
        manager->DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void LensFlare::UpdateManagerEntry()
{
    const Flare* flare = static_cast<const Flare*>(ResolveReferenceOfClass(m_Flare, Flare::GetClassTypeRecord()));
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // Masking with 31 keeps the shift inside the 32-bit mask: layer 8 gives 256, and a missing
    // GameObject gives layer 0, mask 1, with a null transform.
    FlareManager::Get().UpdateFlare(m_FlareHandle, flare, transform, m_Directional, m_Color, m_Brightness, m_FadeSpeed,
        1u << (layer & 31), m_IgnoreLayers);
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_FlareHandle != -1)
        UpdateManagerEntry();
}

void LensFlare::SetFadeSpeed(float fadeSpeed)
{
    m_FadeSpeed = fadeSpeed;
    if (m_FlareHandle != -1)
        UpdateManagerEntry();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    if (m_FlareHandle != -1)
        UpdateManagerEntry();
}

void LensFlare::SetFlare(int32_t flareID)
{
    m_Flare = flareID;
    if (m_FlareHandle != -1)
        UpdateManagerEntry();
}

void LensFlare::SetIgnoreLayers(uint32_t layers)
{
    m_IgnoreLayers = layers;
    if (m_FlareHandle != -1)
        UpdateManagerEntry();
}

void LensFlare::SetDirectional(bool directional)
{
    m_Directional = directional;
    if (m_FlareHandle != -1)
        UpdateManagerEntry();
}
