// The test render pipeline: for each camera it culls, draws four shadow cascades of each
// directional light the culling results give split matrices for, sets the camera up, draws the
// opaque renderers, the skybox and the transparent renderers (farther first, writing neither depth
// nor blue), then runs a command buffer that may draw a mesh: given the back buffer's size, all of
// that inside an explicit render pass that clears the back buffer's colour and a depth of its own,
// else after a command buffer that clears the target; then it submits.
// The first frame also asks for the two mistakes a pipeline can make with its culling (a record
// without planes, a light that casts no shadows), whose errors the tests expect once. Counters
// tell the tests what ran.
using System;
using QueltEngine;
using QueltEngine.Experimental.Rendering;
using QueltEngine.Rendering;

namespace QueltTests.Pipeline
{
    public class TestPipelineAsset : ScriptableObject, IRenderPipelineAsset
    {
        public Material defaultMaterial;
        public Shader defaultShader;

        public IRenderPipeline CreatePipeline()
        {
            ++TestPipeline.pipelinesMade;
            return new TestPipeline();
        }

        // What the engine asks of the asset by name; it has no default line material.
        Material GetDefaultMaterial() { return defaultMaterial; }
        Material GetDefault2DMaterial() { return defaultMaterial; }
        Shader GetDefaultShader() { return defaultShader; }

        public static TestPipelineAsset Make(Material material, Shader shader)
        {
            TestPipelineAsset asset = ScriptableObject.CreateInstance<TestPipelineAsset>();
            asset.defaultMaterial = material;
            asset.defaultShader = shader;
            return asset;
        }
    }

    public class TestPipeline : IRenderPipeline
    {
        public static int pipelinesMade;
        public static int framesRendered;
        public static int camerasRendered;
        public static int lastCameraCount;
        public static bool throwInRender;
        public static bool mistakesMade;
        // The back buffer's size for the explicit pass; 0 leaves the pass out.
        public static int passWidth;
        public static int passHeight;
        public static Color clearColor = new Color(0.25f, 0.5f, 0.75f, 1f);
        public static string passName = "QueltPipelineForward";
        // What the clearing command buffer draws after its clear, when a scene gives it a mesh.
        static Mesh s_FrameMesh;
        static Material s_FrameMaterial;
        static Matrix4x4 s_FrameModel;

        // The last context handed to Render and the last culling results, kept past their call as
        // a careless pipeline might.
        static ScriptableRenderContext s_KeptContext;
        static CullResults s_KeptCull;
        static bool s_HasKeptCull;

        public bool disposed { get; private set; }

        public void Dispose()
        {
            disposed = true;
        }

        public static void Configure(bool throwInRender, int passWidth, int passHeight)
        {
            Reset();
            TestPipeline.throwInRender = throwInRender;
            TestPipeline.passWidth = passWidth;
            TestPipeline.passHeight = passHeight;
        }

        /// The clear colour, a mesh drawn with pass 0 of `material` at `model` after the clear, and
        /// the shader pass the renderers are drawn with.
        public static void ConfigureFrame(Color clear, Mesh mesh, Material material, Matrix4x4 model, string pass)
        {
            clearColor = clear;
            passName = pass;
            s_FrameMesh = mesh;
            s_FrameMaterial = material;
            s_FrameModel = model;
        }

        /// Pipelines made, frames and cameras rendered, and the camera count of the last frame.
        public static int[] Counters()
        {
            return new int[] { pipelinesMade, framesRendered, camerasRendered, lastCameraCount };
        }

        /// Asks the culling results kept from an earlier call, within this call; true when refused.
        public static bool KeptCullIsRefused()
        {
            return s_KeptCullRefused;
        }

        static bool s_QueryKeptCull;
        static bool s_KeptCullRefused;

        public static void QueryKeptCullNextFrame()
        {
            s_QueryKeptCull = true;
            s_KeptCullRefused = false;
        }

        /// Records into the context of a call that is over.
        public static void SubmitKeptContext()
        {
            s_KeptContext.Submit();
        }

        static System.Collections.Generic.List<GameObject> s_Cameras = new System.Collections.Generic.List<GameObject>();

        public static Camera MakeCamera()
        {
            GameObject holder = new GameObject("TestPipeline camera");
            s_Cameras.Add(holder);
            Camera camera = holder.AddComponent<Camera>();
            camera.aspect = 1f;
            return camera;
        }

        public static void DestroyCameras()
        {
            foreach (GameObject holder in s_Cameras)
                QueltEngine.Object.DestroyImmediate(holder);
            s_Cameras.Clear();
        }

        public static void Reset()
        {
            pipelinesMade = 0;
            framesRendered = 0;
            camerasRendered = 0;
            lastCameraCount = -1;
            throwInRender = false;
            mistakesMade = false;
            passWidth = 0;
            passHeight = 0;
            cascadesDrawn = 0;
            passName = "QueltPipelineForward";
            s_FrameMesh = null;
            s_FrameMaterial = null;
        }

        public void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            ++framesRendered;
            lastCameraCount = cameras.Length;
            s_KeptContext = context;
            if (s_QueryKeptCull && s_HasKeptCull)
            {
                s_QueryKeptCull = false;
                try
                {
                    s_KeptCull.GetLightIndicesCount();
                }
                catch (ArgumentException)
                {
                    s_KeptCullRefused = true;
                }
            }
            if (throwInRender)
                throw new InvalidOperationException("The test pipeline was asked to fail");
            foreach (Camera camera in cameras)
                RenderCamera(context, camera);
        }

        public const int cascadeCount = 4;
        public static int cascadesDrawn;

        // Four cascades of each directional light whose split matrices the culling results give.
        static void DrawCascades(ScriptableRenderContext context, CullResults cull)
        {
            Vector3 ratios = new Vector3(0.067f, 0.2f, 0.467f);
            for (int light = 0; light < cull.visibleLights.Length; ++light)
            {
                if (cull.visibleLights[light].lightType != LightType.Directional)
                    continue;
                for (int split = 0; split < cascadeCount; ++split)
                {
                    Matrix4x4 view;
                    Matrix4x4 projection;
                    ShadowSplitData splitData;
                    if (!cull.ComputeDirectionalShadowMatricesAndCullingPrimitives(light, split, cascadeCount, ratios, 1024, 0f, out view,
                            out projection, out splitData))
                        break;
                    DrawShadowsSettings shadows = new DrawShadowsSettings(cull, light);
                    shadows.splitData = splitData;
                    context.DrawShadows(ref shadows);
                    ++cascadesDrawn;
                }
            }
        }

        // Transparent renderers test depth but write neither depth nor blue: one the opaque call
        // drew as well keeps its own blue, and one drawn out of back-to-front order lets a farther
        // one show through it.
        // By render queue, then the farther first.
        const int kSortRenderQueue = 0x02;
        const int kSortDistance = 0x04;

        static RenderStateBlock TransparentState()
        {
            RenderStateBlock state = new RenderStateBlock();
            state.blendState.blendState0.writeMask = 8 | 4;
            state.blendState.blendState0.sourceColorBlendMode = 1;
            state.blendState.blendState0.sourceAlphaBlendMode = 1;
            state.depthState.writeEnabled = 0;
            state.depthState.compareFunction = 4;
            state.mask = 1 | 4;
            return state;
        }

        static void DrawRenderersAndSkybox(ScriptableRenderContext context, Camera camera, CullResults cull)
        {
            DrawRendererSettings settings = new DrawRendererSettings(cull, camera, new ShaderPassName(passName));
            settings.filterSettings.renderQueueRange = RenderQueueRange.opaque;
            settings.sorting.flags = kSortRenderQueue;
            context.DrawRenderers(ref settings);
            context.DrawSkybox(camera);
            settings.filterSettings.renderQueueRange = RenderQueueRange.transparent;
            settings.sorting.flags = kSortRenderQueue | kSortDistance;
            context.DrawRenderers(ref settings, TransparentState());
        }

        void RenderCamera(ScriptableRenderContext context, Camera camera)
        {
            CullResults cull;
            if (!CullResults.Cull(camera, context, out cull))
                return;
            ++camerasRendered;
            s_KeptCull = cull;
            s_HasKeptCull = true;
            if (!mistakesMade)
            {
                mistakesMade = true;
                ScriptableCullingParameters planeless;
                if (CullResults.GetCullingParameters(camera, out planeless))
                {
                    planeless.cullingPlaneCount = 0;
                    CullResults.Cull(ref planeless, context);
                }
                DrawShadowsSettings shadows = new DrawShadowsSettings(cull, cull.visibleLights.Length);
                context.DrawShadows(ref shadows);
            }
            DrawCascades(context, cull);
            context.SetupCameraProperties(camera);
            bool inPass = passWidth > 0 && passHeight > 0;
            CommandBuffer frame = new CommandBuffer();
            frame.name = "TestPipeline frame";
            if (s_FrameMesh != null && s_FrameMaterial != null)
                frame.DrawMesh(s_FrameMesh, s_FrameModel, s_FrameMaterial, 0, 0);
            if (!inPass)
            {
                // The target cleared first, then everything drawn straight into it.
                CommandBuffer clear = new CommandBuffer();
                clear.name = "TestPipeline clear";
                clear.ClearRenderTarget(true, true, clearColor);
                context.ExecuteCommandBuffer(clear);
                clear.Release();
                DrawRenderersAndSkybox(context, camera, cull);
                context.ExecuteCommandBuffer(frame);
                frame.Release();
                context.Submit();
                return;
            }

            // The back buffer's colour cleared by the pass, with a depth of the pass's own that
            // nothing keeps: the GL devices draw the colour into a texture and copy it to the screen.
            RenderPassAttachment color = new RenderPassAttachment(RenderTextureFormat.ARGB32);
            color.loadStoreTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget);
            color.loadAction = 1;
            color.storeAction = 0;
            color.clearColor = clearColor;
            RenderPassAttachment depth = new RenderPassAttachment(RenderTextureFormat.Depth);
            depth.loadAction = 1;
            depth.storeAction = 3;
            depth.clearDepth = 1f;
            using (RenderPass pass = new RenderPass(context, passWidth, passHeight, 1, new RenderPassAttachment[] { color }, depth))
            {
                using (new RenderPass.SubPass(pass, new RenderPassAttachment[] { color }, null))
                {
                    DrawRenderersAndSkybox(context, camera, cull);
                    context.ExecuteCommandBuffer(frame);
                }
            }
            frame.Release();
            // The pass reads its attachments when the context submits.
            context.Submit();
            QueltEngine.Object.DestroyImmediate(color);
            QueltEngine.Object.DestroyImmediate(depth);
        }
    }
}
