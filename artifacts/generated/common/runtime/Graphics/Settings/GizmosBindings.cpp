// The internal calls of the static Gizmos class. Gizmos are an authoring aid that the player
// never draws, so the draws read none of their arguments and the state setters store nothing.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
void Gizmos_INTERNAL_CALL_DrawLine(const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawWireSphere(const void*, float) {}
void Gizmos_INTERNAL_CALL_DrawSphere(const void*, float) {}
void Gizmos_INTERNAL_CALL_DrawWireCube(const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawCube(const void*, const void*) {}
void Gizmos_INTERNAL_CALL_DrawMesh(ScriptingObjectPtr, const void*, const void*, const void*, int32_t) {}
void Gizmos_INTERNAL_CALL_DrawWireMesh(ScriptingObjectPtr, const void*, const void*, const void*, int32_t) {}
void Gizmos_INTERNAL_CALL_DrawIcon(const void*, ScriptingStringPtr, uint8_t) {}
void Gizmos_INTERNAL_CALL_DrawGUITexture(const void*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingObjectPtr) {}
void Gizmos_INTERNAL_CALL_DrawFrustum(const void*, float, float, float, float) {}

void Gizmos_INTERNAL_get_color(ColorRGBAf* value)
{
    *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}
void Gizmos_INTERNAL_set_color(const ColorRGBAf*) {}

void Gizmos_INTERNAL_get_matrix(Matrix4x4f* value)
{
    *value = Matrix4x4f::identity;
}
void Gizmos_INTERNAL_set_matrix(const Matrix4x4f*) {}
} // namespace

#include "GizmosBindings.gen.h"
