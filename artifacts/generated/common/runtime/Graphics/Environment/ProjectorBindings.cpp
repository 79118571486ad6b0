// The internal calls of Projector, over the component itself. A projection setter stores its value
// and then runs the component's consistency check, which moves near, far, the field of view, the
// aspect and the orthographic size silently away from values that would collapse the frustum; the
// script reads back the corrected value. The material crosses as its instance ID.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Rendering/Culling/Projector.h"

namespace
{
Projector& ProjectorOrRaise(ScriptingObjectPtr self) { return NativeOrRaise<Projector>(self); }

/// Stores through `set`, then checks the projection.
template<class Value>
void ProjectorSetAndCheck(ScriptingObjectPtr self, void (Projector::*set)(Value), Value value)
{
    Projector& projector = ProjectorOrRaise(self);
    (projector.*set)(value);
    projector.CheckConsistency();
}

float Projector_get_nearClipPlane(ScriptingObjectPtr self) { return ProjectorOrRaise(self).GetNearClipPlane(); }

float Projector_get_farClipPlane(ScriptingObjectPtr self) { return ProjectorOrRaise(self).GetFarClipPlane(); }

float Projector_get_fieldOfView(ScriptingObjectPtr self) { return ProjectorOrRaise(self).GetFieldOfView(); }

float Projector_get_aspectRatio(ScriptingObjectPtr self) { return ProjectorOrRaise(self).GetAspectRatio(); }

float Projector_get_orthographicSize(ScriptingObjectPtr self) { return ProjectorOrRaise(self).GetOrthographicSize(); }

void Projector_set_nearClipPlane(ScriptingObjectPtr self, float value)
{
    ProjectorSetAndCheck(self, &Projector::SetNearClipPlane, value);
}

void Projector_set_farClipPlane(ScriptingObjectPtr self, float value)
{
    ProjectorSetAndCheck(self, &Projector::SetFarClipPlane, value);
}

void Projector_set_fieldOfView(ScriptingObjectPtr self, float value)
{
    ProjectorSetAndCheck(self, &Projector::SetFieldOfView, value);
}

void Projector_set_aspectRatio(ScriptingObjectPtr self, float value)
{
    ProjectorSetAndCheck(self, &Projector::SetAspectRatio, value);
}

void Projector_set_orthographicSize(ScriptingObjectPtr self, float value)
{
    ProjectorSetAndCheck(self, &Projector::SetOrthographicSize, value);
}

bool Projector_get_orthographic(ScriptingObjectPtr self) { return ProjectorOrRaise(self).GetOrthographic(); }

void Projector_set_orthographic(ScriptingObjectPtr self, uint8_t value)
{
    ProjectorSetAndCheck(self, &Projector::SetOrthographic, value != 0);
}

int32_t Projector_get_ignoreLayers(ScriptingObjectPtr self) { return int32_t(ProjectorOrRaise(self).GetIgnoreLayers()); }

void Projector_set_ignoreLayers(ScriptingObjectPtr self, int32_t mask) { ProjectorOrRaise(self).SetIgnoreLayers(uint32_t(mask)); }

ScriptingObjectPtr Projector_get_material(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(ProjectorOrRaise(self).GetMaterialID());
}

void Projector_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    const int32_t materialID = GetInstanceIDOfWrapper(material);
    ProjectorOrRaise(self).SetMaterialID(materialID);
}
} // namespace

#include "ProjectorBindings.gen.h"
