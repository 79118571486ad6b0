#pragma once
// A 4x4 float matrix. Column-major: element (row r, column c) sits at m_Data[r + 4 * c]. It
// multiplies column vectors (p' = M * p), so the translation is column 3 (elements 12, 13, 14), an
// affine matrix has the last row (0, 0, 0, 1) in elements 3, 7, 11, 15, and a product A * B
// applies B first. Projections follow the OpenGL convention: the camera looks along -Z and clip
// depth runs from -1 at the near plane to +1 at the far plane.
// A pure value type: every operation may be called from any thread.
#include <cstddef> // size_t of the batch transforms

class Matrix3x3f;
struct Quaternionf;
struct Vector3f;
struct Vector4f;

/// The planes of a projection: the arguments of SetFrustum or SetOrtho.
struct FrustumExtents
{
    float left;
    float right;
    float bottom;
    float top;
    float near;
    float far;
};

/// How a transform's upper 3x3 scales.
enum TransformScaleKind
{
    kTransformScaleUnit = 0,
    kTransformScaleUniform = 1,
    kTransformScaleNonUniform = 2, // also a degenerate (zero) axis
};

class Matrix4x4f
{
public:
    /// Storage in column-major order.
    float m_Data[16];

    /// Unit diagonal, zeros elsewhere; constant-initialised, so valid in every static initialiser.
    static const Matrix4x4f identity;

    /// Leaves the elements uninitialised, as a plain array would.
    Matrix4x4f() = default;
    /// The sixteen elements given row by row (as the matrix is written on paper).
    constexpr Matrix4x4f(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
        float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m_Data{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33}
    {
    }
    /// The sixteen elements in storage (column-major) order.
    explicit Matrix4x4f(const float data[16]);
    /// Embeds a 3x3 matrix as FromMatrix3x3 does.
    explicit Matrix4x4f(const Matrix3x3f& other) { FromMatrix3x3(other); }

    /// Element (row, column).
    float& Get(int row, int column) { return m_Data[row + 4 * column]; }
    /// Element (row, column).
    float Get(int row, int column) const { return m_Data[row + 4 * column]; }
    /// Writes element (row, column).
    void Set(int row, int column, float value) { m_Data[row + 4 * column] = value; }
    /// Element (row, column).
    float& operator()(int row, int column) { return m_Data[row + 4 * column]; }
    /// Element (row, column).
    float operator()(int row, int column) const { return m_Data[row + 4 * column]; }
    /// Element by storage index (r + 4 * c).
    float& operator[](int index) { return m_Data[index]; }
    /// Element by storage index (r + 4 * c).
    float operator[](int index) const { return m_Data[index]; }
    /// The sixteen floats in storage order.
    float* GetPtr() { return m_Data; }
    /// The sixteen floats in storage order.
    const float* GetPtr() const { return m_Data; }

    /// Column `column` (0..3).
    Vector4f GetColumn(int column) const;
    /// Writes column `column` (0..3).
    void SetColumn(int column, const Vector4f& value);
    /// Row `row` (0..3).
    Vector4f GetRow(int row) const;
    /// Writes row `row` (0..3).
    void SetRow(int row, const Vector4f& value);
    /// The first three rows of column 0, 1 or 2: the image of that axis without translation.
    Vector3f GetAxis(int axis) const;
    /// The translation (elements 12, 13, 14).
    Vector3f GetPosition() const;
    /// Writes the translation (elements 12, 13, 14) and nothing else.
    void SetPosition(const Vector3f& position);

    /// Identity.
    Matrix4x4f& SetIdentity();
    /// All zero.
    Matrix4x4f& SetZero();
    /// Upper-left 3x3 from `other`; elements 3, 7, 11, 12, 13, 14 zero and element 15 one.
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& other);
    /// Identity with column 3 = (t, 1).
    Matrix4x4f& SetTranslate(const Vector3f& t);
    /// diag(s.x, s.y, s.z, 1).
    Matrix4x4f& SetScale(const Vector3f& s);
    /// Columns 0..2 = x, y, z; no translation.
    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// Columns 0..2 = x, y, z and column 3 = (position, 1).
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// Rows 0..2 = x, y, z (the inverse of an orthonormal basis); no translation.
    Matrix4x4f& SetAxesAsRows(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// T * R for a unit quaternion.
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    /// T * R * S for a unit quaternion.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    /// The inverse of T * R for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    /// The rotation taking unit `from` to unit `to`; no translation.
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    /// M = M * diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    /// M = M * T(t).
    Matrix4x4f& Translate(const Vector3f& t);
    /// M = M * other (the four-wide product).
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);
    /// M = M * other.
    Matrix4x4f& operator*=(const Matrix4x4f& other) { return MultiplyInPlace(other); }
    /// out = M * other from the 3x4 parts; out's last row is (0, 0, 0, 1). `out` may alias either.
    void MultiplyAffine(const Matrix4x4f& other, Matrix4x4f& out) const;
    /// Transposes in place.
    Matrix4x4f& Transpose();
    /// The determinant, evaluated in double precision.
    float GetDeterminant() const;
    /// General inverse by Gauss-Jordan elimination. Fails (false, `out` all zeros) only on an
    /// exactly zero pivot. `out` may be this matrix.
    bool Invert(Matrix4x4f& out) const;
    /// Inverse of an affine matrix [R t; 0 1]. Fails (false, `out` all zeros) when det(R)^2 <
    /// 1e-25. `out` may be this matrix.
    bool InvertAffine(Matrix4x4f& out) const;

    /// Whether every element lies within `tolerance` of the identity's.
    bool IsIdentity(float tolerance = 1e-5f) const;
    /// Elements 3, 7, 11 exactly 0 and |element 15| exactly 1.
    bool IsValidTRS() const;
    /// Lengths of columns 0..2; x negated when the upper 3x3 has a negative determinant.
    Vector3f GetLossyScale() const;

    /// Perspective projection; `fovY` in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    /// Perspective projection from the cotangent of the half field of view (aspect 1).
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    /// Orthographic projection of the box (left..right, bottom..top, near..far).
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// Perspective projection of the frustum whose near rectangle is (left..right, bottom..top).
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    /// Rebuilds the projection for new near and far planes; a perspective one is taken as a
    /// frustum whose near plane is `currentNear`.
    Matrix4x4f& AdjustDepthRange(float currentNear, float newNear, float newFar);

    /// M * (p, 1) without the perspective row (affine transform of a point).
    Vector3f MultiplyPoint3(const Vector3f& p) const;
    /// M * (v, 0): the upper 3x3 applied to a direction.
    Vector3f MultiplyVector3(const Vector3f& v) const;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{
    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

/// out = a * b (applies b first), four lanes wide. All inputs are read before `out` is written,
/// so `out` may be `a` or `b`.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
/// a * b (applies b first).
Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);
/// Copies the sixteen floats of `src` into `dst` in index order; `dst` may be `src`.
void CopyMatrix4x4(Matrix4x4f& dst, const Matrix4x4f& src);

/// Whether all sixteen elements differ by at most `tolerance`.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-5f);
/// Unit, uniform or non-uniform scale of the upper 3x3 (engine callers pass 1e-5).
TransformScaleKind ComputeTransformScaleKind(const Matrix4x4f& m, float tolerance = 1e-5f);
/// The planes of an orthographic or perspective projection.
FrustumExtents DecomposeProjection(const Matrix4x4f& m);

/// out[i] = M3x3 * in[i].
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
/// out[i] = M3x3 * in[i], each pointer advanced by its byte stride (interleaved vertex data).
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);
/// out[i] = M3x4 * (in[i], 1).
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
/// out[i] = M3x4 * (in[i], 1), each pointer advanced by its byte stride (interleaved vertex data).
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);

/// Number of fields of the stored form.
constexpr int kMatrix4x4fFieldCount = 16;
/// Field name of the stored form at position `field` (0..15): "e00", "e01", ... written row by row.
const char* GetMatrix4x4fFieldName(int field);
/// Storage index of the element stored at position `field` (0..15): "e01" (field 1) is index 4.
constexpr int GetMatrix4x4fFieldElementIndex(int field) { return (field / 4) + 4 * (field % 4); }
