// The test render pipeline: for each camera it culls, draws four shadow cascades of each
// directional light the culling results give split matrices for, sets the camera up, draws the
// opaque renderers, the skybox and the transparent renderers (farther first, writing neither depth
// nor blue), then runs a command buffer that may draw a mesh: given the back buffer's size, all of
// that inside an explicit render pass that clears the back buffer's colour and a depth of its own,
// else after a command buffer that clears the target; then it submits. Asked to keep the depth,
// the pass's depth is the back buffer's own, stored, beside a second, transient colour target
// (which the GL devices cannot mix with the back buffer: both of its parts are drawn into textures
// and copied back, the depth too), and a last command buffer draws after the pass, tested against
// that depth.
// Configured for a shadowed frame instead, it draws the first directional light's shadow map in one
// split into a temporary depth texture a command buffer sets up, with the light matrices the
// culling results hand back, then the opaque renderers' depth with their "ForwardBase" pass and
// their light with the "ForwardAdd" pass, which compares that map through the world-to-shadow
// matrix the pipeline makes of the same matrices.
// Made by the forward asset (a game's graphics settings name it, and nothing configures it), it
// draws each camera as the built-in forward path lights and shadows it: each shadowed point light's
// casters into the six faces of a distance cube, the first directional light's into one split of a
// shadow map, the camera's depth, and that light's shadow collected in screen space by the
// built-in collector; then, inside an explicit render pass over the back buffer's colour, cleared
// to the camera's background, and a depth of the pass's own, the opaque renderers' "ForwardBase"
// pass with the directional light (SHADOWS_SCREEN) and the ambient of their light probe data, and
// their "ForwardAdd" pass once for each point light (SHADOWS_CUBE), each light's constants and
// shadow bias set as the forward path sets them.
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

    /// The asset a game names: its pipeline draws the forward frame.
    public class TestPipelineForwardAsset : ScriptableObject, IRenderPipelineAsset
    {
        public IRenderPipeline CreatePipeline()
        {
            ++TestPipeline.pipelinesMade;
            TestPipeline.forward = true;
            return new TestPipeline();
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
        // The shadow map's size for the shadowed frame; 0 draws the plain frame.
        public static int shadowResolution;
        public static int shadowMapsDrawn;
        // The forward frame, for a game that names the forward asset.
        public static bool forward;
        // What the clearing command buffer draws after its clear, when a scene gives it a mesh.
        static Mesh s_FrameMesh;
        static Material s_FrameMaterial;
        static Matrix4x4 s_FrameModel;
        // What the command buffer after a pass that keeps its depth draws, when a scene gives it.
        static Mesh s_LateMesh;
        static Material s_LateMaterial;
        static Matrix4x4 s_LateModel;

        // The last context handed to Render and the last culling results, kept past their call as
        // a careless pipeline might.
        static ScriptableRenderContext s_KeptContext;
        static CullResults s_KeptCull;
        static bool s_HasKeptCull;

        public bool disposed { get; private set; }

        public void Dispose()
        {
            disposed = true;
            // The forward frame's collector material goes with the pipeline that made it.
            if (s_Collector != null)
                QueltEngine.Object.DestroyImmediate(s_Collector);
            s_Collector = null;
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

        /// A pass that keeps the back buffer's depth, and a mesh drawn with pass 0 of `material` at
        /// `model` after it.
        public static void ConfigureKeptDepth(Mesh mesh, Material material, Matrix4x4 model)
        {
            s_LateMesh = mesh;
            s_LateMaterial = material;
            s_LateModel = model;
        }

        /// The shadowed frame, its map `resolution` texels square, cleared to `clear`.
        public static void ConfigureShadows(int resolution, Color clear)
        {
            shadowResolution = resolution;
            clearColor = clear;
        }

        /// Pipelines made, frames and cameras rendered, and the camera count of the last frame.
        public static int[] Counters()
        {
            return new int[] { pipelinesMade, framesRendered, camerasRendered, lastCameraCount };
        }

        /// The shadowed frames' shadow maps drawn.
        public static int[] ShadowCounters()
        {
            return new int[] { shadowMapsDrawn };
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
            shadowResolution = 0;
            shadowMapsDrawn = 0;
            forward = false;
            passName = "QueltPipelineForward";
            s_FrameMesh = null;
            s_FrameMaterial = null;
            s_LateMesh = null;
            s_LateMaterial = null;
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

        // From the light's view and projection to the map's texture coordinates and the depth the
        // map holds: the device's own projection gives that depth, which a clip space of -1..1
        // (the projection's depth row unchanged but for its sign) holds moved into 0..1.
        static Matrix4x4 WorldToShadow(Matrix4x4 view, Matrix4x4 projection)
        {
            Matrix4x4 device = GL.GetGPUProjectionMatrix(projection, false);
            Matrix4x4 toTexture = Matrix4x4.identity;
            toTexture.m00 = 0.5f;
            toTexture.m03 = 0.5f;
            toTexture.m11 = 0.5f;
            toTexture.m13 = 0.5f;
            if (Mathf.Abs(device.m22) == Mathf.Abs(projection.m22) && Mathf.Abs(device.m23) == Mathf.Abs(projection.m23))
            {
                toTexture.m22 = 0.5f;
                toTexture.m23 = 0.5f;
            }
            return toTexture * device * view;
        }

        // A temporary shadow map `resolution` texels square as the target, cleared, seen from the
        // light's matrices; the caller adds the bias and executes it.
        static CommandBuffer ShadowMapSetup(string name, int map, int resolution, Matrix4x4 view, Matrix4x4 projection)
        {
            CommandBuffer setup = new CommandBuffer();
            setup.name = name;
            setup.GetTemporaryRT(map, resolution, resolution, 16, FilterMode.Bilinear, RenderTextureFormat.Shadowmap);
            setup.SetRenderTarget(map);
            setup.ClearRenderTarget(true, false, Color.black);
            setup.SetViewProjectionMatrices(view, projection);
            return setup;
        }

        static int FirstDirectionalLight(CullResults cull)
        {
            for (int light = 0; light < cull.visibleLights.Length; ++light)
                if (cull.visibleLights[light].lightType == LightType.Directional)
                    return light;
            return -1;
        }

        // One split of the first directional light into "_ShadowMapTexture", then the receivers
        // lit by that light through it: shadowed where the map holds a nearer caster.
        void RenderShadowedCamera(ScriptableRenderContext context, Camera camera, CullResults cull)
        {
            int shadowMap = Shader.PropertyToID("_ShadowMapTexture");
            int light = FirstDirectionalLight(cull);
            Matrix4x4 view = Matrix4x4.identity;
            Matrix4x4 projection = Matrix4x4.identity;
            ShadowSplitData split = new ShadowSplitData();
            bool shadowed = light >= 0
                && cull.ComputeDirectionalShadowMatricesAndCullingPrimitives(light, 0, 1, Vector3.zero, shadowResolution, 0f, out view,
                    out projection, out split);
            if (shadowed)
            {
                CommandBuffer setup = ShadowMapSetup("TestPipeline shadow map", shadowMap, shadowResolution, view, projection);
                setup.SetGlobalVector("quelt_LightShadowBias", Vector4.zero);
                context.ExecuteCommandBuffer(setup);
                setup.Release();
                DrawShadowsSettings shadows = new DrawShadowsSettings(cull, light);
                shadows.splitData = split;
                context.DrawShadows(ref shadows);
                ++shadowMapsDrawn;
            }
            context.SetupCameraProperties(camera);
            CommandBuffer receive = new CommandBuffer();
            receive.name = "TestPipeline receivers";
            receive.SetRenderTarget(BuiltinRenderTextureType.CameraTarget);
            receive.ClearRenderTarget(true, true, clearColor);
            if (light >= 0)
            {
                VisibleLight sun = cull.visibleLights[light];
                Vector4 forward = sun.localToWorld.GetColumn(2);
                receive.SetGlobalVector("_WorldSpaceLightPos0", new Vector4(-forward.x, -forward.y, -forward.z, 0f));
                receive.SetGlobalColor("_LightColor0", sun.finalColor);
            }
            // A shadowed receiver shows none of the light.
            receive.SetGlobalVector("_LightShadowData", Vector4.zero);
            if (shadowed)
            {
                receive.SetShadowSamplingMode(shadowMap, ShadowSamplingMode.CompareDepths);
                receive.SetGlobalTexture(shadowMap, shadowMap);
                receive.SetGlobalMatrix("quelt_WorldToShadow0", WorldToShadow(view, projection));
            }
            context.ExecuteCommandBuffer(receive);
            receive.Release();
            // The base pass lays the depth down without colour, so that the additive pass, which
            // writes no depth, adds the light once, on the nearest surface alone.
            DrawRendererSettings depth = new DrawRendererSettings(cull, camera, new ShaderPassName("ForwardBase"));
            depth.filterSettings.renderQueueRange = RenderQueueRange.opaque;
            depth.sorting.flags = kSortRenderQueue;
            RenderStateBlock depthOnly = new RenderStateBlock();
            depthOnly.blendState.blendState0.writeMask = 0;
            depthOnly.mask = 1;
            context.DrawRenderers(ref depth, depthOnly);
            DrawRendererSettings lit = new DrawRendererSettings(cull, camera, new ShaderPassName("ForwardAdd"));
            lit.filterSettings.renderQueueRange = RenderQueueRange.opaque;
            lit.sorting.flags = kSortRenderQueue;
            context.DrawRenderers(ref lit);
            context.Submit();
        }

        // The light values the forward passes read: a directional light's direction towards it (w
        // 0), a local light's position (w 1) and its world-to-light matrix, whose squared length of
        // a position is its squared distance over the squared range; the colour.
        static void SetForwardLight(CommandBuffer buffer, VisibleLight light, float shadowStrength)
        {
            Vector4 position = light.localToWorld.GetColumn(3);
            if (light.lightType == LightType.Directional)
            {
                Vector4 forward = light.localToWorld.GetColumn(2);
                buffer.SetGlobalVector("_WorldSpaceLightPos0", new Vector4(-forward.x, -forward.y, -forward.z, 0f));
            }
            else
            {
                buffer.SetGlobalVector("_WorldSpaceLightPos0", new Vector4(position.x, position.y, position.z, 1f));
                float inverseRange = light.range > 0f ? 1f / light.range : 0f;
                Matrix4x4 worldToLight = Matrix4x4.identity;
                worldToLight.m00 = inverseRange;
                worldToLight.m11 = inverseRange;
                worldToLight.m22 = inverseRange;
                worldToLight.m03 = -position.x * inverseRange;
                worldToLight.m13 = -position.y * inverseRange;
                worldToLight.m23 = -position.z * inverseRange;
                buffer.SetGlobalMatrix("quelt_WorldToLight", worldToLight);
            }
            // The culling gives the colour in linear space, and the games it draws are drawn in gamma
            // space (scripts cannot ask which space the project uses).
            buffer.SetGlobalColor("_LightColor0", light.finalColor.gamma);
            buffer.SetGlobalVector("_LightShadowData", new Vector4(1f - shadowStrength, 0f, 0f, 0f));
        }

        // Per-object light probe data: the ambient probe where no probes are baked.
        const int kPerObjectLightProbes = 1;

        static void DrawForwardPass(ScriptableRenderContext context, Camera camera, CullResults cull, string pass, VisibleLight light,
            float shadowStrength)
        {
            CommandBuffer lightValues = new CommandBuffer();
            lightValues.name = "TestPipeline forward light";
            SetForwardLight(lightValues, light, shadowStrength);
            context.ExecuteCommandBuffer(lightValues);
            lightValues.Release();
            DrawRendererSettings settings = new DrawRendererSettings(cull, camera, new ShaderPassName(pass));
            settings.filterSettings.renderQueueRange = RenderQueueRange.opaque;
            settings.sorting.flags = kSortRenderQueue;
            settings.rendererConfiguration = kPerObjectLightProbes;
            context.DrawRenderers(ref settings);
        }

        static void SetKeyword(ScriptableRenderContext context, string keyword, bool enabled)
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.name = "TestPipeline " + keyword;
            if (enabled)
                buffer.EnableShaderKeyword(keyword);
            else
                buffer.DisableShaderKeyword(keyword);
            context.ExecuteCommandBuffer(buffer);
            buffer.Release();
        }

        // The forward frame's temporaries: the sun's map, the camera's depth, the collected
        // screen-space shadow, and each point light's cube by its light's index.
        static readonly int s_SunShadowMap = Shader.PropertyToID("_SunShadowMap");
        static readonly int s_CameraDepth = Shader.PropertyToID("_CameraDepthTexture");
        static readonly int s_ScreenShadow = Shader.PropertyToID("_ScreenSpaceShadowMap");
        static readonly int s_ShadowMapTexture = Shader.PropertyToID("_ShadowMapTexture");

        static int PointShadowMap(int light)
        {
            return Shader.PropertyToID("_PointShadowMap" + light);
        }

        // The sun's map, one split over the shadow distance, in texels a side: fine enough that the
        // light's own depth and normal biases keep its receivers free of acne under the 3 x 3 filter.
        const int kSunShadowResolution = 4096;
        // The built-in collector's passes that find each pixel's position through the inverse
        // projection (a blit's quad carries no far-plane rays): 3 x 3 samples, or one.
        const int kCollectorSoftPass = 2;
        const int kCollectorHardPass = 3;
        static Material s_Collector;

        // The sun's shadow map and the camera's depth, collected into a screen-space shadow that
        // the base pass reads as "_ShadowMapTexture" with SHADOWS_SCREEN; false (and nothing drawn)
        // for a sun that casts no shadow or without the built-in collector.
        static bool CollectSunShadow(ScriptableRenderContext context, Camera camera, CullResults cull, int sun, int width, int height)
        {
            if (sun < 0)
                return false;
            VisibleLight visible = cull.visibleLights[sun];
            Light light = visible.light;
            if (light == null || light.shadows == LightShadows.None)
                return false;
            Matrix4x4 view;
            Matrix4x4 projection;
            ShadowSplitData split;
            if (!cull.ComputeDirectionalShadowMatricesAndCullingPrimitives(sun, 0, 1, Vector3.zero, kSunShadowResolution, 0f, out view,
                    out projection, out split))
                return false;
            if (s_Collector == null)
            {
                Shader collector = Shader.Find("Hidden/Internal-ScreenSpaceShadows");
                if (collector == null)
                    return false;
                s_Collector = new Material(collector);
            }
            int map = s_SunShadowMap;
            int depth = s_CameraDepth;
            int screen = s_ScreenShadow;
            int sampled = s_ShadowMapTexture;
            Vector4 forward = visible.localToWorld.GetColumn(2);

            // The casters into the map, pushed back by the light's depth bias in the device's
            // depth and along their normals by its normal bias in texels, as the forward path does.
            CommandBuffer casters = ShadowMapSetup("TestPipeline sun shadow map", map, kSunShadowResolution, view, projection);
            Matrix4x4 device = GL.GetGPUProjectionMatrix(projection, true);
            float texel = 2f / (Mathf.Abs(projection.m00) * kSunShadowResolution);
            casters.SetGlobalVector("quelt_LightShadowBias", new Vector4(-light.shadowBias * device.m22, 1f, light.shadowNormalBias * texel, 0f));
            casters.SetGlobalVector("_WorldSpaceLightPos0", new Vector4(-forward.x, -forward.y, -forward.z, 0f));
            context.ExecuteCommandBuffer(casters);
            casters.Release();
            DrawShadowsSettings shadows = new DrawShadowsSettings(cull, sun);
            shadows.splitData = split;
            context.DrawShadows(ref shadows);

            // The camera's depth, of the casters' pass without bias.
            context.SetupCameraProperties(camera);
            CommandBuffer depthPass = new CommandBuffer();
            depthPass.name = "TestPipeline camera depth";
            depthPass.GetTemporaryRT(depth, width, height, 24, FilterMode.Point, RenderTextureFormat.Depth);
            depthPass.SetRenderTarget(depth);
            depthPass.ClearRenderTarget(true, false, Color.black);
            depthPass.SetGlobalVector("quelt_LightShadowBias", Vector4.zero);
            context.ExecuteCommandBuffer(depthPass);
            depthPass.Release();
            DrawRendererSettings depthSettings = new DrawRendererSettings(cull, camera, new ShaderPassName("ShadowCaster"));
            depthSettings.filterSettings.renderQueueRange = RenderQueueRange.opaque;
            depthSettings.sorting.flags = kSortRenderQueue;
            context.DrawRenderers(ref depthSettings);

            // One cascade up to the shadow distance; past it every pixel is lit.
            CommandBuffer collect = new CommandBuffer();
            collect.name = "TestPipeline sun shadow collection";
            collect.GetTemporaryRT(screen, width, height, 0, FilterMode.Bilinear, RenderTextureFormat.ARGB32);
            collect.SetShadowSamplingMode(map, ShadowSamplingMode.CompareDepths);
            collect.SetGlobalTexture(sampled, map);
            collect.SetGlobalTexture(depth, depth);
            collect.SetGlobalMatrix("quelt_WorldToShadow0", WorldToShadow(view, projection));
            collect.SetGlobalVector("_LightSplitsNear", new Vector4(0f, float.MaxValue, float.MaxValue, float.MaxValue));
            collect.SetGlobalVector("_LightSplitsFar", new Vector4(QualitySettings.shadowDistance, 0f, 0f, 0f));
            collect.SetGlobalVector("_LightShadowData", new Vector4(1f - light.shadowStrength, 0f, 0f, 0f));
            collect.Blit(depth, screen, s_Collector, light.shadows == LightShadows.Soft ? kCollectorSoftPass : kCollectorHardPass);
            collect.SetGlobalTexture(sampled, screen);
            context.ExecuteCommandBuffer(collect);
            collect.Release();
            context.SetupCameraProperties(camera);
            return true;
        }

        // A point light's map: the distance from the light over its range (plus the bias) per face.
        const int kLampShadowResolution = 512;
        const int kCubeFaces = 6;

        // The point light's casters into the six faces of a cube "_ShadowMapTexture" that its
        // additive pass reads with SHADOWS_CUBE; false (and nothing drawn) for a light that casts
        // no shadow.
        static bool DrawPointShadow(ScriptableRenderContext context, CullResults cull, int index, int cube)
        {
            VisibleLight visible = cull.visibleLights[index];
            Light light = visible.light;
            if (light == null || light.shadows == LightShadows.None || visible.range <= 0f)
                return false;
            Vector4 position = visible.localToWorld.GetColumn(3);
            Vector4 positionRange = new Vector4(position.x, position.y, position.z, 1f / visible.range);
            // A -1..1 depth range spreads the same distance over twice the values.
            Matrix4x4 probe = GL.GetGPUProjectionMatrix(Matrix4x4.identity, true);
            float biasScale = Mathf.Abs(probe.m22) == 1f && probe.m23 == 0f ? 2f : 1f;
            RenderTextureDescriptor description = new RenderTextureDescriptor(kLampShadowResolution, kLampShadowResolution,
                RenderTextureFormat.RFloat, 16);
            description.dimension = TextureDimension.Cube;
            CommandBuffer setup = new CommandBuffer();
            setup.name = "TestPipeline point shadow";
            setup.GetTemporaryRT(cube, description, FilterMode.Point);
            setup.SetGlobalVector("_LightPositionRange", positionRange);
            setup.SetGlobalVector("_WorldSpaceLightPos0", new Vector4(position.x, position.y, position.z, 1f));
            setup.SetGlobalVector("quelt_LightShadowBias", new Vector4(light.shadowBias * biasScale, 0f, 0f, 0f));
            context.ExecuteCommandBuffer(setup);
            setup.Release();
            SetKeyword(context, "SHADOWS_CUBE", true);
            for (int face = 0; face < kCubeFaces; ++face)
            {
                Matrix4x4 view;
                Matrix4x4 projection;
                ShadowSplitData split;
                if (!cull.ComputePointShadowMatricesAndCullingPrimitives(index, (CubemapFace)face, 0f, out view, out projection, out split))
                    continue;
                CommandBuffer target = new CommandBuffer();
                target.name = "TestPipeline point shadow face";
                target.SetRenderTarget(cube, 0, (CubemapFace)face);
                target.ClearRenderTarget(true, true, Color.white);
                target.SetViewProjectionMatrices(view, projection);
                context.ExecuteCommandBuffer(target);
                target.Release();
                DrawShadowsSettings shadows = new DrawShadowsSettings(cull, index);
                shadows.splitData = split;
                context.DrawShadows(ref shadows);
            }
            SetKeyword(context, "SHADOWS_CUBE", false);
            return true;
        }

        void RenderForwardCamera(ScriptableRenderContext context, Camera camera, CullResults cull)
        {
            context.SetupCameraProperties(camera);
            Rect pixels = camera.pixelRect;
            RenderPassAttachment color = new RenderPassAttachment(RenderTextureFormat.ARGB32);
            color.loadStoreTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget);
            color.loadAction = 1;
            color.storeAction = 0;
            color.clearColor = camera.backgroundColor;
            RenderPassAttachment depth = new RenderPassAttachment(RenderTextureFormat.Depth);
            depth.loadAction = 1;
            depth.storeAction = 3;
            depth.clearDepth = 1f;
            int sun = FirstDirectionalLight(cull);
            // Every map is drawn before the pass, whose targets are the frame's alone.
            bool[] cubes = new bool[cull.visibleLights.Length];
            for (int light = 0; light < cull.visibleLights.Length; ++light)
                cubes[light] = cull.visibleLights[light].lightType == LightType.Point && DrawPointShadow(context, cull, light, PointShadowMap(light));
            bool sunShadow = CollectSunShadow(context, camera, cull, sun, (int)pixels.width, (int)pixels.height);
            using (RenderPass pass = new RenderPass(context, (int)pixels.width, (int)pixels.height, 1, new RenderPassAttachment[] { color }, depth))
            {
                using (new RenderPass.SubPass(pass, new RenderPassAttachment[] { color }, null))
                {
                    // Without a directional light the base pass still lays the ambient down, under
                    // a black one.
                    VisibleLight main = new VisibleLight();
                    main.lightType = LightType.Directional;
                    main.localToWorld = Matrix4x4.identity;
                    if (sun >= 0)
                        main = cull.visibleLights[sun];
                    if (sunShadow)
                        SetKeyword(context, "SHADOWS_SCREEN", true);
                    DrawForwardPass(context, camera, cull, "ForwardBase", main, 1f);
                    if (sunShadow)
                        SetKeyword(context, "SHADOWS_SCREEN", false);
                    for (int light = 0; light < cull.visibleLights.Length; ++light)
                    {
                        if (cull.visibleLights[light].lightType != LightType.Point)
                            continue;
                        VisibleLight lamp = cull.visibleLights[light];
                        if (cubes[light])
                        {
                            Vector4 position = lamp.localToWorld.GetColumn(3);
                            CommandBuffer shadowed = new CommandBuffer();
                            shadowed.name = "TestPipeline point shadow sampled";
                            shadowed.SetGlobalTexture(s_ShadowMapTexture, PointShadowMap(light));
                            shadowed.SetGlobalVector("_LightPositionRange", new Vector4(position.x, position.y, position.z, 1f / lamp.range));
                            context.ExecuteCommandBuffer(shadowed);
                            shadowed.Release();
                        }
                        SetKeyword(context, "SHADOWS_CUBE", cubes[light]);
                        DrawForwardPass(context, camera, cull, "ForwardAdd", lamp, cubes[light] ? lamp.light.shadowStrength : 1f);
                        SetKeyword(context, "SHADOWS_CUBE", false);
                    }
                }
            }
            CommandBuffer release = new CommandBuffer();
            release.name = "TestPipeline forward temporaries";
            if (sunShadow)
            {
                release.ReleaseTemporaryRT(s_SunShadowMap);
                release.ReleaseTemporaryRT(s_CameraDepth);
                release.ReleaseTemporaryRT(s_ScreenShadow);
            }
            for (int light = 0; light < cubes.Length; ++light)
                if (cubes[light])
                    release.ReleaseTemporaryRT(PointShadowMap(light));
            context.ExecuteCommandBuffer(release);
            release.Release();
            context.Submit();
            QueltEngine.Object.DestroyImmediate(color);
            QueltEngine.Object.DestroyImmediate(depth);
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
            if (shadowResolution > 0)
            {
                RenderShadowedCamera(context, camera, cull);
                return;
            }
            if (forward)
            {
                RenderForwardCamera(context, camera, cull);
                return;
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
            bool keepDepth = s_LateMesh != null && s_LateMaterial != null;
            RenderPassAttachment depth = new RenderPassAttachment(RenderTextureFormat.Depth);
            depth.loadAction = 1;
            depth.storeAction = keepDepth ? 0 : 3;
            depth.clearDepth = 1f;
            if (keepDepth)
                depth.loadStoreTarget = new RenderTargetIdentifier(BuiltinRenderTextureType.Depth);
            RenderPassAttachment scratch = null;
            RenderPassAttachment[] colors = new RenderPassAttachment[] { color };
            if (keepDepth)
            {
                scratch = new RenderPassAttachment(RenderTextureFormat.ARGB32);
                scratch.loadAction = 1;
                scratch.storeAction = 3;
                colors = new RenderPassAttachment[] { color, scratch };
            }
            using (RenderPass pass = new RenderPass(context, passWidth, passHeight, 1, colors, depth))
            {
                using (new RenderPass.SubPass(pass, new RenderPassAttachment[] { color }, null))
                {
                    DrawRenderersAndSkybox(context, camera, cull);
                    context.ExecuteCommandBuffer(frame);
                }
            }
            frame.Release();
            if (keepDepth)
            {
                CommandBuffer late = new CommandBuffer();
                late.name = "TestPipeline after the pass";
                late.DrawMesh(s_LateMesh, s_LateModel, s_LateMaterial, 0, 0);
                context.ExecuteCommandBuffer(late);
                late.Release();
            }
            // The pass reads its attachments when the context submits.
            context.Submit();
            QueltEngine.Object.DestroyImmediate(color);
            QueltEngine.Object.DestroyImmediate(depth);
            if (scratch != null)
                QueltEngine.Object.DestroyImmediate(scratch);
        }
    }
}
