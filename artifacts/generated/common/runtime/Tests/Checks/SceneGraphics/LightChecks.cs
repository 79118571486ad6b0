// Light: what needs no Light component (none exists in this player): the shadow-strength warning
// logged before the light-less wrapper raises, the refused values and falloff tables, the fixed
// soft-shadow reads, the command-buffer check, GetLights with layer -1 and the pixel light count.
using System;
using QueltEngine;
using QueltEngine.Rendering;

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
        Check.Equal(0, Light.GetLights(LightType.Point, -1).Length, "no lights on layer -1");
        Light.SetAllLightsFalloffToInverseSquared();
        Light.SetAllLightsFalloffToQueltLegacy();

        int pixelLights = Light.pixelLightCount;
        Light.pixelLightCount = pixelLights + 2;
        Check.Equal(pixelLights + 2, Light.pixelLightCount, "the pixel light count is the quality level's");
        Check.Equal(pixelLights + 2, QualitySettings.pixelLightCount, "the same as QualitySettings'");
        Light.pixelLightCount = pixelLights;
    }
}
