#pragma once
// The mesh draws of the script graphics calls. The immediate ones draw with the pass the last
// script material SetPass applied, refusing when there was none or it failed, and with the current
// camera's view when a camera renders. The scene ones draw nothing now: they create an
// intermediate renderer that the cameras (one camera, or every camera) draw. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

struct AABB;
class Camera;
class Material;
class Mesh;
class ShaderParameterSheet;
class Texture;
struct Quaternionf;
struct Vector3f;

/// The arguments record of the scene mesh draw, as scripts pass it.
struct DrawMeshMatrixArguments
{
    int32_t layer = 0;
    int32_t subMeshIndex = 0;
    Matrix4x4f matrix;
    int32_t shadowCastingMode = 0;
    /// Non-zero: receives shadows.
    int32_t receiveShadows = 0;
    /// The instance ID of a Transform, 0 for none.
    int32_t probeAnchor = 0;
    bool useLightProbes = false;
};

/// The arguments record of the screen-space texture draw, as scripts pass it.
struct DrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder = 0;
    int32_t rightBorder = 0;
    int32_t topBorder = 0;
    int32_t bottomBorder = 0;
    ColorRGBA32 color;
    /// -1 draws every pass.
    int32_t pass = -1;
    Texture* texture = nullptr;
    Material* material = nullptr;
};

namespace Graphics
{
/// Draws sub-mesh `subMeshIndex` (-1: every sub-mesh) of `mesh` with `matrix` (transform type 1).
void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix);
/// The same with the matrix built from `position` and `rotation` (transform type 0).
void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation);
/// An intermediate renderer of `mesh` for `camera` (null: every camera), with the record's values;
/// a probe anchor selects reflection-probe usage 3 with that anchor, light probes usage 1, and the
/// block (its hash brought up to date) becomes the renderer's property block.
void DrawMeshMatrix(const DrawMeshMatrixArguments& arguments, ShaderParameterSheet* properties, Material* material,
    Mesh* mesh, Camera* camera);
/// An instanced renderer of `mesh` for `camera` (null: every camera) drawing `count` instances
/// at `matrices` with a copy of the block. Nothing without a mesh or for fewer than one instance;
/// true when the renderer joined the frame.
bool DrawMeshInstanced(Mesh* mesh, int32_t subMeshIndex, Material* material, const Matrix4x4f* matrices, int32_t count,
    const ShaderParameterSheet* properties, int32_t shadowCastingMode, bool receiveShadows, int32_t layer,
    Camera* camera);
/// An indirect renderer of `mesh` within world `bounds` whose draw arguments lie at
/// `argumentOffset` in `argumentBuffer`, sharing the block (its hash brought up to date). Nothing
/// without a mesh or for an argument buffer of 0 (one without a device buffer).
bool DrawMeshInstancedIndirect(Mesh* mesh, int32_t subMeshIndex, Material* material, const AABB& bounds,
    ComputeBufferID argumentBuffer, int32_t argumentOffset, ShaderParameterSheet* properties,
    int32_t shadowCastingMode, bool receiveShadows, int32_t layer, Camera* camera);
/// The record's texture drawn in screen space with its borders at border scale 1.
void DrawTexture(const DrawTextureArguments& arguments);
}
