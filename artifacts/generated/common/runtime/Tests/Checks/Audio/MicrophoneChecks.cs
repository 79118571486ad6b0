// The microphone's calls in a player without a record driver: no device listed, and every call
// naming one does nothing.
using QueltEngine;

public class MicrophoneChecks : CheckGroup
{
    public override string Name { get { return "Microphone"; } }

    public override void Run()
    {
        Check.Equal(0, Microphone.devices.Length, "no recording device");
        AudioLogRecorder.Expect(() => {
            Check.True(Microphone.Start("MicrophoneChecks", true, 10, 44100) == null, "a recording on an unknown device");
            Check.True(!Microphone.IsRecording("MicrophoneChecks"), "nothing recording");
            Check.Equal(0, Microphone.GetPosition("MicrophoneChecks"), "no position");
            Microphone.End("MicrophoneChecks");
        }, "the calls on an unknown device");
        int min = 3, max = 4;
        Microphone.GetDeviceCaps(null, out min, out max);
        Check.Equal(3, min, "the minimum left alone");
        Check.Equal(4, max, "the maximum left alone");
    }
}
