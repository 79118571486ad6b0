// The internal calls of MeshFilter: the mesh reference it hands to the GameObject's MeshRenderer,
// and the filter's own copy of the mesh.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"

namespace
{
MeshFilter& MeshFilterOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<MeshFilter>(self);
}

ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(MeshFilterOrRaise(self).GetSharedMesh());
}

void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshFilterOrRaise(self).SetSharedMesh(GetInstanceIDOfWrapper(mesh));
}

ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(MeshFilterOrRaise(self).GetInstantiatedMesh());
}

// The filter keeps one mesh reference: the mesh a script sets becomes the filter's own (the next
// get_mesh copies it only when it belongs to another owner).
void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshFilterOrRaise(self).SetSharedMesh(GetInstanceIDOfWrapper(mesh));
}
} // namespace

#include "MeshFilterBindings.gen.h"
