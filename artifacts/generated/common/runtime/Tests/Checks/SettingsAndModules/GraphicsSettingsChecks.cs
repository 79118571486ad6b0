// Graphics settings, spherical harmonics, light probe groups and the GI calls in the windowed
// player: the indirect scale's clamp (logged once per clamped value), evaluation against arrays
// of matching length, no probe-group positions, the GI runtime's answers for a game without GI
// systems, and settings stored as given. Every changed setting is restored, so later groups
// render as before.
using System;
using QueltEngine;
using QueltEngine.Rendering;
using QueltEngineInternal;

public class GraphicsSettingsChecks : GraphicsCheckGroup
{
    public override string Name { get { return "GraphicsSettings"; } }

    public override void Run()
    {
        float indirectScale = DynamicGI.indirectScale;
        DynamicGI.indirectScale = 7f;
        Check.Equal(5f, DynamicGI.indirectScale, "7 is clamped to 5");
        DynamicGI.indirectScale = -1f;
        Check.Equal(0f, DynamicGI.indirectScale, "-1 is clamped to 0");
        DynamicGI.indirectScale = 2.5f;
        Check.Equal(2.5f, DynamicGI.indirectScale, "2.5 is kept");
        DynamicGI.indirectScale = indirectScale;
        float threshold = DynamicGI.updateThreshold;
        DynamicGI.updateThreshold = 0.125f;
        Check.Equal(0.125f, DynamicGI.updateThreshold, "the update threshold is stored");
        DynamicGI.updateThreshold = threshold;

        // The GI runtime runs in this player; the game has no GI systems, so there is nothing to wait for.
        Check.Equal(true, DynamicGI.isConverged, "a game without GI systems is converged");
        bool synchronous = DynamicGI.synchronousMode;
        DynamicGI.synchronousMode = !synchronous;
        Check.Equal(!synchronous, DynamicGI.synchronousMode, "the synchronous mode is stored");
        DynamicGI.synchronousMode = synchronous;
        Check.Throws<ArgumentException>(() => DynamicGI.SetEnvironmentData(new float[3]),
            "Array size is wrong. It must have 1536 elements. The resolution of each face is 8x8 texels.",
            "environment data of the wrong size");
        DynamicGI.SetEnvironmentData(null);
        DynamicGI.SetEmissive(null, Color.red);
        DynamicGI.UpdateEnvironment();
        int texType = GIDebugVisualisation.texType;
        GIDebugVisualisation.texType = 3;
        Check.Equal(3, GIDebugVisualisation.texType, "the debug texture type is stored");
        GIDebugVisualisation.texType = texType;
        bool cycling = GIDebugVisualisation.cycleMode;
        GIDebugVisualisation.PlayCycleMode();
        Check.Equal(true, GIDebugVisualisation.cycleMode, "playing cycles");
        Check.Equal(false, GIDebugVisualisation.pauseCycleMode, "playing is not paused");
        GIDebugVisualisation.PauseCycleMode();
        Check.Equal(true, GIDebugVisualisation.cycleMode, "a paused cycle still cycles");
        Check.Equal(true, GIDebugVisualisation.pauseCycleMode, "pausing is stored");
        GIDebugVisualisation.StopCycleMode();
        Check.Equal(false, GIDebugVisualisation.cycleMode, "stopping ends the cycle");
        Check.Equal(false, GIDebugVisualisation.pauseCycleMode, "stopping ends the pause");
        if (cycling)
            GIDebugVisualisation.PlayCycleMode();

        SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
        sh.AddAmbientLight(new Color(0.5f, 0.25f, 1f, 1f));
        Check.True(sh[0, 0] > 0f && sh[1, 0] > 0f && sh[2, 0] > 0f && sh[0, 1] == 0f, "ambient light is the constant terms");
        Vector3[] two = {Vector3.up, Vector3.left};
        Color[] results = new Color[2];
        sh.Evaluate(two, results);
        for (int i = 0; i < 2; ++i)
        {
            Check.True(Mathf.Abs(results[i].r - 0.5f) < 1e-4f && Mathf.Abs(results[i].g - 0.25f) < 1e-4f
                && Mathf.Abs(results[i].b - 1f) < 1e-4f, "ambient light evaluates alike in every direction: " + results[i]);
        }
        sh.Evaluate(new Vector3[0], new Color[3]);
        Check.Throws<ArgumentException>(() => sh.Evaluate(two, new Color[3]),
            "Length of the directions array and the results array must match.", "2 directions and 3 results");
        Check.ThrowsArgumentNull(() => sh.Evaluate(null, results), "directions", "null directions");
        Check.ThrowsArgumentNull(() => sh.Evaluate(two, null), "results", "null results");
        sh.Clear();
        Check.True(sh == new SphericalHarmonicsL2(), "a cleared value is all zero");

        // This player keeps no probe-group positions.
        LightProbeGroup group = new LightProbeGroup();
        group.probePositions = new Vector3[] {Vector3.one, Vector3.zero};
        Vector3[] positions = group.probePositions;
        Check.True(positions != null && positions.Length == 0, "the positions read as an empty array");

        Check.Equal(false, GraphicsSettings.HasShaderDefine(3, 0), "a tier past the last has no define");
        Check.Equal(false, GraphicsSettings.HasShaderDefine(-1, 0), "a negative tier has no define");
        Check.Equal(false, GraphicsSettings.HasShaderDefine(0, 40), "a define past the stored word is not set");
        Check.Equal(false, GraphicsSettings.HasShaderDefine(0, -1), "a negative define is not set");

        Vector3 axis = GraphicsSettings.transparencySortAxis;
        GraphicsSettings.transparencySortAxis = new Vector3(float.NaN, 2f, 0f);
        Vector3 stored = GraphicsSettings.transparencySortAxis;
        Check.True(float.IsNaN(stored.x) && stored.y == 2f, "a NaN axis is stored: " + stored);
        GraphicsSettings.transparencySortAxis = axis;
        Check.Equal(axis, GraphicsSettings.transparencySortAxis, "the axis restored");
        int sortMode = GraphicsSettings.transparencySortMode;
        GraphicsSettings.transparencySortMode = 2;
        Check.Equal(2, GraphicsSettings.transparencySortMode, "the sort mode is stored");
        GraphicsSettings.transparencySortMode = sortMode;

        bool linear = GraphicsSettings.lightsUseLinearIntensity;
        GraphicsSettings.lightsUseLinearIntensity = !linear;
        Check.Equal(!linear, GraphicsSettings.lightsUseLinearIntensity, "the linear-intensity switch");
        GraphicsSettings.lightsUseLinearIntensity = linear;

        // Built-in shader 6 (the light halo) has no shader of its own in the sample game.
        int mode = GraphicsSettings.GetShaderMode(6);
        GraphicsSettings.SetShaderMode(6, 0);
        Check.Equal(0, GraphicsSettings.GetShaderMode(6), "a built-in shader's mode is stored");
        GraphicsSettings.SetShaderMode(6, mode);
        Check.True(GraphicsSettings.GetCustomShader(6) == null, "no custom shader");
        GraphicsSettings.SetCustomShader(6, null);
        Check.True(GraphicsSettings.GetCustomShader(6) == null, "none stored for null");
        Check.True(GraphicsSettings.renderPipelineAsset == null, "no render pipeline asset");
    }
}
