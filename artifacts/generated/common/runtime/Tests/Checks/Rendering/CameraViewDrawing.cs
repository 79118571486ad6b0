// The sample scene's camera as a script changes it: a narrower field of view, the middle quarter
// of the window as its viewport, and a culling mask without the layer the Lantern is moved to.
// The capture it leaves ("CameraView.png") is compared with the harness's reference of the same
// view; the camera and the Lantern are put back afterwards.
using System.Collections;
using QueltEngine;

public class CameraViewDrawing : DrawingCheck
{
    public override string Name { get { return "CameraView"; } }

    const int kHiddenLayer = 8;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        Camera camera = GameObject.Find("Camera Rig").GetComponent<Camera>();
        GameObject lantern = GameObject.Find("Lantern");
        float fieldOfView = camera.fieldOfView;
        Rect rect = camera.rect;
        int cullingMask = camera.cullingMask;
        int layer = lantern.layer;

        camera.fieldOfView = 45f;
        camera.rect = new Rect(0.25f, 0.25f, 0.5f, 0.5f);
        lantern.layer = kHiddenLayer;
        camera.cullingMask = ~(1 << kHiddenLayer);
        Check.Equal(45f, camera.fieldOfView, "the field of view");
        Check.Equal(~(1 << kHiddenLayer), camera.cullingMask, "the culling mask");
        Rect pixels = camera.pixelRect;
        // Other drawing runs than the view's own open other windows than 640 x 480.
        float width = Screen.width;
        float height = Screen.height;
        Check.True(pixels.x == width / 4f && pixels.y == height / 4f && pixels.width == width / 2f && pixels.height == height / 2f,
            "the pixel rect of the middle quarter: " + pixels);

        // Two frames drawn with the new settings, then the capture at the end of the next.
        yield return null;
        yield return null;
        ScreenCapture.CaptureScreenshot(Name + ".png");
        yield return null;
        yield return null;

        camera.fieldOfView = fieldOfView;
        camera.rect = rect;
        camera.cullingMask = cullingMask;
        lantern.layer = layer;
    }
}
