// The internal calls of MeshRenderer: the mesh that lends extra vertex streams to its draws.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(NativeOrRaise<MeshRenderer>(self).GetAdditionalVertexStreamsID());
}

// A wrapper whose mesh is gone stores none, as null does.
void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    NativeOrRaise<MeshRenderer>(self).SetAdditionalVertexStreams(NativeOrNull<Mesh>(mesh));
}
} // namespace

#include "MeshRendererBindings.gen.h"
