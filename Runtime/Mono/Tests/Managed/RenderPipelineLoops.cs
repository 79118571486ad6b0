// Scripts of a render pipeline for the pipeline binding tests and benchmarks: a C++ caller hands
// them its recording context's address, as a pipeline hands its scripts their context, and a
// camera; they read the camera's culling record, record one frame, or cull many times.
using System;
using System.Reflection;
using QueltEngine;
using QueltEngine.Experimental.Rendering;
using QueltEngine.Rendering;

namespace QueltTests
{
    public static class RenderPipelineLoops
    {
        // Kept alive while the caller reads what its context recorded.
        static CommandBuffer s_Buffer;
        // What MakeRenderers made, for DestroyRenderers.
        static System.Collections.Generic.List<QueltEngine.Object> s_Made = new System.Collections.Generic.List<QueltEngine.Object>();

        static ScriptableRenderContext ContextOf(IntPtr native)
        {
            ConstructorInfo make = typeof(ScriptableRenderContext).GetConstructor(BindingFlags.Instance | BindingFlags.NonPublic, null,
                new Type[] { typeof(IntPtr) }, null);
            return (ScriptableRenderContext)make.Invoke(new object[] { native });
        }

        public static Camera MakeCamera()
        {
            GameObject holder = new GameObject("RenderPipelineLoops camera");
            Camera camera = holder.AddComponent<Camera>();
            // Without a screen the implicit aspect is the test window's; the grid below wants a square view.
            camera.aspect = 1f;
            return camera;
        }

        /// `count` quads with mesh renderers on a grid in front of a camera at the origin looking
        /// down +z, all of them inside its view.
        public static void MakeRenderers(int count)
        {
            Mesh quad = new Mesh();
            quad.vertices = new Vector3[] { new Vector3(-0.5f, -0.5f, 0f), new Vector3(0.5f, -0.5f, 0f), new Vector3(0.5f, 0.5f, 0f),
                new Vector3(-0.5f, 0.5f, 0f) };
            quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            s_Made.Add(quad);
            for (int i = 0; i < count; ++i)
            {
                GameObject holder = new GameObject("RenderPipelineLoops renderer");
                s_Made.Add(holder);
                holder.AddComponent<MeshFilter>().sharedMesh = quad;
                holder.AddComponent<MeshRenderer>();
                holder.transform.position = new Vector3((i % 100) * 0.02f - 1f, (i / 100 % 100) * 0.02f - 1f, 20f + i / 10000);
            }
        }

        /// Destroys what MakeRenderers made, the mesh last.
        public static void DestroyRenderers()
        {
            for (int i = s_Made.Count - 1; i >= 0; --i)
                QueltEngine.Object.DestroyImmediate(s_Made[i]);
            s_Made.Clear();
        }

        /// The camera's culling record, every one of its bytes; null when it gives none.
        public static unsafe byte[] CullingRecord(Camera camera)
        {
            ScriptableCullingParameters parameters;
            if (!CullResults.GetCullingParameters(camera, out parameters))
                return null;
            byte[] bytes = new byte[sizeof(ScriptableCullingParameters)];
            byte* record = (byte*)&parameters;
            for (int i = 0; i < bytes.Length; ++i)
                bytes[i] = record[i];
            return bytes;
        }

        /// One frame: cull, draw the renderers of one pass, run a command buffer named
        /// "RenderPipelineLoops", draw the skybox, submit. Answers the visible light, off-screen
        /// light and probe counts and the light index count, or null when the camera culls nothing.
        public static int[] RecordFrame(IntPtr native, Camera camera)
        {
            ScriptableRenderContext context = ContextOf(native);
            CullResults cull;
            if (!CullResults.Cull(camera, context, out cull))
                return null;
            DrawRendererSettings settings = new DrawRendererSettings(cull, camera, new ShaderPassName("QueltPipelineForward"));
            context.DrawRenderers(ref settings);
            s_Buffer = new CommandBuffer();
            s_Buffer.name = "RenderPipelineLoops";
            context.ExecuteCommandBuffer(s_Buffer);
            context.DrawSkybox(camera);
            context.Submit();
            return new int[] { cull.visibleLights.Length, cull.visibleOffscreenVertexLights.Length, cull.visibleReflectionProbes.Length,
                cull.GetLightIndicesCount() };
        }

        /// Culls the camera `calls` times into the context; answers the visible light count of the last.
        public static int Cull(IntPtr native, Camera camera, int calls)
        {
            ScriptableRenderContext context = ContextOf(native);
            int count = 0;
            for (int i = 0; i < calls; ++i)
            {
                CullResults cull;
                if (CullResults.Cull(camera, context, out cull))
                    count = cull.visibleLights.Length;
            }
            return count;
        }
    }
}
