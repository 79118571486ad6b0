// What a script does with the cameras, for the webcam texture's binding tests: it lists the
// devices, plays the first camera, reads the image back (the native test compares the pixels) and
// notes each answer and refusal so the native test can read the whole run at once.
using System;
using QueltEngine;

namespace QueltTests
{
    public static class WebCamScript
    {
        static string s_Log = "";

        static void Note(string text) { s_Log += text + "\n"; }

        public static string ListDevices()
        {
            s_Log = "";
            WebCamDevice[] devices = WebCamTexture.devices;
            Note("devices " + devices.Length);
            foreach (WebCamDevice device in devices)
                Note(device.name + " " + device.isFrontFacing);
            return s_Log;
        }

        public static WebCamTexture Make(string name, int width, int height, int fps)
        {
            return new WebCamTexture(name, width, height, fps);
        }

        public static string Describe(WebCamTexture texture)
        {
            s_Log = "";
            Note("name " + texture.deviceName);
            Note("requested " + texture.requestedWidth + " " + texture.requestedHeight + " " + texture.requestedFPS);
            Note("playing " + texture.isPlaying + " updated " + texture.didUpdateThisFrame);
            Note("rotation " + texture.videoRotationAngle + " mirrored " + texture.videoVerticallyMirrored);
            return s_Log;
        }

        public static void Play(WebCamTexture texture) { texture.Play(); }
        public static void Stop(WebCamTexture texture) { texture.Stop(); }

        public static Color32[] Pixels(WebCamTexture texture) { return texture.GetPixels32(); }

        // Into an array of the script's own: a wrong length answers null.
        public static string PixelsInto(WebCamTexture texture, int length)
        {
            Color32[] mine = new Color32[length];
            Color32[] answer = texture.GetPixels32(mine);
            return answer == null ? "null" : (ReferenceEquals(answer, mine) ? "same" : "other");
        }

        public static string Pixel(WebCamTexture texture, int x, int y)
        {
            Color c = texture.GetPixel(x, y);
            Color[] block = texture.GetPixels(x, y, 2, 1);
            Color[] huge = texture.GetPixels(0, 0, 65536, 65536);
            return c.r.ToString("R") + " " + block.Length + " " + block[0].r.ToString("R") + " " + (huge == null);
        }

        public static string Rename(WebCamTexture texture, string name, int width, float fps)
        {
            texture.deviceName = name;
            texture.requestedWidth = width;
            texture.requestedHeight = -width;
            texture.requestedFPS = fps;
            return Describe(texture);
        }

        public static string OnDestroyed(WebCamTexture texture)
        {
            try
            {
                texture.Play();
                return "no exception";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
