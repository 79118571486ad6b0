// The managed material: constructors over the engine's creation calls, the public property
// accessors by interned name ID over the internal calls (structs travel by reference, array
// setters pass their length beside the array, list getters fill the caller's list in place), and
// the same accessors by property name and on the conventional colour and main texture names.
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

        // The properties most shaders share, on their conventional names.
        public Color color
        {
            get { return GetColor(ColorNameID); }
            set { SetColor(ColorNameID, value); }
        }

        public Texture mainTexture
        {
            get { return GetTexture(MainTexNameID); }
            set { SetTexture(MainTexNameID, value); }
        }

        public Vector2 mainTextureOffset
        {
            get { return GetTextureOffset(MainTexNameID); }
            set { SetTextureOffset(MainTexNameID, value); }
        }

        public Vector2 mainTextureScale
        {
            get { return GetTextureScale(MainTexNameID); }
            set { SetTextureScale(MainTexNameID, value); }
        }

        // By name: each through the name's interned ID, so a name no shader declares behaves as
        // its ID does.
        public bool HasProperty(string name) { return HasProperty(Shader.PropertyToID(name)); }
        public void SetFloat(string name, float value) { SetFloat(Shader.PropertyToID(name), value); }
        public void SetInt(string name, int value) { SetInt(Shader.PropertyToID(name), value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetTexture(string name, Texture value) { SetTexture(Shader.PropertyToID(name), value); }
        public void SetBuffer(string name, ComputeBuffer value) { SetBuffer(Shader.PropertyToID(name), value); }
        public float GetFloat(string name) { return GetFloat(Shader.PropertyToID(name)); }
        public int GetInt(string name) { return GetInt(Shader.PropertyToID(name)); }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Texture GetTexture(string name) { return GetTexture(Shader.PropertyToID(name)); }

        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(string name, Color[] values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(string name, List<float> values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(string name, List<Vector4> values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(string name, List<Color> values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(string name, List<Matrix4x4> values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public float[] GetFloatArray(string name) { return GetFloatArray(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArray(Shader.PropertyToID(name)); }
        public Color[] GetColorArray(string name) { return GetColorArray(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArray(Shader.PropertyToID(name)); }
        public void GetFloatArray(string name, List<float> values) { GetFloatArray(Shader.PropertyToID(name), values); }
        public void GetVectorArray(string name, List<Vector4> values) { GetVectorArray(Shader.PropertyToID(name), values); }
        public void GetColorArray(string name, List<Color> values) { GetColorArray(Shader.PropertyToID(name), values); }
        public void GetMatrixArray(string name, List<Matrix4x4> values) { GetMatrixArray(Shader.PropertyToID(name), values); }

        public void SetTextureOffset(string name, Vector2 value) { SetTextureOffset(Shader.PropertyToID(name), value); }
        public void SetTextureScale(string name, Vector2 value) { SetTextureScale(Shader.PropertyToID(name), value); }
        public Vector2 GetTextureOffset(string name) { return GetTextureOffset(Shader.PropertyToID(name)); }
        public Vector2 GetTextureScale(string name) { return GetTextureScale(Shader.PropertyToID(name)); }

        static int ColorNameID { get { return Shader.PropertyToID("_Color"); } }
        static int MainTexNameID { get { return Shader.PropertyToID("_MainTex"); } }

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
