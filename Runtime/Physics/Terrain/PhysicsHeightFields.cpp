/*
 * Hands the terrain's height-field descriptions to the kit and returns the kit's field as an
 * opaque pointer, which the modify and release functions cast back before using it.
 */
#include "Runtime/Physics/Terrain/PhysicsHeightFields.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Physics/Kit/KitHeightField.h"

// The sample pointer is passed on without copying or converting, so a difference in size between
// the two structs has to stop the build.
static_assert(sizeof(PhysicsHeightFieldSample) == sizeof(KitHeightFieldSample), "the terrain's samples are the kit's");

namespace
{
KitHeightFieldDesc KitDescriptionOf(const PhysicsHeightFieldDescription& description)
{
    KitHeightFieldDesc desc;
    desc.rows = description.rows;
    desc.columns = description.columns;
    desc.stride = description.sampleStride;
    desc.samples = description.samples;
    desc.thickness = description.thickness;
    return desc;
}
} // namespace

PhysicsHeightField* CreatePhysicsHeightField(const PhysicsHeightFieldDescription& description)
{
    if (description.format != PhysicsHeightFieldDescription::kFormatS16TM)
        return nullptr;
    return reinterpret_cast<PhysicsHeightField*>(KitHeightField::Create(KitDescriptionOf(description)));
}

void ModifyPhysicsHeightFieldSamples(PhysicsHeightField* field, int32_t row, int32_t column,
    const PhysicsHeightFieldDescription& description)
{
    // A null field or any other sample format leaves the samples as they were, with no report from
    // here.
    if (field != nullptr && description.format == PhysicsHeightFieldDescription::kFormatS16TM)
        KitHeightFieldOf(field)->ModifySamples(row, column, KitDescriptionOf(description));
}

void ReleasePhysicsHeightField(PhysicsHeightField* field)
{
    if (field != nullptr)
        KitHeightFieldOf(field)->Release();
}
