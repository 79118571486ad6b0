// LineRenderer and TrailRenderer: what needs no line or trail component (none exists in this
// player): every call of both classes is bound and raises the missing-component exception, while
// the null and empty width curves, the null gradient and the null position arrays are refused
// with their own messages before the renderer is looked at.
using System;
using System.Collections.Generic;
using QueltEngine;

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
    }
}
