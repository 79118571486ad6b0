// The internal calls of the occlusion components, over the components themselves: an area's centre
// and size are stored as given (neither moves the other), and a portal's open state goes through
// the portal, which tells the loaded occlusion data while it is bound.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"

namespace
{
OcclusionArea& AreaOrRaise(ScriptingObjectPtr self) { return NativeOrRaise<OcclusionArea>(self); }

void OcclusionArea_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = AreaOrRaise(self).GetCenter();
}

void OcclusionArea_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = AreaOrRaise(self).GetSize();
}

void OcclusionArea_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const Vector3f center = *value;
    AreaOrRaise(self).SetCenter(center);
}

void OcclusionArea_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const Vector3f size = *value;
    AreaOrRaise(self).SetSize(size);
}

bool OcclusionPortal_get_open(ScriptingObjectPtr self) { return NativeOrRaise<OcclusionPortal>(self).GetOpen(); }

void OcclusionPortal_set_open(ScriptingObjectPtr self, uint8_t value) { NativeOrRaise<OcclusionPortal>(self).SetOpen(value != 0); }
} // namespace

#include "OcclusionBindings.gen.h"
