// Camera: the transparency sort axis normalisation, the layer cull distances and their argument
// checks (before the camera is looked at), the two names of the HDR setting, the mono eye, the
// oblique projection that leaves the camera alone, frustum corners, the fixed answers, and a
// camera whose native object is gone.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class CameraChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Camera"; } }

    const string kCullDistancesMessage = " Array needs to contain exactly 32 floats for layerCullDistances.";
    const string kFrustumCornersMessage = "frustum corners array must hold at least 4 elements";

    static void CheckVector(Vector3 expected, Vector3 actual, string what)
    {
        Check.True(Mathf.Abs(expected.x - actual.x) < 1e-6f && Mathf.Abs(expected.y - actual.y) < 1e-6f
            && Mathf.Abs(expected.z - actual.z) < 1e-6f, what + ": expected " + expected + ", got " + actual);
    }

    static void CheckSameMatrix(Matrix4x4 expected, Matrix4x4 actual, string what)
    {
        for (int i = 0; i < 16; ++i)
            Check.True(expected[i] == actual[i], what + ": element " + i + " is " + actual[i] + ", not " + expected[i]);
    }

    public override void Run()
    {
        GameObject holder = new GameObject("Camera checks");
        Camera camera = holder.AddComponent<Camera>();

        camera.transparencySortAxis = new Vector3(0f, 0f, 0f);
        CheckVector(new Vector3(0f, 0f, 1f), camera.transparencySortAxis, "a zero sort axis");
        camera.transparencySortAxis = new Vector3(0f, 2f, 0f);
        CheckVector(new Vector3(0f, 1f, 0f), camera.transparencySortAxis, "a sort axis of length 2");
        camera.ResetTransparencySortSettings();
        CheckVector(new Vector3(0f, 1f, 0f), camera.transparencySortAxis, "the axis kept by ResetTransparencySortSettings");

        float[] distances = camera.layerCullDistances;
        Check.Equal(32, distances.Length, "layer cull distances");
        distances[8] = 12.5f;
        camera.layerCullDistances = distances;
        float[] again = camera.layerCullDistances;
        Check.Equal(12.5f, again[8], "a stored cull distance");
        Check.True(!ReferenceEquals(distances, again), "the getter makes a new array");
        Check.Throws<QueltException>(() => camera.layerCullDistances = new float[31], kCullDistancesMessage, "31 cull distances");
        Check.Throws<QueltException>(() => camera.layerCullDistances = new float[33], kCullDistancesMessage, "33 cull distances");
        Check.Equal(12.5f, camera.layerCullDistances[8], "cull distances kept after a refused array");

        camera.hdr = false;
        Check.Equal(false, camera.allowHDR, "allowHDR after hdr = false");
        camera.allowHDR = true;
        Check.Equal(true, camera.hdr, "hdr after allowHDR = true");

        Check.Equal(false, camera.stereoEnabled, "a camera without a stereo display");
        Check.Equal(Camera.MonoOrStereoscopicEye.Mono, camera.stereoActiveEye, "the active eye of a mono camera");

        Matrix4x4 projection = camera.projectionMatrix;
        Matrix4x4 oblique = camera.CalculateObliqueMatrix(new Vector4(0f, 0f, -1f, -2f));
        CheckSameMatrix(projection, camera.projectionMatrix, "the projection after CalculateObliqueMatrix");
        for (int row = 0; row < 4; row += row == 1 ? 2 : 1)
        {
            Vector4 expected = projection.GetRow(row);
            Vector4 actual = oblique.GetRow(row);
            Check.True(expected.x == actual.x && expected.y == actual.y && expected.z == actual.z && expected.w == actual.w,
                "row " + row + " of the oblique matrix");
        }
        // A point on the clip plane (z = -2 in camera space) lands on the near plane.
        Vector4 onPlane = oblique * new Vector4(0.5f, -0.25f, -2f, 1f);
        Check.True(Mathf.Abs(onPlane.z / onPlane.w + 1f) < 1e-4f, "the clip plane's depth: " + onPlane.z / onPlane.w);

        Vector3[] corners = new Vector3[5];
        corners[4] = new Vector3(7f, 7f, 7f);
        camera.CalculateFrustumCorners(new Rect(0f, 0f, 1f, 1f), 3f, Camera.MonoOrStereoscopicEye.Mono, corners);
        Check.True(corners[0].x < corners[2].x && corners[0].y < corners[1].y, "corner order");
        Check.True(Mathf.Abs(Mathf.Abs(corners[0].z) - 3f) < 1e-3f, "corners at the distance: " + corners[0]);
        CheckVector(new Vector3(7f, 7f, 7f), corners[4], "an element past the four corners");
        Check.Throws<ArgumentException>(() => camera.CalculateFrustumCorners(new Rect(0f, 0f, 1f, 1f), 1f,
            Camera.MonoOrStereoscopicEye.Mono, new Vector3[3]), kFrustumCornersMessage, "three frustum corners");
        Check.Throws<ArgumentException>(() => camera.CalculateFrustumCorners(new Rect(0f, 0f, 1f, 1f), 1f,
            Camera.MonoOrStereoscopicEye.Mono, null), kFrustumCornersMessage, "no frustum corner array");

        Check.Equal(31, (int)typeof(Camera).GetProperty("PreviewCullingLayer",
            System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic).GetValue(null, null),
            "the preview culling layer");
        camera.stereoMirrorMode = true;
        Check.Equal(false, camera.stereoMirrorMode, "stereo mirror mode");

        Matrix4x4[] views = camera.GetStereoViewMatrices();
        Check.Equal(2, views.Length, "stereo view matrices");

        GameObject doomed = new GameObject("Destroyed camera");
        Camera gone = doomed.AddComponent<Camera>();
        Object.DestroyImmediate(doomed);
        Check.Throws<NullReferenceException>(() => gone.layerCullDistances = null, "(null)", "null cull distances on a destroyed camera");
        Check.Throws<QueltException>(() => gone.layerCullDistances = new float[31], kCullDistancesMessage,
            "31 cull distances on a destroyed camera");
        Check.Throws<NullReferenceException>(() => gone.layerCullDistances = new float[32], "", "cull distances of a destroyed camera");
        Check.Throws<NullReferenceException>(() => gone.GetStereoViewMatrices(), "", "stereo view matrices of a destroyed camera");
        Check.Throws<NullReferenceException>(() => { float f = gone.fieldOfView; }, "", "fieldOfView of a destroyed camera");
        Check.Throws<NullReferenceException>(() => { gone.rect = new Rect(0f, 0f, 1f, 1f); }, "", "rect of a destroyed camera");
        Check.Throws<ArgumentException>(() => gone.CalculateFrustumCorners(new Rect(0f, 0f, 1f, 1f), 1f,
            Camera.MonoOrStereoscopicEye.Mono, new Vector3[2]), kFrustumCornersMessage, "two corners on a destroyed camera");
        Check.Equal(false, gone.stereoMirrorMode, "stereo mirror mode of a destroyed camera");

        Object.DestroyImmediate(holder);
    }
}
