// A list of rendering commands a script records for the engine to run later. The wrapper owns one
// reference to the engine's buffer through the address in its first field; Release, Dispose and
// the finalizer give it back (cameras and lights that hold the buffer keep their own).
using System;
using System.Collections.Generic;

namespace QueltEngine.Rendering
{
    public sealed partial class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer()
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this);
        }

        ~CommandBuffer()
        {
            Dispose(false);
        }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        void Dispose(bool disposing)
        {
            ReleaseBuffer();
            m_Ptr = IntPtr.Zero;
        }

        public void Release()
        {
            Dispose();
        }

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex = 0, int shaderPass = -1, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }

        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex = 0, int shaderPass = -1)
        {
            Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass);
        }

        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties = null)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties);
        }

        public void SetRenderTarget(RenderTargetIdentifier rt)
        {
            SetRenderTarget_Single(ref rt, 0, -1, 0);
        }

        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, 0, -1, 0);
        }

        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth)
        {
            SetRenderTarget_Multiple(colors, ref depth);
        }

        public void SetRandomWriteTarget(int index, RenderTargetIdentifier rt)
        {
            SetRandomWriteTarget_Texture(index, ref rt);
        }

        public void SetRandomWriteTarget(int index, ComputeBuffer buffer, bool preserveCounterValue = false)
        {
            SetRandomWriteTarget_Buffer(index, buffer, preserveCounterValue);
        }

        public void SetViewport(Rect pixelRect)
        {
            INTERNAL_CALL_SetViewport(this, ref pixelRect);
        }

        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat = null, int pass = -1)
        {
            Vector2 scale = new Vector2(1.0f, 1.0f);
            Vector2 offset = new Vector2(0.0f, 0.0f);
            INTERNAL_CALL_Blit_Texture(this, source, ref dest, mat, pass, ref scale, ref offset);
        }

        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat = null, int pass = -1)
        {
            Vector2 scale = new Vector2(1.0f, 1.0f);
            Vector2 offset = new Vector2(0.0f, 0.0f);
            INTERNAL_CALL_Blit_Identifier(this, ref source, ref dest, mat, pass, ref scale, ref offset);
        }

        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer = 0)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, 0, 7, 0, 1, false, 0);
        }

        public void GetTemporaryRT(int nameID, RenderTextureDescriptor desc, FilterMode filter = FilterMode.Point)
        {
            INTERNAL_CALL_GetTemporaryRT(this, nameID, ref desc, (int)filter);
        }

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        public void SetGlobalVector(int nameID, Vector4 value)
        {
            INTERNAL_CALL_SetGlobalVector(this, nameID, ref value);
        }

        public void SetGlobalColor(int nameID, Color value)
        {
            INTERNAL_CALL_SetGlobalColor(this, nameID, ref value);
        }

        public void SetGlobalMatrix(int nameID, Matrix4x4 value)
        {
            INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value);
        }

        public void SetViewMatrix(Matrix4x4 view)
        {
            INTERNAL_CALL_SetViewMatrix(this, ref view);
        }

        public void SetProjectionMatrix(Matrix4x4 proj)
        {
            INTERNAL_CALL_SetProjectionMatrix(this, ref proj);
        }

        public void SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 proj)
        {
            INTERNAL_CALL_SetViewProjectionMatrices(this, ref view, ref proj);
        }

        public void SetGlobalFloatArray(int nameID, List<float> values)
        {
            SetGlobalFloatArrayListImpl(nameID, values);
        }

        public void SetGlobalVectorArray(int nameID, List<Vector4> values)
        {
            SetGlobalVectorArrayListImpl(nameID, values);
        }

        public void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values)
        {
            SetGlobalMatrixArrayListImpl(nameID, values);
        }

        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value)
        {
            SetGlobalTexture_Impl(nameID, ref value);
        }
    }
}
