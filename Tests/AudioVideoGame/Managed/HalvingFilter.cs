// A script filter on the "Halved" source: every sample of every block scaled by a half.
using QueltEngine;

public class HalvingFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int index = 0; index < data.Length; ++index)
            data[index] *= 0.5f;
    }
}
