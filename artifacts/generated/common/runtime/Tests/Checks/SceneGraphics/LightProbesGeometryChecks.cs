// Light probes and geometry utilities in the windowed player: a light probes asset of the resource
// index (four probes along x, no cells) with its counts, positions and coefficients, coefficient
// arrays of the wrong length refused, the ambient probe answering where the scene has no probe cells;
// a baked cube of probes made the scene's light probes, blending its probes inside and outside it;
// the frustum planes of a camera matrix, their box test, the planes refused for an array of five,
// and the bounds of moved points. The ambient settings are restored.
using System;
using QueltEngine;
using QueltEngine.Rendering;

public class LightProbesGeometryChecks : GraphicsCheckGroup
{
    public override string Name { get { return "LightProbesGeometry"; } }

    public override void Run()
    {
        CheckLightProbes();
        CheckSceneProbes();
        CheckGeometry();
    }

    static void CheckLightProbes()
    {
        LightProbes probes = Resources.Load<LightProbes>("checks/lightprobes");
        Check.True(probes != null, "the light probes resource loads");
        Check.Equal(4, probes.count, "four probes");
        Check.Equal(0, probes.cellCount, "no cells");
        Vector3[] positions = probes.positions;
        Check.Equal(4, positions.Length, "four positions");
        Check.Equal(3f, positions[3].x, "the last probe at x 3");
        Check.Equal(4, probes.bakedProbes.Length, "four coefficient sets");
        Check.Throws<ArgumentException>(() => probes.bakedProbes = new SphericalHarmonicsL2[5],
            "Coefficients array must have the same amount of elements as the probe count.", "five coefficient sets for four probes");
        SphericalHarmonicsL2[] baked = new SphericalHarmonicsL2[4];
        baked[2].AddAmbientLight(Color.white);
        probes.bakedProbes = baked;
        Check.True(probes.bakedProbes[2] == baked[2] && probes.bakedProbes[1] == baked[1], "four sets are stored");

        // The scene has no probe cells: the ambient probe in use answers, here the custom probe.
        AmbientMode ambientMode = RenderSettings.ambientMode;
        SphericalHarmonicsL2 ambientProbe = RenderSettings.ambientProbe;
        try
        {
            SphericalHarmonicsL2 custom = new SphericalHarmonicsL2();
            custom.AddAmbientLight(new Color(0.5f, 0.25f, 0.125f, 1f));
            RenderSettings.ambientMode = AmbientMode.Custom;
            RenderSettings.ambientProbe = custom;
            SphericalHarmonicsL2 interpolated;
            LightProbes.GetInterpolatedProbe(new Vector3(2f, 0f, 0f), null, out interpolated);
            Check.True(interpolated == custom, "without probe cells the ambient probe answers");
        }
        finally
        {
            RenderSettings.ambientMode = ambientMode;
            RenderSettings.ambientProbe = ambientProbe;
        }
    }

    // The cube's probes were baked with the red constant band x + 2 y + 3 z + 1: inside the hull the
    // blend gives that band back, above the top face (z = 2, where the band is 7 to 13) the three
    // probes of a top triangle blend it. The scene's probes are restored.
    static void CheckSceneProbes()
    {
        LightProbes cube = Resources.Load<LightProbes>("checks/lightprobecube");
        Check.True(cube != null, "the light probe cube loads");
        if (cube == null)
            return;
        Check.Equal(8, cube.count, "eight probes");
        Check.Equal(17, cube.cellCount, "five inner and twelve outer cells");
        LightProbes before = LightmapSettings.lightProbes;
        try
        {
            LightmapSettings.lightProbes = cube;
            Check.True(LightmapSettings.lightProbes == cube, "the cube is the scene's light probes");
            Vector3[] inside = { new Vector3(0.5f, 1.25f, 0.75f), new Vector3(1.9f, 0.1f, 1f), new Vector3(1f, 1f, 1f) };
            foreach (Vector3 position in inside)
            {
                SphericalHarmonicsL2 probe;
                LightProbes.GetInterpolatedProbe(position, null, out probe);
                float band = position.x + 2f * position.y + 3f * position.z + 1f;
                Check.True(Mathf.Abs(probe[0, 0] - band) < 1e-4f, "inside the cube the baked band at " + position + " reads " + probe[0, 0]);
            }
            SphericalHarmonicsL2 above;
            LightProbes.GetInterpolatedProbe(new Vector3(0.5f, 0.75f, 4f), null, out above);
            Check.True(above[0, 0] > 7f && above[0, 0] < 13f, "above the cube the top probes blend, " + above[0, 0]);
        }
        finally
        {
            LightmapSettings.lightProbes = before;
        }
        Check.True(LightmapSettings.lightProbes == before, "the scene's light probes are restored");
    }

    static void CheckGeometry()
    {
        Matrix4x4 worldToProjection = Matrix4x4.Perspective(60f, 1.5f, 0.3f, 100f);
        Plane[] planes = GeometryUtility.CalculateFrustumPlanes(worldToProjection);
        Check.Equal(6, planes.Length, "six planes");
        Check.True(Mathf.Abs(planes[4].normal.magnitude - 1f) < 1e-5f, "the planes are normalised");
        Check.True(GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(0f, 0f, -10f), Vector3.one)), "a box ahead is inside");
        Check.True(!GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(0f, 0f, 10f), Vector3.one)), "a box behind is outside");
        Check.True(!GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(0f, 0f, -200f), Vector3.one)), "a box past far is outside");
        Check.Throws<ArgumentException>(() => GeometryUtility.CalculateFrustumPlanes(worldToProjection, new Plane[5]),
            "Planes array must have at least 6 elements.", "five planes");
        Check.Throws<ArgumentException>(() => GeometryUtility.CalculateFrustumPlanes(worldToProjection, null),
            "Planes array must have at least 6 elements.", "no planes");
        Plane[] reused = new Plane[6];
        GeometryUtility.CalculateFrustumPlanes(worldToProjection, reused);
        Check.Equal(planes[5].distance, reused[5].distance, "the planes written into an array are the same");

        Bounds bounds = GeometryUtility.CalculateBounds(new Vector3[] { Vector3.zero, new Vector3(2f, 4f, 6f) },
            Matrix4x4.Translate(new Vector3(10f, 0f, 0f)));
        Check.Equal(new Vector3(11f, 2f, 3f), bounds.center, "the bounds' centre");
        Check.Equal(new Vector3(1f, 2f, 3f), bounds.extents, "the bounds' extents");
    }
}
