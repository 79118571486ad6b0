/*
 * Gives the flare asset its default state and replaces its element list as a whole.
 */
#include "Runtime/Rendering/Lighting/Flare.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Flare, 121)

Flare::Flare(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

Flare::~Flare() = default;

void Flare::Reset()
{
    Super::Reset();
    m_Elements.clear();
    m_Elements.push_back(FlareElement{0, 0.0f, 0.5f, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), true, false, true, true});
    m_TextureLayout = 0;
    m_UseFog = true;
}

void Flare::SetElements(const FlareElement* elements, int32_t count)
{
    // The old elements go first, so a count of zero or less leaves the flare empty.
    m_Elements.clear();
    for (int32_t i = 0; i < count; ++i)
        m_Elements.push_back(elements[i]);
}
