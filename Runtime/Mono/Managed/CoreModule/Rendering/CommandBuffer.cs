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

        // One face of a cube target (a point light's shadow), at the mip level.
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace)
        {
            SetRenderTarget_Single(ref rt, mipLevel, (int)cubemapFace, 0);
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

        // The typed forms of the recording calls that take their enums as integers.
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter,
            RenderTextureFormat format = RenderTextureFormat.Default, RenderTextureReadWrite readWrite = RenderTextureReadWrite.Default,
            int antiAliasing = 1, bool enableRandomWrite = false, RenderTextureMemoryless memorylessMode = RenderTextureMemoryless.None)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, (int)filter, (int)format, (int)readWrite, antiAliasing, enableRandomWrite,
                (int)memorylessMode);
        }

        public void GetTemporaryRTArray(int nameID, int width, int height, int slices, int depthBuffer = 0, FilterMode filter = FilterMode.Point,
            RenderTextureFormat format = RenderTextureFormat.Default, RenderTextureReadWrite readWrite = RenderTextureReadWrite.Default,
            int antiAliasing = 1, bool enableRandomWrite = false)
        {
            GetTemporaryRTArray(nameID, width, height, slices, depthBuffer, (int)filter, (int)format, (int)readWrite, antiAliasing,
                enableRandomWrite);
        }

        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount,
            int instanceCount = 1, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, (int)topology, vertexCount, instanceCount, properties);
        }

        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
            int argsOffset = 0, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, (int)topology, bufferWithArgs, argsOffset,
                properties);
        }

        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode)
        {
            SetShadowSamplingMode_Impl(ref shadowmap, (int)mode);
        }

        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
            int argsOffset = 0, MaterialPropertyBlock properties = null)
        {
            Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, argsOffset, properties);
        }

        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
        {
            Internal_DispatchCompute(computeShader, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
        }

        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, uint argsOffset)
        {
            Internal_DispatchComputeIndirect(computeShader, kernelIndex, indirectBuffer, argsOffset);
        }

        public void SetComputeVectorParam(ComputeShader computeShader, string name, Vector4 val)
        {
            INTERNAL_CALL_SetComputeVectorParam(this, computeShader, name, ref val);
        }

        public void SetComputeFloatParams(ComputeShader computeShader, string name, params float[] values)
        {
            Internal_SetComputeFloats(computeShader, name, values);
        }

        public void SetComputeIntParams(ComputeShader computeShader, string name, params int[] values)
        {
            Internal_SetComputeInts(computeShader, name, values);
        }

        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name, RenderTargetIdentifier rt)
        {
            Internal_SetComputeTextureParam(computeShader, kernelIndex, name, ref rt);
        }

        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }

        public void IssuePluginEventAndData(IntPtr callback, int eventID, IntPtr data)
        {
            IssuePluginEventAndDataInternal(callback, eventID, data);
        }

        // By property name: each through the name's interned ID.
        public void GetTemporaryRT(string name, int width, int height, int depthBuffer = 0)
        {
            GetTemporaryRT(Shader.PropertyToID(name), width, height, depthBuffer);
        }
        public void ReleaseTemporaryRT(string name) { ReleaseTemporaryRT(Shader.PropertyToID(name)); }
        public void SetGlobalFloat(string name, float value) { SetGlobalFloat(Shader.PropertyToID(name), value); }
        public void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(Shader.PropertyToID(name), value); }
        public void SetGlobalColor(string name, Color value) { SetGlobalColor(Shader.PropertyToID(name), value); }
        public void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(Shader.PropertyToID(name), value); }
        public void SetGlobalFloatArray(string name, float[] values) { SetGlobalFloatArray(Shader.PropertyToID(name), values); }
        public void SetGlobalFloatArray(string name, List<float> values) { SetGlobalFloatArray(Shader.PropertyToID(name), values); }
        public void SetGlobalVectorArray(string name, Vector4[] values) { SetGlobalVectorArray(Shader.PropertyToID(name), values); }
        public void SetGlobalVectorArray(string name, List<Vector4> values) { SetGlobalVectorArray(Shader.PropertyToID(name), values); }
        public void SetGlobalMatrixArray(string name, Matrix4x4[] values) { SetGlobalMatrixArray(Shader.PropertyToID(name), values); }
        public void SetGlobalMatrixArray(string name, List<Matrix4x4> values) { SetGlobalMatrixArray(Shader.PropertyToID(name), values); }
        public void SetGlobalTexture(string name, RenderTargetIdentifier value) { SetGlobalTexture(Shader.PropertyToID(name), value); }
        public void SetGlobalBuffer(string name, ComputeBuffer value) { SetGlobalBuffer(Shader.PropertyToID(name), value); }
    }
}
