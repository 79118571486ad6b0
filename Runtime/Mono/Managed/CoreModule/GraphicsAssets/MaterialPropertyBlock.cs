// Shader property values a script sets for renderers and draws to apply over their materials. The
// managed block owns one reference to its native property sheet, through the address in its first
// field: taken when it is made, dropped by its finalizer.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }

        ~MaterialPropertyBlock() { DestroyBlock(); }

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetInt(string name, int value) { SetFloatImpl(Shader.PropertyToID(name), (float)value); }
        public void SetInt(int nameID, int value) { SetFloatImpl(nameID, (float)value); }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public void SetTexture(string name, Texture value) { SetTextureImpl(Shader.PropertyToID(name), value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(string name, List<float> values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, float[] values)
        {
            CheckBlockValues(values);
            SetFloatArrayImpl(nameID, values, values.Length);
        }
        public void SetFloatArray(int nameID, List<float> values)
        {
            CheckBlockValues(values);
            SetFloatArrayImpl(nameID, (float[])ExtractArrayFromList(values), values.Count);
        }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(string name, List<Vector4> values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Vector4[] values)
        {
            CheckBlockValues(values);
            SetVectorArrayImpl(nameID, values, values.Length);
        }
        public void SetVectorArray(int nameID, List<Vector4> values)
        {
            CheckBlockValues(values);
            SetVectorArrayImpl(nameID, (Vector4[])ExtractArrayFromList(values), values.Count);
        }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(string name, List<Matrix4x4> values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values)
        {
            CheckBlockValues(values);
            SetMatrixArrayImpl(nameID, values, values.Length);
        }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values)
        {
            CheckBlockValues(values);
            SetMatrixArrayImpl(nameID, (Matrix4x4[])ExtractArrayFromList(values), values.Count);
        }

        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public int GetInt(string name) { return (int)GetFloatImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return (int)GetFloatImpl(nameID); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetVectorImpl(this, nameID, out value);
            return value;
        }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID)
        {
            Vector4 value = GetVector(nameID);
            return new Color(value.x, value.y, value.z, value.w);
        }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrixImpl(this, nameID, out value);
            return value;
        }
        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }

        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public void GetFloatArray(string name, List<float> values) { GetFloatArrayImplList(Shader.PropertyToID(name), values); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public void GetVectorArray(string name, List<Vector4> values) { GetVectorArrayImplList(Shader.PropertyToID(name), values); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }
        public void GetMatrixArray(string name, List<Matrix4x4> values) { GetMatrixArrayImplList(Shader.PropertyToID(name), values); }

        static void CheckBlockValues(object values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
        }
    }
}
