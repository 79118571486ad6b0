#pragma once
// The immediate mesh draws of the script graphics calls: they draw with the pass the last script
// material SetPass applied, refusing when there was none or it failed, and with the current
// camera's view when a camera renders. Main thread.
#include <cstdint>

class Mesh;
class Matrix4x4f;
struct Quaternionf;
struct Vector3f;

namespace Graphics
{
/// Draws sub-mesh `subMeshIndex` (-1: every sub-mesh) of `mesh` with `matrix` (transform type 1).
void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix);
/// The same with the matrix built from `position` and `rotation` (transform type 0).
void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation);
}
