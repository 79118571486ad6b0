// Light: first a light-less wrapper (the shadow-strength warning logged before it raises, the
// refused values and falloff tables, the fixed soft-shadow reads, the command-buffer check,
// GetLights with layer -1 and the pixel light count), then a light added with AddComponent: its
// defaults, the setters' clamps, falloff tables, command buffers, the render settings' sun among
// such lights, and GetLights by type and layer beside the scene's own lights.
using System;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class LightChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Light"; } }

    public override void Run()
    {
        Light lightless = new Light();
        Check.Throws<NullReferenceException>(() => lightless.shadowStrength = 1.5f, null,
            "shadowStrength 1.5 on a light-less wrapper, after the warning");
        Check.Throws<NullReferenceException>(() => lightless.shadowStrength = 0.5f, null,
            "shadowStrength 0.5 on a light-less wrapper, without a warning");
        Check.Throws<ArgumentException>(() => lightless.renderMode = (LightRenderMode)3, "Invalid value for renderMode",
            "renderMode 3");
        Check.Throws<ArgumentException>(() => lightless.shadows = (LightShadows)(-1), "Invalid value for shadows", "shadows -1");
        Check.Throws<ArgumentException>(() => lightless.shadowResolution = (LightShadowResolution)4,
            "Invalid value for shadowResolution", "shadowResolution 4");
        Check.Throws<ArgumentException>(() => lightless.SetFalloffTable(null), "input array is null", "a null falloff table");
        Check.Throws<ArgumentException>(() => lightless.SetFalloffTable(new float[] { 0.1f, 0.2f, 0.3f, 1.2f }),
            "Falloff table index 3 is outside of range 0.0 to 1.0", "1.2 at index 3");
        Check.Throws<NullReferenceException>(() => lightless.SetFalloffTable(new float[12]), null,
            "twelve values in range reach the light lookup");
        Check.Throws<NullReferenceException>(() => lightless.AddCommandBuffer(LightEvent.AfterShadowMap, null), "GetRef",
            "a null command buffer");
        Check.Equal(4f, lightless.shadowSoftness, "the shadow softness reads 4");
        Check.Equal(1f, lightless.shadowSoftnessFade, "the shadow softness fade reads 1");
        // A negative layer names bit (layer & 31): layer -1 lists what layer 31 does, the scene's
        // own point light (which shines on every layer) among them.
        Check.True(Light.GetLights(LightType.Point, 31).Length > 0, "the scene's point light on layer 31");
        Check.Equal(Light.GetLights(LightType.Point, 31).Length, Light.GetLights(LightType.Point, -1).Length,
            "layer -1 lists layer 31's lights");
        Light.SetAllLightsFalloffToInverseSquared();
        Light.SetAllLightsFalloffToQueltLegacy();

        int pixelLights = Light.pixelLightCount;
        Light.pixelLightCount = pixelLights + 2;
        Check.Equal(pixelLights + 2, Light.pixelLightCount, "the pixel light count is the quality level's");
        Check.Equal(pixelLights + 2, QualitySettings.pixelLightCount, "the same as QualitySettings'");
        Light.pixelLightCount = pixelLights;

        CheckAddedLight();
    }

    static void CheckAddedLight()
    {
        GameObject owner = new GameObject("LightChecks");
        Light light = owner.AddComponent<Light>();
        Check.True(light != null, "a light is added");
        Check.Equal(LightType.Point, light.type, "a new light is a point light");
        Check.Equal(10f, light.range, "with a range of 10");
        Check.Equal(30f, light.spotAngle, "and a spot angle of 30");
        Check.Equal(1f, light.intensity, "and an intensity of 1");

        light.type = LightType.Spot;
        light.spotAngle = 0f;
        Check.Equal(1f, light.spotAngle, "a spot angle of 0 becomes 1");
        light.spotAngle = 200f;
        Check.Equal(179f, light.spotAngle, "a spot angle of 200 becomes 179");
        light.intensity = -1f;
        Check.Equal(0f, light.intensity, "a negative intensity becomes 0");
        light.range = -2f;
        Check.Equal(0f, light.range, "a negative range becomes 0");
        light.range = 5f;
        light.color = new Color(0.25f, 0.5f, 0.75f, 1f);
        Check.Equal(0.5f, light.color.g, "the colour");

        float[] falloff = new float[13];
        for (int i = 0; i < falloff.Length; ++i)
            falloff[i] = 1f - i / 12f;
        light.SetFalloffTable(falloff);
        light.SetFalloffTable(new float[13]);
        Check.Throws<ArgumentException>(() => light.SetFalloffTable(new float[12]),
            "Array size mismatch, table size should be 13.", "twelve values on a light");
        Check.Throws<ArgumentException>(() => light.SetFalloffTable(new float[14]),
            "Array size mismatch, table size should be 13.", "fourteen values on a light");
        Light.SetAllLightsFalloffToInverseSquared();
        Light.SetAllLightsFalloffToQueltLegacy();

        CommandBuffer buffer = new CommandBuffer();
        light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
        light.AddCommandBuffer(LightEvent.BeforeShadowMap, buffer);
        Check.Equal(2, light.commandBufferCount, "two command buffers");
        Check.Equal(1, light.GetCommandBuffers(LightEvent.AfterShadowMap).Length, "one after the shadow map");
        // A setter after the buffers were added keeps them.
        light.intensity = 2f;
        Check.Equal(2, light.commandBufferCount, "the buffers stay through a setter");
        light.RemoveCommandBuffers(LightEvent.AfterShadowMap);
        Check.Equal(1, light.commandBufferCount, "one left");
        light.RemoveAllCommandBuffers();
        Check.Equal(0, light.commandBufferCount, "none left");

        CheckSun(light);

        // The scene's own lights on the layers looked at, before this one joins them.
        int scenePoints3 = Light.GetLights(LightType.Point, 3).Length;
        int scenePoints4 = Light.GetLights(LightType.Point, 4).Length;
        int sceneSpots3 = Light.GetLights(LightType.Spot, 3).Length;
        light.type = LightType.Point;
        light.cullingMask = 1 << 3;
        Check.Equal(scenePoints3 + 1, Light.GetLights(LightType.Point, 3).Length, "the point light on layer 3");
        Check.Equal(scenePoints4, Light.GetLights(LightType.Point, 4).Length, "no more point lights on layer 4");
        Check.Equal(sceneSpots3, Light.GetLights(LightType.Spot, 3).Length, "no more spot lights on layer 3");
        light.enabled = false;
        Check.Equal(scenePoints3, Light.GetLights(LightType.Point, 3).Length, "a disabled light is not listed");
        light.enabled = true;
        Check.Equal(scenePoints3 + 1, Light.GetLights(LightType.Point, 3).Length, "enabled again it is");

        Object.DestroyImmediate(owner);
        Check.Equal(scenePoints3, Light.GetLights(LightType.Point, 3).Length, "a destroyed light is not listed");
    }

    // The sun is the stored light while it is one, else the scene's main directional light, where
    // a shadowed light counts sixteen times its brightness and a light marked not important never
    // counts: this light's colour and intensity score 58, the brighter white one 40 without
    // shadows and 640 with them. The scene's own lights are far dimmer than these.
    static void CheckSun(Light light)
    {
        Light storedSun = RenderSettings.sun;
        RenderSettings.sun = null;
        light.type = LightType.Directional;
        light.intensity = 8f;
        light.shadows = LightShadows.Hard;
        GameObject brighterOwner = new GameObject("LightChecks brighter");
        Light brighter = brighterOwner.AddComponent<Light>();
        brighter.type = LightType.Directional;
        brighter.intensity = 40f;
        Check.True(RenderSettings.sun == light, "the shadowed light is the sun, not the brighter one without shadows");
        brighter.shadows = LightShadows.Soft;
        Check.True(RenderSettings.sun == brighter, "with shadows the brighter light is the sun");
        brighter.renderMode = LightRenderMode.ForceVertex;
        Check.True(RenderSettings.sun == light, "a light that is not important is never the sun");

        GameObject pointOwner = new GameObject("LightChecks point");
        Light point = pointOwner.AddComponent<Light>();
        RenderSettings.sun = point;
        Check.True(RenderSettings.sun == point, "a stored point light is the sun");
        Object.DestroyImmediate(pointOwner);
        Check.True(RenderSettings.sun == light, "a destroyed stored sun gives way to the main light");

        Object.DestroyImmediate(brighterOwner);
        RenderSettings.sun = storedSun;
        light.shadows = LightShadows.None;
        light.intensity = 2f;
    }
}
