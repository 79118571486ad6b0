// CullingGroupEvents: a culling group of 100 spheres in a row in front of a camera of its own
// (drawing nothing into a small texture) delivers its state changes to onStateChanged as the
// camera moves; the visibility the events build up matches the spheres this script finds inside
// the camera's view (the states the group answers between frames are those of the last camera
// culled, the scene's own, so only the events are compared). The first callback runs a full collection while the culling is under way,
// and afterwards the script moves its spheres in their array: the group still reads that array.
using System;
using System.Collections;
using QueltEngine;
using Object = QueltEngine.Object;

public class CullingGroupEventsDrawing : DrawingCheck
{
    public override string Name { get { return "CullingGroupEvents"; } }

    const int kSphereCount = 100;
    const float kSphereSpacing = 5f;
    const float kSphereDepth = 50f;
    const float kSphereRadius = 0.5f;

    BoundingSphere[] m_Spheres;
    bool[] m_Visible;
    int m_Events;
    int m_Collections;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        GameObject holder = new GameObject("CullingGroupEvents camera");
        Camera camera = holder.AddComponent<Camera>();
        RenderTexture target = new RenderTexture(32, 32, 16);
        camera.targetTexture = target;
        camera.cullingMask = 0;
        camera.depth = -2f;
        camera.fieldOfView = 60f;
        camera.aspect = 4f / 3f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 1000f;

        // Fresh (young) array: a moving collection would move it, unless the group holds it in place.
        m_Spheres = new BoundingSphere[kSphereCount];
        for (int i = 0; i < kSphereCount; ++i)
            m_Spheres[i] = new BoundingSphere(new Vector3(-250f + kSphereSpacing * i, 0f, kSphereDepth), kSphereRadius);
        m_Visible = new bool[kSphereCount];

        CullingGroup group = new CullingGroup();
        group.onStateChanged = OnStateChanged;
        group.targetCamera = camera;
        group.SetBoundingSpheres(m_Spheres);
        group.SetBoundingSphereCount(kSphereCount);
        group.enabled = true;
        try
        {
            // Camera positions chosen so that no sphere lies near the edge of the view.
            foreach (float x in new float[] { 0f, 100f, -150f })
            {
                holder.transform.position = new Vector3(x, 0f, 0f);
                yield return null;
                yield return null;
                Compare(x, "camera at x " + x);
            }
            if (m_Collections == 0)
                throw new CheckFailure("no callback ran a collection");
            for (int i = 0; i < kSphereCount; ++i)
                m_Spheres[i].position.x -= 200f;
            yield return null;
            yield return null;
            Compare(-150f, "spheres moved after the collection");
            if (m_Events == 0)
                throw new CheckFailure("no events were delivered");
        }
        finally
        {
            group.Dispose();
            Object.DestroyImmediate(holder);
            target.Release();
        }
        Debug.Log("CullingGroupEvents: " + m_Events + " events");
    }

    void OnStateChanged(CullingGroupEvent sphere)
    {
        ++m_Events;
        if (sphere.index < 0 || sphere.index >= kSphereCount)
            throw new CheckFailure("an event for sphere " + sphere.index);
        if (sphere.isVisible == sphere.wasVisible && sphere.currentDistance == sphere.previousDistance)
            throw new CheckFailure("an event without a change for sphere " + sphere.index);
        m_Visible[sphere.index] = sphere.isVisible;
        if (m_Collections == 0)
        {
            ++m_Collections;
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }

    // The view at z = 50 reaches tan(30 degrees) * 4/3 * 50 = 38.49 to each side of the camera.
    bool InView(int index, float cameraX)
    {
        float halfWidth = (float)Math.Tan(Math.PI / 6.0) * (4f / 3f) * kSphereDepth;
        return Math.Abs(m_Spheres[index].position.x - cameraX) < halfWidth;
    }

    void Compare(float cameraX, string what)
    {
        int expectedCount = 0;
        for (int i = 0; i < kSphereCount; ++i)
        {
            bool expected = InView(i, cameraX);
            if (expected)
                ++expectedCount;
            if (m_Visible[i] != expected)
                throw new CheckFailure(what + ": the events leave sphere " + i + (m_Visible[i] ? " visible" : " invisible"));
        }
        if (expectedCount == 0)
            throw new CheckFailure(what + ": no sphere in view");
    }
}
