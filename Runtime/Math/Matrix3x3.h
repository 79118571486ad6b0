#pragma once
// A 3x3 float matrix for rotations, rotation-and-scale and normal matrices. Column-major: element
// (row r, column c) sits at m_Data[r + 3 * c]; it multiplies column vectors (v' = M * v), so a
// product A * B applies B first. A pure value type: every operation may be called from any thread.

class Matrix4x4f;
struct Vector3f;

class Matrix3x3f
{
public:
    /// Storage in column-major order.
    float m_Data[9];

    /// Unit diagonal, zeros elsewhere; constant-initialised, so valid in every static initialiser.
    static const Matrix3x3f identity;
    /// Nine zeros; constant-initialised.
    static const Matrix3x3f zero;

    /// Leaves the elements uninitialised, as a plain array would.
    Matrix3x3f() = default;
    /// The nine elements given row by row (as the matrix is written on paper).
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    /// The upper-left 3x3 of a 4x4 matrix.
    explicit Matrix3x3f(const Matrix4x4f& other) { FromMatrix4x4(other); }

    /// Element (row, column).
    float& Get(int row, int column) { return m_Data[row + 3 * column]; }
    /// Element (row, column).
    float Get(int row, int column) const { return m_Data[row + 3 * column]; }
    /// Writes element (row, column).
    void Set(int row, int column, float value) { m_Data[row + 3 * column] = value; }
    /// Element (row, column).
    float& operator()(int row, int column) { return m_Data[row + 3 * column]; }
    /// Element (row, column).
    float operator()(int row, int column) const { return m_Data[row + 3 * column]; }
    /// Element by storage index (r + 3 * c).
    float& operator[](int index) { return m_Data[index]; }
    /// Element by storage index (r + 3 * c).
    float operator[](int index) const { return m_Data[index]; }
    /// The nine floats in storage order.
    float* GetPtr() { return m_Data; }
    /// The nine floats in storage order.
    const float* GetPtr() const { return m_Data; }

    /// Column `column` (0..2) as a vector.
    Vector3f GetColumn(int column) const;
    /// Writes column `column` (0..2).
    void SetColumn(int column, const Vector3f& value);
    /// Row `row` (0..2) as a vector.
    Vector3f GetRow(int row) const;

    /// Identity.
    Matrix3x3f& SetIdentity();
    /// All zero.
    Matrix3x3f& SetZero();
    /// Copies the upper-left 3x3 of `other`.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& other);
    /// Columns 0, 1, 2 = x, y, z.
    Matrix3x3f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// Rows 0, 1, 2 = x, y, z.
    Matrix3x3f& SetAxesAsRows(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// diag(s.x, s.y, s.z).
    Matrix3x3f& SetScale(const Vector3f& s);
    /// M = M * diag(s): column i multiplied by component i of s.
    Matrix3x3f& Scale(const Vector3f& s);

    /// Multiplies all nine elements.
    Matrix3x3f& operator*=(float scale);
    /// M = M * other.
    Matrix3x3f& operator*=(const Matrix3x3f& other);
    /// M = M * (upper-left 3x3 of other).
    Matrix3x3f& operator*=(const Matrix4x4f& other);

    /// The determinant, as the six-term expansion along the first row's products.
    float GetDeterminant() const;
    /// Transposes in place.
    Matrix3x3f& Transpose();
    /// Inverts in place through the 4x4 general inverse; a singular matrix becomes all zeros and
    /// the result is false.
    bool Invert();
    /// Replaces M by the transpose of its inverse (the normal matrix); singular gives zeros.
    void InvertTranspose();
    /// Whether every element lies within `tolerance` of the identity's.
    bool IsIdentity(float tolerance = 1e-5f) const;

    /// M * v.
    Vector3f MultiplyVector3(const Vector3f& v) const;
    /// M * v (a 3x3 matrix moves points and directions alike).
    Vector3f MultiplyPoint3(const Vector3f& v) const;
    /// Transpose(M) * v: the inverse rotation for an orthonormal M.
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const;
};

inline constexpr Matrix3x3f Matrix3x3f::identity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Matrix3x3f Matrix3x3f::zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

/// a * b (applies b first).
Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
/// Whether all nine elements differ by at most `tolerance`.
bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance = 1e-5f);
