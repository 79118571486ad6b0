// The scriptable render pipeline bindings as scripts call them in the player, where no render
// pipeline hands out a context: sort settings by transparency sort mode, a camera's 1416-byte
// culling record against the camera's own values, the backing array of a state-map list, a null
// or disposed command buffer raising "GetRef" before the context is looked at, a context without
// a command list refused by every recording call and by the cull, culling results that no cull
// made refused, and object lookups answering only loaded objects of their class. Then the context a
// pipeline is handed: with a pipeline asset of the checks' own named by the graphics settings, a
// camera's render to one cube face calls the pipeline once with that camera; in the call the context
// culls (results alive, the scene's directional light visible), runs a command buffer that clears a
// render texture, and submits it, the texture then reading the clear colour; once the call is over
// the context kept from it and its culling results are refused.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QueltEngine;
using QueltEngine.Experimental.Rendering;
using QueltEngine.Rendering;

public class RenderPipelineChecks : GraphicsCheckGroup
{
    public override string Name { get { return "RenderPipeline"; } }

    const string kNotAlive = "The culling results are not alive: they were never made by a cull or their render context is gone.";

    static bool SortsOrthographic(Camera camera, bool orthographic, TransparencySortMode mode)
    {
        camera.orthographic = orthographic;
        camera.transparencySortMode = mode;
        DrawRendererSettings settings = new DrawRendererSettings(new CullResults(), camera, new ShaderPassName("RenderPipelineChecks"));
        return settings.sorting.sortOrthographic;
    }

    static void SortSettings(Camera camera)
    {
        Check.True(SortsOrthographic(camera, false, TransparencySortMode.Orthographic), "sort mode 2 sorts a perspective camera orthographically");
        Check.True(!SortsOrthographic(camera, true, TransparencySortMode.Perspective), "sort mode 1 sorts an orthographic camera by distance");
        Check.True(SortsOrthographic(camera, true, TransparencySortMode.Default), "sort mode 0 follows an orthographic camera");
        Check.True(!SortsOrthographic(camera, false, TransparencySortMode.Default), "sort mode 0 follows a perspective camera");
        camera.orthographic = false;
        camera.transparencySortMode = TransparencySortMode.Default;

        DrawRendererSettings settings = new DrawRendererSettings(new CullResults(), camera, new ShaderPassName("RenderPipelineChecks"));
        Check.Equal(camera.worldToCameraMatrix, settings.sorting.worldToCameraMatrix, "the sort settings' world-to-camera matrix");
        Check.Equal(camera.transform.position, settings.sorting.cameraPosition, "the sort settings' camera position");
        Check.Equal(0, settings.sorting.flags, "the sort settings' flags");
        // The non-jittered projection in this device's convention, as a render into a texture takes it.
        Matrix4x4 expected = GL.GetGPUProjectionMatrix(camera.nonJitteredProjectionMatrix, true) * camera.worldToCameraMatrix;
        for (int i = 0; i < 16; ++i)
            Check.True(Mathf.Abs(expected[i] - settings.sorting.nonJitteredVPMatrix[i]) <= 1e-5f * (1f + Mathf.Abs(expected[i])),
                "the non-jittered view-projection's element " + i + ": expected " + expected[i] + ", got " + settings.sorting.nonJitteredVPMatrix[i]);
        Check.Equal(camera.previousViewProjectionMatrix, settings.sorting.previousVPMatrix, "the previous view-projection");
        Check.Throws<NullReferenceException>(() => new DrawRendererSettings(new CullResults(), null, new ShaderPassName("x")), null,
            "sort settings of no camera");
    }

    static void CullingRecord(Camera camera)
    {
        Check.Equal(1416, Marshal.SizeOf(typeof(ScriptableCullingParameters)), "the culling record's size");
        ScriptableCullingParameters parameters;
        Check.True(CullResults.GetCullingParameters(camera, out parameters), "an enabled camera gives its culling record");
        Check.Equal(camera.cullingMask, parameters.cullingMask, "the record's culling mask");
        Check.Equal(camera.cullingMatrix, parameters.cullMatrix, "the record's culling matrix");
        Check.Equal(camera.transform.position, parameters.position, "the record's position");
        Check.Equal(6, parameters.cullingPlaneCount, "the record's plane count");
        Check.True(!parameters.isOrthographic, "the record of a perspective camera");

        Rect whole = camera.rect;
        camera.rect = new Rect(0f, 0f, 0f, 0f);
        Check.True(!CullResults.GetCullingParameters(camera, out parameters), "a camera with an empty viewport gives no culling record");
        camera.rect = whole;
        GameObject other = new GameObject("RenderPipelineChecks destroyed camera");
        Camera destroyed = other.AddComponent<Camera>();
        QueltEngine.Object.DestroyImmediate(other);
        Check.Throws<NullReferenceException>(() => CullResults.GetCullingParameters(destroyed, out parameters), null,
            "the culling record of a destroyed camera");
    }

    static void StateMapList()
    {
        List<RenderStateMapping> list = new List<RenderStateMapping>(8);
        for (int i = 0; i < 3; ++i)
        {
            RenderStateBlock block = new RenderStateBlock();
            block.stencilReference = 10 + i;
            list.Add(new RenderStateMapping("RenderPipelineChecks", block));
        }
        Type context = typeof(ScriptableRenderContext);
        RenderStateMapping[] items = (RenderStateMapping[])PrivateCalls.Call(context, "ExtractArrayFromList", list);
        Check.Equal(8, items.Length, "the backing array of a list of capacity 8");
        for (int i = 0; i < 3; ++i)
            Check.Equal(10 + i, items[i].stateBlock.stencilReference, "the list's item " + i + " in its backing array");
        Check.True(PrivateCalls.Call(context, "ExtractArrayFromList", new object[] { null }) == null, "a null list's backing array");
    }

    static void Recording(Camera camera)
    {
        ScriptableRenderContext none = new ScriptableRenderContext();
        CommandBuffer disposed = new CommandBuffer();
        disposed.Dispose();
        Check.Throws<NullReferenceException>(() => none.ExecuteCommandBuffer(null), "GetRef", "executing a null command buffer");
        Check.Throws<NullReferenceException>(() => none.ExecuteCommandBuffer(disposed), "GetRef", "executing a disposed command buffer");
        Check.Throws<NullReferenceException>(() => none.SetupCameraProperties(null), null, "setting up no camera");
        Check.Throws<NullReferenceException>(() => none.DrawSkybox(null), null, "the skybox of no camera");

        CommandBuffer buffer = new CommandBuffer();
        DrawRendererSettings settings = new DrawRendererSettings(new CullResults(), camera, new ShaderPassName("RenderPipelineChecks"));
        DrawShadowsSettings shadows = new DrawShadowsSettings(new CullResults(), 0);
        List<RenderStateMapping> map = new List<RenderStateMapping>();
        Action[] calls = {
            () => none.ExecuteCommandBuffer(buffer), () => none.SetupCameraProperties(camera), () => none.DrawSkybox(camera),
            () => none.DrawRenderers(ref settings), () => none.DrawRenderers(ref settings, new RenderStateBlock()),
            () => none.DrawRenderers(ref settings, map), () => none.DrawShadows(ref shadows), () => none.Submit(),
        };
        for (int i = 0; i < calls.Length; ++i)
            Check.Throws<ArgumentNullException>(calls[i], null, "recording call " + i + " into a context without a command list");
        Check.Throws<ArgumentNullException>(() => none.DrawRenderers(ref settings, (List<RenderStateMapping>)null), null,
            "a null state map");
        buffer.Dispose();

        ScriptableCullingParameters parameters;
        CullResults.GetCullingParameters(camera, out parameters);
        Check.Throws<ArgumentNullException>(() => CullResults.Cull(ref parameters, none), null, "culling for a context without a command list");
    }

    static void ResultsNoCullMade()
    {
        CullResults never = new CullResults();
        Bounds bounds;
        Check.Throws<ArgumentException>(() => never.GetLightIndicesCount(), kNotAlive, "the light index count of results no cull made");
        Check.Throws<ArgumentException>(() => never.GetLightIndexMap(), kNotAlive, "the light index map of results no cull made");
        Check.Throws<ArgumentException>(() => never.SetLightIndexMap(new int[2]), kNotAlive, "setting the map of results no cull made");
        Check.Throws<ArgumentException>(() => never.GetShadowCasterBounds(0, out bounds), kNotAlive, "caster bounds of results no cull made");
        Check.Throws<ArgumentException>(() => never.FillLightIndices(null), kNotAlive, "light indices of results no cull made");
    }

    static void Lookups(Camera camera)
    {
        Texture2D texture = new Texture2D(2, 2);
        Type probe = typeof(VisibleReflectionProbe);
        Type light = typeof(VisibleLight);
        Check.True(PrivateCalls.Call(probe, "GetTextureObject", texture.GetInstanceID()) == (object)texture, "a loaded texture by its ID");
        Check.True(PrivateCalls.Call(light, "GetLightObject", texture.GetInstanceID()) == null, "a texture's ID is no light");
        Check.True(PrivateCalls.Call(probe, "GetReflectionProbeObject", camera.GetInstanceID()) == null, "a camera's ID is no probe");
        Check.True(PrivateCalls.Call(probe, "GetTextureObject", camera.GetInstanceID()) == null, "a camera's ID is no texture");
        Check.True(new VisibleLight().light == null, "a visible light without a light");
        int gone = texture.GetInstanceID();
        QueltEngine.Object.DestroyImmediate(texture);
        Check.True(PrivateCalls.Call(probe, "GetTextureObject", gone) == null, "a destroyed texture's ID");
    }

    const string kNotRunning = "The render context is not the context of a running render pipeline call.";

    static void HandedContext(Camera camera)
    {
        RenderPipelineChecksPipeline.Reset();
        RenderPipelineChecksAsset asset = ScriptableObject.CreateInstance<RenderPipelineChecksAsset>();
        RenderTexture cube = new RenderTexture(16, 16, 16);
        cube.dimension = TextureDimension.Cube;
        RenderTexture target = new RenderTexture(RenderPipelineChecksPipeline.Side, RenderPipelineChecksPipeline.Side, 0);
        RenderPipelineChecksPipeline.target = target;
        GraphicsSettings.renderPipelineAsset = asset;
        try
        {
            Check.True(camera.RenderToCubemap(cube, 1), "one cube face rendered through the pipeline");
        }
        finally
        {
            GraphicsSettings.renderPipelineAsset = null;
            RenderPipelineChecksPipeline.target = null;
        }
        Check.Equal(1, RenderPipelineChecksPipeline.pipelinesMade, "the asset made one pipeline");
        Check.Equal(1, RenderPipelineChecksPipeline.calls, "the pipeline's render calls");
        Check.True(RenderPipelineChecksPipeline.failure == null, "the pipeline's call: " + RenderPipelineChecksPipeline.failure);
        Check.True(RenderPipelineChecksPipeline.camera == camera, "the call renders the camera, alone");
        Check.True(RenderPipelineChecksPipeline.directionalVisible, "the cull in the call sees the scene's directional light");
        Check.True(RenderPipelineChecksPipeline.lightIndices >= 0, "the call's culling results are alive in it");
        Color32 expected = RenderPipelineChecksPipeline.ClearColor;
        Color32 read = RenderPipelineChecksPipeline.read;
        Check.True(read.r == expected.r && read.g == expected.g && read.b == expected.b && read.a == expected.a,
            "the submitted command buffer cleared the texture to " + expected + ", it reads " + read);

        ScriptableRenderContext kept = RenderPipelineChecksPipeline.keptContext;
        CullResults keptResults = RenderPipelineChecksPipeline.keptResults;
        CommandBuffer buffer = new CommandBuffer();
        Check.Throws<ArgumentException>(() => kept.Submit(), kNotRunning, "submitting the context after its call");
        Check.Throws<ArgumentException>(() => kept.ExecuteCommandBuffer(buffer), kNotRunning, "recording into the context after its call");
        Check.Throws<ArgumentException>(() => kept.SetupCameraProperties(camera), kNotRunning, "setting up a camera after the call");
        Check.Throws<ArgumentException>(() => keptResults.GetLightIndicesCount(), kNotAlive, "the call's culling results after it");
        ScriptableCullingParameters parameters;
        CullResults.GetCullingParameters(camera, out parameters);
        Check.Throws<ArgumentException>(() => CullResults.Cull(ref parameters, kept), kNotRunning, "culling with the context after its call");
        buffer.Dispose();
        RenderPipelineChecksPipeline.Reset();
        QueltEngine.Object.DestroyImmediate(asset);
        cube.Release();
        target.Release();
    }

    public override void Run()
    {
        GameObject holder = new GameObject("RenderPipelineChecks");
        Camera camera = holder.AddComponent<Camera>();
        SortSettings(camera);
        CullingRecord(camera);
        StateMapList();
        Recording(camera);
        ResultsNoCullMade();
        Lookups(camera);
        HandedContext(camera);
        QueltEngine.Object.DestroyImmediate(holder);
    }
}

/// The pipeline asset of the handed-context checks, named by the graphics settings while they run.
public class RenderPipelineChecksAsset : ScriptableObject, IRenderPipelineAsset
{
    public IRenderPipeline CreatePipeline()
    {
        ++RenderPipelineChecksPipeline.pipelinesMade;
        return new RenderPipelineChecksPipeline();
    }
}

/// What the engine hands the pipeline and what its context does in the call, kept for the checks
/// after the call: an exception in the call ends it, and the engine only logs it.
public class RenderPipelineChecksPipeline : IRenderPipeline
{
    public const int Side = 4;
    public static readonly Color32 ClearColor = new Color32(40, 160, 220, 255);

    public static int pipelinesMade;
    public static int calls;
    public static string failure;
    public static Camera camera;
    public static bool directionalVisible;
    public static int lightIndices = -1;
    public static Color32 read;
    public static RenderTexture target;
    public static ScriptableRenderContext keptContext;
    public static CullResults keptResults;

    public bool disposed { get; private set; }

    public void Dispose()
    {
        disposed = true;
    }

    public static void Reset()
    {
        pipelinesMade = 0;
        calls = 0;
        failure = null;
        camera = null;
        directionalVisible = false;
        lightIndices = -1;
        read = new Color32();
        keptContext = new ScriptableRenderContext();
        keptResults = new CullResults();
    }

    public void Render(ScriptableRenderContext context, Camera[] cameras)
    {
        ++calls;
        keptContext = context;
        try
        {
            if (cameras == null || cameras.Length != 1)
                throw new CheckFailure("the call's cameras: " + (cameras == null ? "none" : cameras.Length.ToString()));
            camera = cameras[0];
            ScriptableCullingParameters parameters;
            if (!CullResults.GetCullingParameters(camera, out parameters))
                throw new CheckFailure("the camera gives no culling record");
            CullResults results = CullResults.Cull(ref parameters, context);
            keptResults = results;
            lightIndices = results.GetLightIndicesCount();
            foreach (VisibleLight light in results.visibleLights)
                directionalVisible = directionalVisible || light.lightType == LightType.Directional;

            context.SetupCameraProperties(camera);
            CommandBuffer clear = new CommandBuffer();
            clear.SetRenderTarget(target);
            clear.ClearRenderTarget(true, true, ClearColor);
            context.ExecuteCommandBuffer(clear);
            clear.Dispose();
            context.Submit();

            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = target;
            Texture2D texels = new Texture2D(Side, Side, TextureFormat.RGBA32, false);
            texels.ReadPixels(new Rect(0f, 0f, Side, Side), 0, 0, false);
            RenderTexture.active = previous;
            read = texels.GetPixels32()[Side + 1];
            QueltEngine.Object.DestroyImmediate(texels);
        }
        catch (Exception exception)
        {
            failure = exception.GetType().Name + ": " + exception.Message;
        }
    }
}
