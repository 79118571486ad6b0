// The generated-style internal calls of Mesh: a missing mesh is reported as the null argument
// "_quelt_self"; an exception the mesh operation raises reaches the script unchanged.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"

namespace
{
// Each binding below resolves its self through this call before it does anything else, so the mesh
// functions always receive a real mesh and the null-argument exception comes before any other
// effect.
Mesh& MeshSelfOrRaise(ScriptingObjectPtr self)
{
    return NativeSelfOrRaise<Mesh>(self);
}

bool MeshBinding_get_isReadable(ScriptingObjectPtr self)
{
    return Mesh_get_isReadable(MeshSelfOrRaise(self));
}

bool MeshBinding_get_canAccess(ScriptingObjectPtr self)
{
    return Mesh_get_canAccess(MeshSelfOrRaise(self));
}

int32_t MeshBinding_get_vertexCount(ScriptingObjectPtr self)
{
    return Mesh_get_vertexCount(MeshSelfOrRaise(self));
}

int32_t MeshBinding_get_subMeshCount(ScriptingObjectPtr self)
{
    return Mesh_get_subMeshCount(MeshSelfOrRaise(self));
}

void MeshBinding_set_subMeshCount(ScriptingObjectPtr self, int32_t count)
{
    Mesh_set_subMeshCount(MeshSelfOrRaise(self), count);
}

uint32_t MeshBinding_GetIndexStartImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    // The submesh index is passed on as it came; the range is left to the mesh call. The cast only
    // adapts its result to the unsigned type of the binding.
    return static_cast<uint32_t>(Mesh_GetIndexStartImpl(MeshSelfOrRaise(self), subMesh));
}

uint32_t MeshBinding_GetIndexCountImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    return static_cast<uint32_t>(Mesh_GetIndexCountImpl(MeshSelfOrRaise(self), subMesh));
}

void MeshBinding_ClearImpl(ScriptingObjectPtr self, bool keepVertexLayout)
{
    // Clears through the mesh's own member, with the flag passed on unchanged.
    MeshSelfOrRaise(self).Clear(keepVertexLayout);
}

void MeshBinding_RecalculateBoundsImpl(ScriptingObjectPtr self)
{
    Mesh_RecalculateBoundsImpl(MeshSelfOrRaise(self));
}

void MeshBinding_RecalculateNormalsImpl(ScriptingObjectPtr self)
{
    Mesh_RecalculateNormalsImpl(MeshSelfOrRaise(self));
}

void MeshBinding_RecalculateTangentsImpl(ScriptingObjectPtr self)
{
    Mesh_RecalculateTangentsImpl(MeshSelfOrRaise(self));
}

void MeshBinding_MarkDynamicImpl(ScriptingObjectPtr self)
{
    MeshSelfOrRaise(self).MarkDynamic();
}

// Without a device there is nothing to upload to; the CPU copies stay.
void MeshBinding_UploadMeshDataImpl(ScriptingObjectPtr self, bool markNoLongerReadable)
{
    // The mesh is resolved before the device is looked up, so a missing mesh raises even when
    // there is no device. With no device the flag has no effect either, because it is only used by
    // the upload.
    Mesh& mesh = MeshSelfOrRaise(self);
    if (GfxDevice* device = GetGfxDevice())
        mesh.UploadMeshData(*device, markNoLongerReadable);
}

void MeshBinding_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
{
    Mesh_PrintErrorCantAccessChannel(MeshSelfOrRaise(self), channel);
}

int32_t MeshBinding_get_vertexBufferCount(ScriptingObjectPtr self)
{
    return Mesh_get_vertexBufferCount(MeshSelfOrRaise(self));
}

void* MeshBinding_GetNativeVertexBufferPtr(ScriptingObjectPtr self, int32_t bufferIndex)
{
    // The buffer index isn't checked here; it goes to the mesh call as given.
    return Mesh_GetNativeVertexBufferPtr(MeshSelfOrRaise(self), bufferIndex);
}

void* MeshBinding_GetNativeIndexBufferPtr(ScriptingObjectPtr self)
{
    return Mesh_GetNativeIndexBufferPtr(MeshSelfOrRaise(self));
}

int32_t MeshBinding_get_blendShapeCount(ScriptingObjectPtr self)
{
    return Mesh_get_blendShapeCount(MeshSelfOrRaise(self));
}

void MeshBinding_ClearBlendShapes(ScriptingObjectPtr self)
{
    Mesh_ClearBlendShapes(MeshSelfOrRaise(self));
}

// The index is checked here, before the name is copied, so that the raise leaves no string behind.
ScriptingStringPtr MeshBinding_GetBlendShapeName(ScriptingObjectPtr self, int32_t shapeIndex)
{
    Mesh& mesh = MeshSelfOrRaise(self);
    // With three blend shapes, 0 to 2 pass while -1 and 3 raise. The count comes from the same
    // mesh just before the name is read, so a mesh without blend shapes refuses every index.
    if (shapeIndex < 0 || shapeIndex >= Mesh_get_blendShapeCount(mesh))
        RaiseArgumentException("Blend shape index out of range.");
    // Stays null if the mesh doesn't supply a name, so the script then gets a null string and not
    // an empty one.
    ScriptingStringPtr result = nullptr;
    {
        // The native copy lives only inside this block; the managed string is made from it while
        // its text is still valid.
        core::string name;
        if (Mesh_GetBlendShapeName(mesh, shapeIndex, name))
            result = ScriptingStringFromUTF8(name.c_str());
    }
    return result;
}

int32_t MeshBinding_GetBlendShapeIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The mesh comes first, because a raise doesn't run destructors and would strand the converted
    // text. The text is a named local so that the pointer handed to the lookup stays valid for the
    // whole call.
    const Mesh& mesh = MeshSelfOrRaise(self);
    const core::string text = ScriptingStringToUTF8(name);
    return Mesh_GetBlendShapeIndex(mesh, text.c_str());
}

int32_t MeshBinding_GetBlendShapeFrameCount(ScriptingObjectPtr self, int32_t shapeIndex)
{
    return Mesh_GetBlendShapeFrameCount(MeshSelfOrRaise(self), shapeIndex);
}

float MeshBinding_GetBlendShapeFrameWeight(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex)
{
    // Both indices are passed on unchanged: shapeIndex picks the blend shape and frameIndex the
    // frame within it. An exception raised by the mesh call passes straight through, and no local
    // here needs cleaning up.
    return Mesh_GetBlendShapeFrameWeight(MeshSelfOrRaise(self), shapeIndex, frameIndex);
}
} // namespace

#include "MeshGeneratedBindings.gen.h"
