// LightProbeProxyVolume on a real volume: the settings read back as set (an equal grid resolution
// and a size with a NaN are taken without complaint; whether they mark the volume for a rebuild
// has no reader in scripts), Update, the world bounds, feature support on each tier (no tier of
// the check game enables volumes) and a destroyed volume.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class LightProbeProxyVolumeChecks : GraphicsCheckGroup
{
    public override string Name { get { return "LightProbeProxyVolume"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("LightProbeProxyVolumeChecks");
        LightProbeProxyVolume volume = owner.AddComponent<LightProbeProxyVolume>();
        Check.True(volume != null, "a proxy volume is added");

        int resolution = volume.gridResolutionX;
        volume.gridResolutionX = resolution;
        Check.Equal(resolution, volume.gridResolutionX, "an equal grid resolution");
        volume.gridResolutionX = 7;
        volume.gridResolutionY = 9;
        volume.gridResolutionZ = 11;
        Check.Equal(7, volume.gridResolutionX, "x");
        Check.Equal(9, volume.gridResolutionY, "y keeps");
        Check.Equal(11, volume.gridResolutionZ, "z keeps");

        volume.sizeCustom = new Vector3(1f, float.NaN, 3f);
        volume.sizeCustom = new Vector3(1f, float.NaN, 3f);
        Vector3 size = volume.sizeCustom;
        Check.True(size.x == 1f && float.IsNaN(size.y) && size.z == 3f, "a size with a NaN is stored as given");
        volume.originCustom = new Vector3(-2f, 0.5f, 4f);
        Check.Equal(0.5f, volume.originCustom.y, "the origin");
        volume.probeDensity = 0.5f;
        Check.Equal(0.5f, volume.probeDensity, "the density");
        volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
        volume.resolutionMode = LightProbeProxyVolume.ResolutionMode.Custom;
        volume.probePositionMode = LightProbeProxyVolume.ProbePositionMode.CellCenter;
        volume.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting;
        Check.Equal(LightProbeProxyVolume.BoundingBoxMode.Custom, volume.boundingBoxMode, "the box mode");
        Check.Equal(LightProbeProxyVolume.ResolutionMode.Custom, volume.resolutionMode, "the resolution mode");
        Check.Equal(LightProbeProxyVolume.ProbePositionMode.CellCenter, volume.probePositionMode, "the position mode");
        Check.Equal(LightProbeProxyVolume.RefreshMode.ViaScripting, volume.refreshMode, "the refresh mode");
        volume.Update();
        Bounds bounds = volume.boundsGlobal;
        Check.True(!float.IsNaN(bounds.extents.x), "the world bounds read");

        // The device runs volumes (OpenGL core with 3D float textures), but no tier of the check
        // game's graphics settings switches them on.
        int tier = Graphics.activeTier;
        for (int t = 0; t < 3; ++t)
        {
            Graphics.activeTier = t;
            Check.Equal(false, LightProbeProxyVolume.isFeatureSupported, "tier " + t + " does not enable volumes");
        }
        Graphics.activeTier = tier;

        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => volume.gridResolutionX = 3, null, "a destroyed volume");
        Check.Throws<NullReferenceException>(() => volume.Update(), null, "Update on a destroyed volume");
    }
}
