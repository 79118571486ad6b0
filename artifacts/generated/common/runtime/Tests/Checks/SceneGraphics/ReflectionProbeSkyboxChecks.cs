// ReflectionProbe and Skybox: every instance call on a component-less wrapper raises, the 16-bit
// importance included; a probe component on a GameObject of its own keeps its defaults, refuses a
// negative importance with the message, gives its box as bounds and its texture by mode; the
// baked limits are fixed and the default reflection is the probe manager's (the check scene has no
// sky cubemap, so the built-in black cube at intensity 1); blending nothing into nothing is refused
// without an exception. A Skybox wrapper without its component raises too; a Skybox on a
// GameObject of its own starts without a material, gives back the material stored and none once
// cleared.
using System;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class ReflectionProbeSkyboxChecks : GraphicsCheckGroup
{
    public override string Name { get { return "ReflectionProbeSkybox"; } }

    public override void Run()
    {
        ReflectionProbe probe = new ReflectionProbe();
        Check.Throws<NullReferenceException>(() => probe.importance = 40000, null, "importance on a probe-less wrapper");
        Check.Throws<NullReferenceException>(() => { int importance = probe.importance; }, null, "importance read");
        Check.Throws<NullReferenceException>(() => probe.size = Vector3.one, null, "the box size");
        Check.Throws<NullReferenceException>(() => probe.mode = ReflectionProbeMode.Realtime, null, "the mode");
        Check.Throws<NullReferenceException>(() => probe.RenderProbe(null), null, "RenderProbe");
        Check.Throws<NullReferenceException>(() => { Texture texture = probe.texture; }, null, "the current texture");
        Check.Equal(16, ReflectionProbe.minBakedCubemapResolution, "the smallest baked cubemap");
        Check.Equal(2048, ReflectionProbe.maxBakedCubemapResolution, "the largest baked cubemap");
        Texture fallback = ReflectionProbe.defaultTexture;
        Check.True(fallback != null, "a default reflection");
        Check.Equal("QueltBlackCube", fallback.name, "the built-in black cube in place of a sky cubemap");
        Vector4 decode = ReflectionProbe.defaultTextureHDRDecodeValues;
        Check.True(decode.x == 1f && decode.y == 1f && decode.z == 0f && decode.w == 0f, "the black cube's decode values at intensity 1");
        Check.Equal(false, ReflectionProbe.BlendCubemap(null, null, 0.5f, null), "blending into no target");

        CheckProbeComponent();

        Skybox skybox = new Skybox();
        Check.Throws<NullReferenceException>(() => skybox.material = null, null, "a skybox-less wrapper");
        Check.Throws<NullReferenceException>(() => { Material material = skybox.material; }, null, "its material");

        CheckSkyboxComponent();
    }

    static void CheckSkyboxComponent()
    {
        Shader shader = Shader.Find("Standard");
        Check.True(shader != null, "the default material's shader for the sky material");
        if (shader == null)
            return;
        Skybox skybox = new GameObject("ReflectionProbeChecksSkybox").AddComponent<Skybox>();
        Material sky = new Material(shader);
        try
        {
            Check.True(skybox != null, "a Skybox component is added");
            Check.True(skybox.material == null, "a new Skybox has no material");
            skybox.material = sky;
            Check.True(skybox.material == sky, "the material stored is the one answered");
            skybox.enabled = false;
            Check.True(skybox.material == sky, "a disabled Skybox keeps its material");
            skybox.material = null;
            Check.True(skybox.material == null, "a cleared material leaves none");
        }
        finally
        {
            Object.DestroyImmediate(skybox.gameObject);
            Object.DestroyImmediate(sky);
        }
    }

    static void CheckProbeComponent()
    {
        ReflectionProbe probe = new GameObject("ReflectionProbeChecksProbe").AddComponent<ReflectionProbe>();
        Texture2D baked = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Texture2D custom = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        try
        {
            Check.Equal(1, probe.importance, "importance 1 by default");
            Check.Equal(128, probe.resolution, "resolution 128 by default");
            Check.Equal(ReflectionProbeMode.Baked, probe.mode, "baked by default");
            Check.Equal(new Vector3(10f, 10f, 10f), probe.size, "a box of 10 by default");
            Check.Equal(1f, probe.intensity, "intensity 1 by default");
            Check.True(probe.texture == null, "a baked probe without its texture has none");

            probe.importance = -3;
            Check.Equal(0, probe.importance, "a negative importance becomes 0");
            probe.importance = 7;
            Check.Equal(7, probe.importance, "a positive importance is stored");

            probe.transform.position = new Vector3(1f, 2f, 3f);
            probe.size = new Vector3(4f, 6f, -8f);
            probe.center = new Vector3(0.5f, 0f, 0f);
            Bounds bounds = probe.bounds;
            Check.Equal(new Vector3(1.5f, 2f, 3f), bounds.center, "the box sits at the position moved by the centre");
            Check.Equal(new Vector3(2f, 3f, 4f), bounds.extents, "half the size, a negative side counted as positive");

            probe.bakedTexture = baked;
            probe.customBakedTexture = custom;
            Check.True(probe.texture == baked, "a baked probe shows its baked texture");
            probe.mode = ReflectionProbeMode.Custom;
            Check.True(probe.texture == custom, "a custom probe its custom texture");
            probe.mode = ReflectionProbeMode.Baked;
            Check.True(probe.texture == baked, "and baked again its baked texture");
            probe.bakedTexture = null;
            Check.True(probe.texture == null, "a cleared baked texture leaves none");
        }
        finally
        {
            Object.DestroyImmediate(probe.gameObject);
            Object.DestroyImmediate(baked);
            Object.DestroyImmediate(custom);
        }
    }
}
