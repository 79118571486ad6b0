// A shader asset, and the script side of the global shader state: the global property values
// every draw falls back to, the global keywords, the global maximum LOD and render pipeline, and
// lookups by name.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class Shader : Object
    {
        public static void SetGlobalFloat(string name, float value) { SetGlobalFloatImpl(PropertyToID(name), value); }
        public static void SetGlobalFloat(int nameID, float value) { SetGlobalFloatImpl(nameID, value); }
        public static void SetGlobalInt(string name, int value) { SetGlobalIntImpl(PropertyToID(name), value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalIntImpl(nameID, value); }
        public static void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(PropertyToID(name), value); }
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(nameID, ref value); }
        public static void SetGlobalColor(string name, Color value) { SetGlobalColor(PropertyToID(name), value); }
        public static void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColorImpl(nameID, ref value); }
        public static void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(PropertyToID(name), value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(nameID, ref value); }
        public static void SetGlobalTexture(string name, Texture value) { SetGlobalTextureImpl(PropertyToID(name), value); }
        public static void SetGlobalTexture(int nameID, Texture value) { SetGlobalTextureImpl(nameID, value); }
        public static void SetGlobalBuffer(string name, ComputeBuffer buffer) { SetGlobalBuffer(PropertyToID(name), buffer); }

        public static void SetGlobalFloatArray(string name, float[] values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(string name, List<float> values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(int nameID, float[] values)
        {
            CheckGlobalValues(values);
            SetGlobalFloatArrayImpl(nameID, values, values.Length);
        }
        public static void SetGlobalFloatArray(int nameID, List<float> values)
        {
            CheckGlobalValues(values);
            SetGlobalFloatArrayImpl(nameID, (float[])ExtractArrayFromList(values), values.Count);
        }
        public static void SetGlobalVectorArray(string name, Vector4[] values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(string name, List<Vector4> values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values)
        {
            CheckGlobalValues(values);
            SetGlobalVectorArrayImpl(nameID, values, values.Length);
        }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values)
        {
            CheckGlobalValues(values);
            SetGlobalVectorArrayImpl(nameID, (Vector4[])ExtractArrayFromList(values), values.Count);
        }
        public static void SetGlobalMatrixArray(string name, Matrix4x4[] values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(string name, List<Matrix4x4> values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values)
        {
            CheckGlobalValues(values);
            SetGlobalMatrixArrayImpl(nameID, values, values.Length);
        }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values)
        {
            CheckGlobalValues(values);
            SetGlobalMatrixArrayImpl(nameID, (Matrix4x4[])ExtractArrayFromList(values), values.Count);
        }

        public static float GetGlobalFloat(string name) { return GetGlobalFloatImpl(PropertyToID(name)); }
        public static float GetGlobalFloat(int nameID) { return GetGlobalFloatImpl(nameID); }
        public static int GetGlobalInt(string name) { return GetGlobalIntImpl(PropertyToID(name)); }
        public static int GetGlobalInt(int nameID) { return GetGlobalIntImpl(nameID); }
        public static Vector4 GetGlobalVector(string name) { return GetGlobalVector(PropertyToID(name)); }
        public static Vector4 GetGlobalVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetGlobalVectorImpl(nameID, out value);
            return value;
        }
        public static Color GetGlobalColor(string name) { return GetGlobalColor(PropertyToID(name)); }
        public static Color GetGlobalColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetGlobalColorImpl(nameID, out value);
            return value;
        }
        public static Matrix4x4 GetGlobalMatrix(string name) { return GetGlobalMatrix(PropertyToID(name)); }
        public static Matrix4x4 GetGlobalMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetGlobalMatrixImpl(nameID, out value);
            return value;
        }
        public static Texture GetGlobalTexture(string name) { return GetGlobalTextureImpl(PropertyToID(name)); }
        public static Texture GetGlobalTexture(int nameID) { return GetGlobalTextureImpl(nameID); }

        public static float[] GetGlobalFloatArray(string name) { return GetGlobalFloatArrayImpl(PropertyToID(name)); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { GetGlobalFloatArrayImplList(nameID, values); }
        public static void GetGlobalFloatArray(string name, List<float> values) { GetGlobalFloatArrayImplList(PropertyToID(name), values); }
        public static Vector4[] GetGlobalVectorArray(string name) { return GetGlobalVectorArrayImpl(PropertyToID(name)); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { GetGlobalVectorArrayImplList(nameID, values); }
        public static void GetGlobalVectorArray(string name, List<Vector4> values) { GetGlobalVectorArrayImplList(PropertyToID(name), values); }
        public static Matrix4x4[] GetGlobalMatrixArray(string name) { return GetGlobalMatrixArrayImpl(PropertyToID(name)); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(nameID, values); }
        public static void GetGlobalMatrixArray(string name, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(PropertyToID(name), values); }

        static void CheckGlobalValues(object values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
        }
    }
}
