// The Matrix4x4 operations that the engine computes: inversion, transposition, decomposition and
// the transform and projection builders.
namespace QueltEngine
{
    public partial struct Matrix4x4
    {
        public Matrix4x4 inverse
        {
            get
            {
                Matrix4x4 value;
                INTERNAL_CALL_Inverse(ref this, out value);
                return value;
            }
        }

        public Matrix4x4 transpose
        {
            get
            {
                Matrix4x4 value;
                INTERNAL_CALL_Transpose(ref this, out value);
                return value;
            }
        }

        public static bool Inverse3DAffine(Matrix4x4 input, ref Matrix4x4 result) { return INTERNAL_CALL_Invert(ref input, out result); }

        public Quaternion rotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotation(ref this, out value);
                return value;
            }
        }

        public Vector3 lossyScale
        {
            get
            {
                Vector3 value;
                INTERNAL_get_lossyScale(ref this, out value);
                return value;
            }
        }

        public float determinant { get { return INTERNAL_CALL_Determinant(ref this); } }

        public FrustumPlanes decomposeProjection
        {
            get
            {
                FrustumPlanes value;
                INTERNAL_get_decomposeProjection(ref this, out value);
                return value;
            }
        }

        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            Matrix4x4 value;
            INTERNAL_CALL_TRS(ref pos, ref q, ref s, out value);
            return value;
        }

        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 value;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out value);
            return value;
        }

        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 value;
            INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out value);
            return value;
        }

        public static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up)
        {
            Matrix4x4 value;
            INTERNAL_CALL_LookAt(ref from, ref to, ref up, out value);
            return value;
        }

        public static Matrix4x4 Frustum(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 value;
            INTERNAL_CALL_FrustumInternal(left, right, bottom, top, zNear, zFar, out value);
            return value;
        }
    }
}
