// Projector on a real projector: the consistency check after each projection setter (near 0 reads
// 0.01, far 0.005 with near 0.01 reads 0.02, orthographic near 5 and far 5 reads 5.01, a field of
// view of 0 reads 1e-8), the layer mask, no material, and a destroyed projector.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ProjectorChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Projector"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("ProjectorChecks");
        Projector projector = owner.AddComponent<Projector>();
        Check.True(projector != null, "a projector is added");

        projector.orthographic = false;
        projector.nearClipPlane = 0f;
        Check.Equal(0.01f, projector.nearClipPlane, "near 0 on a perspective projector");
        projector.nearClipPlane = 0.01f;
        projector.farClipPlane = 0.005f;
        Check.Equal(0.02f, projector.farClipPlane, "far 0.005 with near 0.01");

        projector.orthographic = true;
        projector.nearClipPlane = 5f;
        projector.farClipPlane = 5f;
        Check.Equal(5f, projector.nearClipPlane, "orthographic near 5");
        Check.Equal(5.01f, projector.farClipPlane, "orthographic far 5 with near 5");

        projector.fieldOfView = 0f;
        Check.Equal(1e-8f, projector.fieldOfView, "a field of view of 0");
        projector.aspectRatio = -1e-9f;
        Check.Equal(-1e-8f, projector.aspectRatio, "an aspect near 0 keeps its sign");
        projector.orthographicSize = 3f;
        Check.Equal(3f, projector.orthographicSize, "the orthographic size");

        projector.ignoreLayers = -2;
        Check.Equal(-2, projector.ignoreLayers, "the layer mask as given");
        Check.Equal(null, projector.material, "no material");
        projector.material = null;

        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => projector.fieldOfView = 30f, null, "a destroyed projector");
    }
}
