// The arithmetic of Matrix4x4 that scripts compute themselves: element access by index and by
// row and column, rows and columns, products with matrices and vectors, and point and direction
// transforms. Inversion, transposition and the builders are the engine's (Matrix4x4Operations.cs).
using System;

namespace QueltEngine
{
    public partial struct Matrix4x4 : IEquatable<Matrix4x4>
    {
        public Matrix4x4(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
        {
            m00 = column0.x; m10 = column0.y; m20 = column0.z; m30 = column0.w;
            m01 = column1.x; m11 = column1.y; m21 = column1.z; m31 = column1.w;
            m02 = column2.x; m12 = column2.y; m22 = column2.z; m32 = column2.w;
            m03 = column3.x; m13 = column3.y; m23 = column3.z; m33 = column3.w;
        }

        public static Matrix4x4 zero { get { return new Matrix4x4(); } }

        public static Matrix4x4 identity
        {
            get
            {
                return new Matrix4x4(new Vector4(1f, 0f, 0f, 0f), new Vector4(0f, 1f, 0f, 0f), new Vector4(0f, 0f, 1f, 0f),
                    new Vector4(0f, 0f, 0f, 1f));
            }
        }

        /// The element at row + 4 * column (column-major order), 0..15.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m00; case 1: return m10; case 2: return m20; case 3: return m30;
                    case 4: return m01; case 5: return m11; case 6: return m21; case 7: return m31;
                    case 8: return m02; case 9: return m12; case 10: return m22; case 11: return m32;
                    case 12: return m03; case 13: return m13; case 14: return m23; case 15: return m33;
                    default: throw new IndexOutOfRangeException("Invalid Matrix4x4 index " + index + ": it must be 0 to 15");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m00 = value; break; case 1: m10 = value; break; case 2: m20 = value; break; case 3: m30 = value; break;
                    case 4: m01 = value; break; case 5: m11 = value; break; case 6: m21 = value; break; case 7: m31 = value; break;
                    case 8: m02 = value; break; case 9: m12 = value; break; case 10: m22 = value; break; case 11: m32 = value; break;
                    case 12: m03 = value; break; case 13: m13 = value; break; case 14: m23 = value; break; case 15: m33 = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Matrix4x4 index " + index + ": it must be 0 to 15");
                }
            }
        }

        /// Row and column each 0..3.
        public float this[int row, int column]
        {
            get { return this[ElementIndex(row, column)]; }
            set { this[ElementIndex(row, column)] = value; }
        }

        static int ElementIndex(int row, int column)
        {
            if (row < 0 || row > 3 || column < 0 || column > 3)
                throw new IndexOutOfRangeException("Invalid Matrix4x4 row " + row + " or column " + column + ": each must be 0 to 3");
            return row + column * 4;
        }

        static void CheckLine(string what, int index)
        {
            if (index < 0 || index > 3)
                throw new IndexOutOfRangeException("Invalid Matrix4x4 " + what + " " + index + ": it must be 0 to 3");
        }

        public Vector4 GetColumn(int index)
        {
            CheckLine("column", index);
            return new Vector4(this[0, index], this[1, index], this[2, index], this[3, index]);
        }

        public Vector4 GetRow(int index)
        {
            CheckLine("row", index);
            return new Vector4(this[index, 0], this[index, 1], this[index, 2], this[index, 3]);
        }

        public void SetColumn(int index, Vector4 column)
        {
            CheckLine("column", index);
            this[0, index] = column.x;
            this[1, index] = column.y;
            this[2, index] = column.z;
            this[3, index] = column.w;
        }

        public void SetRow(int index, Vector4 row)
        {
            CheckLine("row", index);
            this[index, 0] = row.x;
            this[index, 1] = row.y;
            this[index, 2] = row.z;
            this[index, 3] = row.w;
        }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 product = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                {
                    product[row, column] = lhs[row, 0] * rhs[0, column] + lhs[row, 1] * rhs[1, column] + lhs[row, 2] * rhs[2, column]
                        + lhs[row, 3] * rhs[3, column];
                }
            }
            return product;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 vector)
        {
            return new Vector4(
                lhs.m00 * vector.x + lhs.m01 * vector.y + lhs.m02 * vector.z + lhs.m03 * vector.w,
                lhs.m10 * vector.x + lhs.m11 * vector.y + lhs.m12 * vector.z + lhs.m13 * vector.w,
                lhs.m20 * vector.x + lhs.m21 * vector.y + lhs.m22 * vector.z + lhs.m23 * vector.w,
                lhs.m30 * vector.x + lhs.m31 * vector.y + lhs.m32 * vector.z + lhs.m33 * vector.w);
        }

        /// The point transformed with the projective divide by its w.
        public Vector3 MultiplyPoint(Vector3 point)
        {
            Vector3 result = MultiplyPoint3x4(point);
            float w = m30 * point.x + m31 * point.y + m32 * point.z + m33;
            w = 1f / w;
            return new Vector3(result.x * w, result.y * w, result.z * w);
        }

        /// The point transformed by the upper 3x4 part: rotation, scale and translation, no divide.
        public Vector3 MultiplyPoint3x4(Vector3 point)
        {
            return new Vector3(
                m00 * point.x + m01 * point.y + m02 * point.z + m03,
                m10 * point.x + m11 * point.y + m12 * point.z + m13,
                m20 * point.x + m21 * point.y + m22 * point.z + m23);
        }

        /// The direction transformed by the upper 3x3 part: no translation.
        public Vector3 MultiplyVector(Vector3 vector)
        {
            return new Vector3(
                m00 * vector.x + m01 * vector.y + m02 * vector.z,
                m10 * vector.x + m11 * vector.y + m12 * vector.z,
                m20 * vector.x + m21 * vector.y + m22 * vector.z);
        }

        public static Matrix4x4 Translate(Vector3 vector) { return TRS(vector, Quaternion.identity, Vector3.one); }
        public static Matrix4x4 Rotate(Quaternion q) { return TRS(Vector3.zero, q, Vector3.one); }
        public static Matrix4x4 Scale(Vector3 vector) { return TRS(Vector3.zero, Quaternion.identity, vector); }
        public void SetTRS(Vector3 pos, Quaternion q, Vector3 s) { this = TRS(pos, q, s); }

        public static bool operator ==(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            return lhs.GetColumn(0) == rhs.GetColumn(0) && lhs.GetColumn(1) == rhs.GetColumn(1) && lhs.GetColumn(2) == rhs.GetColumn(2)
                && lhs.GetColumn(3) == rhs.GetColumn(3);
        }

        public static bool operator !=(Matrix4x4 lhs, Matrix4x4 rhs) { return !(lhs == rhs); }

        /// Exact: a hash cannot follow the tolerance of ==.
        public bool Equals(Matrix4x4 other)
        {
            return GetColumn(0).Equals(other.GetColumn(0)) && GetColumn(1).Equals(other.GetColumn(1)) && GetColumn(2).Equals(other.GetColumn(2))
                && GetColumn(3).Equals(other.GetColumn(3));
        }

        public override bool Equals(object other) { return other is Matrix4x4 && Equals((Matrix4x4)other); }

        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^ (GetColumn(3).GetHashCode() >> 1);
        }

        public override string ToString() { return ToString("F5"); }

        public string ToString(string format)
        {
            return GetRow(0).ToString(format) + "\n" + GetRow(1).ToString(format) + "\n" + GetRow(2).ToString(format) + "\n"
                + GetRow(3).ToString(format) + "\n";
        }
    }
}
