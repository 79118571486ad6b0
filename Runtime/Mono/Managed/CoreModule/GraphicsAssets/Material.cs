// The managed material: constructors over the engine's creation calls, and the public property
// accessors by interned name ID over the internal calls (structs travel by reference, array
// setters pass their length beside the array, list getters fill the caller's list in place).
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    /// How a material's emission takes part in global illumination.
    [Flags]
    public enum MaterialGlobalIlluminationFlags
    {
        None = 0,
        RealtimeEmissive = 1,
        BakedEmissive = 2,
        AnyEmissive = 3,
        EmissiveIsBlack = 4,
    }

    public partial class Material
    {
        // For the kinds of material the engine alone makes (procedural materials).
        internal Material() {}

        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }

        public Material(Material source) { Internal_CreateWithMaterial(this, source); }

        /// Materials are no longer made from shader text: this logs an error and makes a material
        /// on the error shader.
        public Material(string contents) { Internal_CreateWithString(this, contents); }

        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetInt(int nameID, int value) { SetIntImpl(nameID, value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public int GetInt(int nameID) { return GetIntImpl(nameID); }

        public Color GetColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetColorImpl(this, nameID, out value);
            return value;
        }

        public Vector4 GetVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetVectorImpl(this, nameID, out value);
            return value;
        }

        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrixImpl(this, nameID, out value);
            return value;
        }

        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetColorArray(int nameID, Color[] values) { SetColorArrayImpl(nameID, values, values == null ? 0 : values.Length); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values, values == null ? 0 : values.Length); }

        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImpl(nameID, (float[])ExtractArrayFromList(values), ListCount(values)); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImpl(nameID, (Vector4[])ExtractArrayFromList(values), ListCount(values)); }
        public void SetColorArray(int nameID, List<Color> values) { SetColorArrayImpl(nameID, (Color[])ExtractArrayFromList(values), ListCount(values)); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImpl(nameID, (Matrix4x4[])ExtractArrayFromList(values), ListCount(values)); }

        /// Null when the material stores no such array.
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public Color[] GetColorArray(int nameID) { return GetColorArrayImpl(nameID); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }

        /// Fills `values` with the stored array (empty when none).
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public void GetColorArray(int nameID, List<Color> values) { GetColorArrayImplList(nameID, values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }

        public void SetTextureOffset(int nameID, Vector2 value) { INTERNAL_CALL_SetTextureOffsetImpl(this, nameID, ref value); }
        public void SetTextureScale(int nameID, Vector2 value) { INTERNAL_CALL_SetTextureScaleImpl(this, nameID, ref value); }

        public Vector2 GetTextureOffset(int nameID)
        {
            Vector4 scaleAndOffset = GetTextureScaleAndOffset(nameID);
            return new Vector2(scaleAndOffset.z, scaleAndOffset.w);
        }

        public Vector2 GetTextureScale(int nameID)
        {
            Vector4 scaleAndOffset = GetTextureScaleAndOffset(nameID);
            return new Vector2(scaleAndOffset.x, scaleAndOffset.y);
        }

        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }

        Vector4 GetTextureScaleAndOffset(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetTextureScaleAndOffsetImpl(this, nameID, out value);
            return value;
        }

        static int ListCount<T>(List<T> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            return values.Count;
        }
    }
}
