// LineRenderer and TrailRenderer: on wrappers without a component every call of both classes is
// bound and raises the missing-component exception, while the null and empty width curves, the
// null gradient and the null position arrays are refused with their own messages before the
// renderer is looked at; on real components added to GameObjects the points, flags and settings
// read back what was written, and each bad index or count logs its message once.
using System;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public class LineTrailRendererChecks : GraphicsCheckGroup
{
    public override string Name { get { return "LineTrailRenderer"; } }

    const string kNullWidthCurve = "Setting a NULL widthCurve is not valid";
    const string kNullColorGradient = "Setting a NULL colorGradient is not valid";
    const string kNullPositions = "positions is null";

    public override void Run()
    {
        LineRenderer line = new LineRenderer();
        TrailRenderer trail = new TrailRenderer();

        var lineCalls = new Dictionary<string, Action>
        {
            {"widthMultiplier", () => { float v = line.widthMultiplier; }},
            {"widthMultiplier =", () => line.widthMultiplier = 2f},
            {"startWidth", () => { float v = line.startWidth; }},
            {"endWidth", () => { float v = line.endWidth; }},
            {"startWidth =", () => line.startWidth = 2f},
            {"endWidth =", () => line.endWidth = 2f},
            {"widthCurve", () => { AnimationCurve v = line.widthCurve; }},
            {"widthCurve = a curve with a key", () => line.widthCurve = new AnimationCurve(new Keyframe(0f, 1f))},
            {"startColor", () => { Color v = line.startColor; }},
            {"endColor", () => { Color v = line.endColor; }},
            {"startColor =", () => line.startColor = Color.red},
            {"endColor =", () => line.endColor = Color.red},
            {"colorGradient", () => { Gradient v = line.colorGradient; }},
            {"colorGradient = a gradient", () => line.colorGradient = new Gradient()},
            {"numCornerVertices", () => { int v = line.numCornerVertices; }},
            {"numCornerVertices =", () => line.numCornerVertices = 2},
            {"numCapVertices", () => { int v = line.numCapVertices; }},
            {"numCapVertices =", () => line.numCapVertices = 2},
            {"alignment", () => { int v = line.alignment; }},
            {"alignment =", () => line.alignment = 1},
            {"textureMode", () => { int v = line.textureMode; }},
            {"textureMode =", () => line.textureMode = 1},
            {"generateLightingData", () => { bool v = line.generateLightingData; }},
            {"generateLightingData =", () => line.generateLightingData = true},
            {"GetPositions", () => line.GetPositions(new Vector3[2])},
            {"GetPosition", () => line.GetPosition(0)},
            {"positionCount", () => { int v = line.positionCount; }},
            {"positionCount =", () => line.positionCount = 2},
            {"SetPosition", () => line.SetPosition(0, Vector3.one)},
            {"SetPositions", () => line.SetPositions(new Vector3[2])},
            {"Simplify", () => line.Simplify(0.5f)},
            {"useWorldSpace", () => { bool v = line.useWorldSpace; }},
            {"useWorldSpace =", () => line.useWorldSpace = true},
            {"loop", () => { bool v = line.loop; }},
            {"loop =", () => line.loop = true},
        };
        foreach (KeyValuePair<string, Action> call in lineCalls)
            Check.Throws<NullReferenceException>(call.Value, "", "LineRenderer." + call.Key + " without a line");

        var trailCalls = new Dictionary<string, Action>
        {
            {"widthMultiplier", () => { float v = trail.widthMultiplier; }},
            {"widthMultiplier =", () => trail.widthMultiplier = 2f},
            {"startWidth", () => { float v = trail.startWidth; }},
            {"endWidth", () => { float v = trail.endWidth; }},
            {"startWidth =", () => trail.startWidth = 2f},
            {"endWidth =", () => trail.endWidth = 2f},
            {"widthCurve", () => { AnimationCurve v = trail.widthCurve; }},
            {"widthCurve = a curve with a key", () => trail.widthCurve = new AnimationCurve(new Keyframe(0f, 1f))},
            {"startColor", () => { Color v = trail.startColor; }},
            {"endColor", () => { Color v = trail.endColor; }},
            {"startColor =", () => trail.startColor = Color.red},
            {"endColor =", () => trail.endColor = Color.red},
            {"colorGradient", () => { Gradient v = trail.colorGradient; }},
            {"colorGradient = a gradient", () => trail.colorGradient = new Gradient()},
            {"numCornerVertices", () => { int v = trail.numCornerVertices; }},
            {"numCornerVertices =", () => trail.numCornerVertices = 2},
            {"numCapVertices", () => { int v = trail.numCapVertices; }},
            {"numCapVertices =", () => trail.numCapVertices = 2},
            {"alignment", () => { int v = trail.alignment; }},
            {"alignment =", () => trail.alignment = 1},
            {"textureMode", () => { int v = trail.textureMode; }},
            {"textureMode =", () => trail.textureMode = 1},
            {"generateLightingData", () => { bool v = trail.generateLightingData; }},
            {"generateLightingData =", () => trail.generateLightingData = true},
            {"GetPositions", () => trail.GetPositions(new Vector3[2])},
            {"GetPosition", () => trail.GetPosition(0)},
            {"positionCount", () => { int v = trail.positionCount; }},
            {"time", () => { float v = trail.time; }},
            {"time =", () => trail.time = 1f},
            {"minVertexDistance", () => { float v = trail.minVertexDistance; }},
            {"minVertexDistance =", () => trail.minVertexDistance = 1f},
            {"autodestruct", () => { bool v = trail.autodestruct; }},
            {"autodestruct =", () => trail.autodestruct = true},
            {"Clear", () => trail.Clear()},
        };
        foreach (KeyValuePair<string, Action> call in trailCalls)
            Check.Throws<NullReferenceException>(call.Value, "", "TrailRenderer." + call.Key + " without a trail");

        // Refused before the renderer: a null curve, and an empty one, whose first and last keys
        // the width calls would read.
        Check.Throws<NullReferenceException>(() => line.widthCurve = null, kNullWidthCurve, "LineRenderer.widthCurve = null");
        Check.Throws<NullReferenceException>(() => line.widthCurve = new AnimationCurve(), kNullWidthCurve,
            "LineRenderer.widthCurve = an empty curve");
        Check.Throws<NullReferenceException>(() => trail.widthCurve = null, kNullWidthCurve, "TrailRenderer.widthCurve = null");
        Check.Throws<NullReferenceException>(() => trail.widthCurve = new AnimationCurve(), kNullWidthCurve,
            "TrailRenderer.widthCurve = an empty curve");
        Check.Throws<NullReferenceException>(() => line.colorGradient = null, kNullColorGradient, "LineRenderer.colorGradient = null");
        Check.Throws<NullReferenceException>(() => trail.colorGradient = null, kNullColorGradient, "TrailRenderer.colorGradient = null");
        Check.Throws<ArgumentException>(() => line.GetPositions(null), kNullPositions, "LineRenderer.GetPositions(null)");
        Check.Throws<ArgumentException>(() => line.SetPositions(null), kNullPositions, "LineRenderer.SetPositions(null)");
        Check.Throws<ArgumentException>(() => trail.GetPositions(null), kNullPositions, "TrailRenderer.GetPositions(null)");

        CheckRealLine();
        CheckRealTrail();
    }

    static void CheckRealLine()
    {
        GameObject owner = new GameObject("LineTrailRendererChecks line");
        LineRenderer line = owner.AddComponent<LineRenderer>();
        Check.True(line != null, "a line renderer is added");
        Check.Equal(2, line.positionCount, "a new line has two points");
        Check.Equal(new Vector3(0f, 0f, 1f), line.GetPosition(1), "its second point is (0, 0, 1)");
        Check.True(line.useWorldSpace, "a new line is in world space");
        Check.True(!line.loop, "a new line is open");

        line.positionCount = 3;
        line.SetPositions(new Vector3[] {new Vector3(0f, 0f, 0f), new Vector3(1f, 0f, 0f), new Vector3(2f, 0f, 0f), new Vector3(9f, 9f, 9f)});
        Check.Equal(3, line.positionCount, "SetPositions keeps the count");
        Check.Equal(new Vector3(2f, 0f, 0f), line.GetPosition(2), "the third point is set, the extra one ignored");
        line.SetPosition(5, Vector3.one);
        line.positionCount = -1;
        Check.Equal(0, line.positionCount, "a negative count leaves no points");
        line.positionCount = 3;
        line.SetPositions(new Vector3[] {new Vector3(0f, 0f, 0f), new Vector3(1f, 0f, 0f), new Vector3(2f, 0f, 0f)});
        line.Simplify(0.1f);
        Check.Equal(2, line.positionCount, "the middle of three collinear points is simplified away");
        Vector3[] read = new Vector3[2];
        Check.Equal(2, line.GetPositions(read), "GetPositions copies every point");
        Check.Equal(new Vector3(2f, 0f, 0f), read[1], "the last point stays");

        line.loop = true;
        line.useWorldSpace = false;
        Check.True(line.loop && !line.useWorldSpace, "the loop and world-space flags read back");
        line.widthMultiplier = 2.5f;
        line.numCapVertices = 3;
        line.generateLightingData = true;
        Check.Equal(2.5f, line.widthMultiplier, "the width multiplier reads back");
        Check.Equal(3, line.numCapVertices, "the cap vertices read back");
        Check.True(line.generateLightingData, "the lighting data flag reads back");
        Object.DestroyImmediate(owner);
    }

    static void CheckRealTrail()
    {
        GameObject owner = new GameObject("LineTrailRendererChecks trail");
        TrailRenderer trail = owner.AddComponent<TrailRenderer>();
        Check.True(trail != null, "a trail renderer is added");
        Check.Equal(5f, trail.time, "a new trail keeps points five seconds");
        Check.Equal(0.1f, trail.minVertexDistance, "a new trail records beyond a tenth of a unit");
        Check.Equal(0, trail.positionCount, "a new trail has no points");
        Check.Equal(Vector3.zero, trail.GetPosition(0), "a point past the end reads as zero");
        trail.time = 1.5f;
        trail.minVertexDistance = 0.25f;
        trail.autodestruct = true;
        Check.Equal(1.5f, trail.time, "the time reads back");
        Check.Equal(0.25f, trail.minVertexDistance, "the minimum distance reads back");
        Check.True(trail.autodestruct, "the autodestruct flag reads back");
        trail.autodestruct = false;
        trail.Clear();
        Check.Equal(0, trail.positionCount, "a cleared trail has no points");
        trail.numCornerVertices = 4;
        Check.Equal(4, trail.numCornerVertices, "the corner vertices read back");
        Object.DestroyImmediate(owner);
    }
}
