// The script side of drawing outside the renderers: the argument records the engine reads as they
// are laid out here, and the public forms that fill them.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // Read by the engine in place: screen and source rectangles, borders, colour, pass, then the
    // native texture and material.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public int pass;
        public IntPtr texture;
        public IntPtr mat;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public bool useLightProbes;
    }

    public static partial class Graphics
    {
        public static int maxDrawMeshInstanceCount { get { return Internal_GetMaxDrawMeshInstanceCount(); } }

        public static RenderBuffer activeColorBuffer { get { RenderBuffer b; GetActiveColorBuffer(out b); return b; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer b; GetActiveDepthBuffer(out b); return b; } }

        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue = false)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel = 0, int face = -1, int depthSlice = 0)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, face, depthSlice);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, -1, 0);
        }
        public static bool ConvertTexture(Texture src, Texture dst) { return ConvertTexture_Full(src, dst); }
        public static bool ConvertTexture(Texture src, int srcElement, Texture dst, int dstElement)
        {
            return ConvertTexture_Slice(src, srcElement, dst, dstElement);
        }
        public static void CopyTexture(Texture src, Texture dst) { CopyTexture_Full(src, dst); }
        public static void CopyTexture(Texture src, int srcElement, Texture dst, int dstElement)
        {
            CopyTexture_Slice_AllMips(src, srcElement, dst, dstElement);
        }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }

        public static void Blit(Texture source, RenderTexture dest, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit(source, dest, ref scale, ref offset);
        }
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass = -1)
        {
            Vector2 scale = new Vector2(1.0f, 1.0f);
            Vector2 offset = new Vector2(0.0f, 0.0f);
            INTERNAL_CALL_Internal_BlitMaterial(source, dest, mat, pass, true, ref scale, ref offset);
        }
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Material mat = null, int pass = -1)
        {
            Internal_DrawTextureArguments args = new Internal_DrawTextureArguments();
            args.screenRect = screenRect;
            args.sourceRect = new Rect(0.0f, 0.0f, 1.0f, 1.0f);
            args.color = new Color32(128, 128, 128, 128);
            args.pass = pass;
            args.texture = texture != null ? texture.m_CachedPtr : IntPtr.Zero;
            args.mat = mat != null ? mat.m_CachedPtr : IntPtr.Zero;
            Internal_DrawTexture(ref args);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, materialIndex, ref position, ref rotation);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, ref matrix);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera = null,
            int submeshIndex = 0, MaterialPropertyBlock properties = null)
        {
            Internal_DrawMeshMatrixArguments args = new Internal_DrawMeshMatrixArguments();
            args.layer = layer;
            args.submeshIndex = submeshIndex;
            args.matrix = matrix;
            args.castShadows = 1;
            args.receiveShadows = 1;
            args.useLightProbes = true;
            Internal_DrawMeshMatrix(ref args, properties, material, mesh, camera);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices,
            int count = 1023, MaterialPropertyBlock properties = null, int castShadows = 1, bool receiveShadows = true,
            int layer = 0, Camera camera = null)
        {
            if (matrices == null) throw new ArgumentNullException("matrices");
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, Math.Min(count, Math.Min(matrices.Length, maxDrawMeshInstanceCount)),
                properties, castShadows, receiveShadows, layer, camera);
        }

        // The typed and placed forms of the calls above.
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer, Camera camera = null,
            int submeshIndex = 0, MaterialPropertyBlock properties = null)
        {
            DrawMesh(mesh, Matrix4x4.TRS(position, rotation, Vector3.one), material, layer, camera, submeshIndex, properties);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex,
            MaterialPropertyBlock properties, Rendering.ShadowCastingMode castShadows, bool receiveShadows = true)
        {
            Internal_DrawMeshMatrixArguments args = new Internal_DrawMeshMatrixArguments();
            args.layer = layer;
            args.submeshIndex = submeshIndex;
            args.matrix = matrix;
            args.castShadows = (int)castShadows;
            args.receiveShadows = receiveShadows ? 1 : 0;
            args.useLightProbes = true;
            Internal_DrawMeshMatrix(ref args, properties, material, mesh, camera);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
            MaterialPropertyBlock properties, Rendering.ShadowCastingMode castShadows, bool receiveShadows = true, int layer = 0,
            Camera camera = null)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, (int)castShadows, receiveShadows, layer, camera);
        }
        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs,
            int argsOffset = 0, MaterialPropertyBlock properties = null,
            Rendering.ShadowCastingMode castShadows = Rendering.ShadowCastingMode.On, bool receiveShadows = true, int layer = 0,
            Camera camera = null)
        {
            INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, ref bounds, bufferWithArgs, argsOffset, properties,
                (int)castShadows, receiveShadows, layer, camera);
        }
        public static void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount = 1)
        {
            DrawProcedural((int)topology, vertexCount, instanceCount);
        }
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset = 0)
        {
            DrawProceduralIndirect((int)topology, bufferWithArgs, argsOffset);
        }
        /// Into the active render target.
        public static void Blit(Texture source, Material mat, int pass = -1) { Blit(source, null, mat, pass); }
    }

    public static partial class RenderBufferHelper
    {
    }

    public partial struct RenderBuffer
    {
        internal int loadAction
        {
            get { return RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, value); }
        }
        internal int storeAction
        {
            get { return RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, value); }
        }
        public IntPtr GetNativeRenderBufferPtr()
        {
            IntPtr value;
            RenderBufferHelper.INTERNAL_CALL_GetNativeRenderBufferPtr(m_BufferPtr, out value);
            return value;
        }
    }
}
