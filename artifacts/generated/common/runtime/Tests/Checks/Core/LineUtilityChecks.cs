// LineUtility: kept indices and points written into the caller's lists, a roomy result list kept,
// and a null list raising NullReferenceException instead of crashing.
using System;
using System.Collections.Generic;
using QueltEngine;

public class LineUtilityChecks : CheckGroup
{
    public override string Name { get { return "LineUtility"; } }

    public override void Run()
    {
        List<Vector3> points = new List<Vector3> {
            new Vector3(0f, 0f, 0f), new Vector3(1f, 0.01f, 0f), new Vector3(2f, 0f, 0f), new Vector3(3f, 2f, 0f), new Vector3(4f, 0f, 0f) };
        List<int> kept = new List<int>(32);
        kept.Add(77);
        LineUtility.Simplify(points, 0.1f, kept);
        Check.Equal("0 2 3 4", string.Join(" ", kept.ConvertAll(i => i.ToString()).ToArray()), "3D indices kept");
        Check.Equal(32, kept.Capacity, "a result list with room keeps its array");

        List<Vector3> simplified = new List<Vector3>();
        LineUtility.Simplify(points, 0.1f, simplified);
        Check.Equal(4, simplified.Count, "3D points kept");
        Check.True(simplified[2].x == 3f && simplified[2].y == 2f, "the kept points in index order");

        // One list as source and result: the kept points are read before the list is rewritten.
        LineUtility.Simplify(points, 0.1f, points);
        Check.Equal(4, points.Count, "a list simplified into itself keeps 4 points");
        Check.Equal(new Vector3(0f, 0f, 0f), points[0], "the first point of a list simplified into itself");
        Check.Equal(new Vector3(2f, 0f, 0f), points[1], "the second kept point of a list simplified into itself");
        Check.Equal(new Vector3(3f, 2f, 0f), points[2], "the third kept point of a list simplified into itself");
        Check.Equal(new Vector3(4f, 0f, 0f), points[3], "the last point of a list simplified into itself");

        List<Vector2> flat = new List<Vector2> { new Vector2(0f, 0f), new Vector2(1f, 1f), new Vector2(2f, 0f) };
        List<Vector2> flatKept = new List<Vector2>();
        LineUtility.Simplify(flat, 0.5f, flatKept);
        Check.Equal(3, flatKept.Count, "2D corner kept");
        LineUtility.Simplify(flat, 0.5f, flat);
        Check.Equal(3, flat.Count, "a list simplified into itself");

        List<Vector3> single = new List<Vector3> { new Vector3(1f, 1f, 1f) };
        List<Vector3> none = new List<Vector3> { new Vector3(9f, 9f, 9f) };
        LineUtility.Simplify(single, 0.1f, none);
        Check.Equal(0, none.Count, "a single point keeps nothing");

        Check.Throws<NullReferenceException>(() => LineUtility.Simplify((List<Vector3>)null, 0.1f, kept), "", "a null point list");
        Check.Throws<NullReferenceException>(() => LineUtility.Simplify(points, 0.1f, (List<int>)null), "", "a null result list");
    }
}
