// ReflectionProbe and Skybox, whose components this player does not have: every instance call on
// a component-less wrapper raises, the 16-bit importance included; the baked limits are fixed and
// the default reflection is the probe manager's (the check scene has no sky cubemap, so the
// built-in black cube at intensity 1); blending nothing into nothing is refused without an
// exception.
using System;
using QueltEngine;
using QueltEngine.Rendering;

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

        Skybox skybox = new Skybox();
        Check.Throws<NullReferenceException>(() => skybox.material = null, null, "a skybox-less wrapper");
        Check.Throws<NullReferenceException>(() => { Material material = skybox.material; }, null, "its material");
    }
}
