// Render and lightmap settings in the windowed player, on the scene's own render settings: the
// fog setters re-applying the fog keyword, ambient light read back as the sky colour and re-applied
// into the ambient probe in use (which the probe interpolation answers without scene probes), the
// ambient probe's 0.00001 tolerance, the reflection clamps, the scene's lightmaps mode and its
// lightmap list (each entry's three textures kept, a refused list changing nothing). Every setting
// is restored, so later groups render as before.
using System;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class RenderSettingsChecks : GraphicsCheckGroup
{
    public override string Name { get { return "RenderSettings"; } }

    static SphericalHarmonicsL2 ProbeAtOrigin()
    {
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(Vector3.zero, null, out probe);
        return probe;
    }

    public override void Run()
    {
        bool fog = RenderSettings.fog;
        FogMode fogMode = RenderSettings.fogMode;
        float fogDensity = RenderSettings.fogDensity;
        Color fogColor = RenderSettings.fogColor;
        AmbientMode ambientMode = RenderSettings.ambientMode;
        Color ambientSky = RenderSettings.ambientSkyColor;
        SphericalHarmonicsL2 ambientProbe = RenderSettings.ambientProbe;
        int bounces = RenderSettings.reflectionBounces;
        int resolution = RenderSettings.defaultReflectionResolution;
        float reflectionIntensity = RenderSettings.reflectionIntensity;
        LightmapsMode lightmapsMode = LightmapSettings.lightmapsMode;
        LightmapData[] lightmaps = LightmapSettings.lightmaps;
        try
        {
            CheckFog();
            CheckAmbient();
            CheckReflections();
            CheckLightmaps();
        }
        finally
        {
            RenderSettings.fog = fog;
            RenderSettings.fogMode = fogMode;
            RenderSettings.fogDensity = fogDensity;
            RenderSettings.fogColor = fogColor;
            RenderSettings.ambientMode = ambientMode;
            RenderSettings.ambientSkyColor = ambientSky;
            RenderSettings.ambientProbe = ambientProbe;
            RenderSettings.reflectionBounces = bounces;
            RenderSettings.defaultReflectionResolution = resolution;
            RenderSettings.reflectionIntensity = reflectionIntensity;
            LightmapSettings.lightmapsMode = lightmapsMode;
            LightmapSettings.lightmaps = lightmaps;
        }
    }

    static void CheckFog()
    {
        RenderSettings.fog = true;
        RenderSettings.fogMode = FogMode.Linear;
        Check.True(Shader.IsKeywordEnabled("FOG_LINEAR"), "linear fog sets its keyword");
        RenderSettings.fogMode = FogMode.ExponentialSquared;
        Check.True(Shader.IsKeywordEnabled("FOG_EXP2") && !Shader.IsKeywordEnabled("FOG_LINEAR"), "the mode's keyword replaces the other");
        RenderSettings.fogDensity = 0.125f;
        Check.Equal(0.125f, RenderSettings.fogDensity, "the fog density is stored");
        RenderSettings.fogColor = new Color(0.25f, 0.5f, 0.75f, 1f);
        Check.Equal(new Color(0.25f, 0.5f, 0.75f, 1f), RenderSettings.fogColor, "the fog colour is stored");
        RenderSettings.fog = false;
        Check.True(!Shader.IsKeywordEnabled("FOG_EXP2"), "fog off clears the keyword");
    }

    static void CheckAmbient()
    {
        Color light = new Color(0.75f, 0.125f, 0.25f, 1f);
        RenderSettings.ambientLight = light;
        Check.Equal(light, RenderSettings.ambientSkyColor, "the ambient light is the sky colour");
        Check.Equal(light, RenderSettings.ambientLight, "and reads back");
        RenderSettings.ambientMode = AmbientMode.Flat;
        SphericalHarmonicsL2 reddish = ProbeAtOrigin();
        Check.True(reddish[0, 0] > reddish[1, 0] && reddish[0, 0] > reddish[2, 0], "a flat red ambient lights the probe in use red");
        RenderSettings.ambientSkyColor = new Color(0.125f, 0.125f, 0.75f, 1f);
        SphericalHarmonicsL2 bluish = ProbeAtOrigin();
        Check.True(bluish[2, 0] > bluish[0, 0], "a new sky colour re-applies the probe in use");

        SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
        for (int rgb = 0; rgb < 3; ++rgb)
            for (int coefficient = 0; coefficient < 9; ++coefficient)
                probe[rgb, coefficient] = 0.05f * (rgb * 9 + coefficient + 1);
        RenderSettings.ambientProbe = probe;
        Check.True(RenderSettings.ambientProbe == probe, "the ambient probe is stored");
        SphericalHarmonicsL2 nudged = probe;
        for (int rgb = 0; rgb < 3; ++rgb)
            for (int coefficient = 0; coefficient < 9; ++coefficient)
                nudged[rgb, coefficient] += 0.000001f;
        RenderSettings.ambientProbe = nudged;
        Check.True(RenderSettings.ambientProbe == probe, "a probe within 0.00001 changes nothing");
        nudged[1, 4] += 0.001f;
        RenderSettings.ambientProbe = nudged;
        Check.True(RenderSettings.ambientProbe == nudged, "a probe beyond 0.00001 is stored");
    }

    static void CheckReflections()
    {
        RenderSettings.reflectionBounces = 9;
        Check.Equal(5, RenderSettings.reflectionBounces, "the bounces are clamped to 5");
        RenderSettings.defaultReflectionResolution = 1;
        Check.Equal(2, RenderSettings.defaultReflectionResolution, "the resolution is at least 2");
        RenderSettings.reflectionIntensity = 0.5f;
        RenderSettings.reflectionIntensity = 0.5f;
        Check.Equal(0.5f, RenderSettings.reflectionIntensity, "the reflection intensity is stored");
    }

    static void CheckLightmaps()
    {
        Check.Throws<ArgumentException>(() => LightmapSettings.lightmapsMode = (LightmapsMode)2, "Invalid value for lightmaps mode",
            "lightmaps mode 2");
        Check.Throws<ArgumentException>(() => LightmapSettings.lightmapsMode = (LightmapsMode)(-1), "Invalid value for lightmaps mode",
            "lightmaps mode -1");
        LightmapSettings.lightmapsMode = LightmapsMode.NonDirectional;
        Check.Equal(LightmapsMode.NonDirectional, LightmapSettings.lightmapsMode, "the scene's lightmaps mode is stored");
        LightmapSettings.lightmapsMode = LightmapsMode.CombinedDirectional;
        Check.Equal(LightmapsMode.CombinedDirectional, LightmapSettings.lightmapsMode, "and set back");

        // The scene's own lightmap list: each entry keeps its three textures, a missing one reads null.
        Texture2D color = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Texture2D direction = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Texture2D mask = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        try
        {
            LightmapData first = new LightmapData();
            first.lightmapColor = color;
            LightmapData second = new LightmapData();
            second.lightmapColor = color;
            second.lightmapDir = direction;
            second.shadowMask = mask;
            LightmapSettings.lightmaps = new LightmapData[] { first, second };
            LightmapData[] stored = LightmapSettings.lightmaps;
            Check.Equal(2, stored.Length, "two lightmaps are stored");
            Check.True(stored.Length == 2 && stored[0].lightmapColor == color && stored[0].lightmapDir == null && stored[0].shadowMask == null,
                "the first keeps its colour lightmap alone");
            Check.True(stored.Length == 2 && stored[1].lightmapColor == color && stored[1].lightmapDir == direction && stored[1].shadowMask == mask,
                "the second keeps all three");
            Check.True(stored.Length == 2 && stored[0] != first, "reading gives new records");

            Check.Throws<NullReferenceException>(() => LightmapSettings.lightmaps = new LightmapData[] { new LightmapData(), null },
                "Element 1 is null", "a null second lightmap");
            stored = LightmapSettings.lightmaps;
            Check.True(stored.Length == 2 && stored[1].shadowMask == mask, "the refused lightmaps change nothing");
            LightmapSettings.lightmaps = null;
        }
        finally
        {
            LightmapSettings.lightmaps = null;
            Object.DestroyImmediate(color);
            Object.DestroyImmediate(direction);
            Object.DestroyImmediate(mask);
        }
        Check.Equal(0, LightmapSettings.lightmaps.Length, "no lightmaps after null");
    }
}
