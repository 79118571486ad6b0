// The reverb zone's calls on a zone of a check object: values held to their ranges, the distances
// kept in order, values stored under a named preset without changing it, and a destroyed zone.
using System;
using QueltEngine;

public class AudioReverbZoneChecks : CheckGroup
{
    public override string Name { get { return "AudioReverbZone"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("AudioReverbZoneChecks");
        AudioReverbZone zone = owner.AddComponent<AudioReverbZone>();
        Check.Equal(10f, zone.minDistance, "the default minimum");
        Check.Equal(15f, zone.maxDistance, "the default maximum");
        Check.Equal(AudioReverbPreset.Generic, zone.reverbPreset, "the default preset");

        zone.decayTime = 50f;
        Check.Equal(20f, zone.decayTime, "a decay time held to 20");
        zone.minDistance = -1f;
        Check.Equal(0f, zone.minDistance, "a negative minimum held to 0");
        zone.minDistance = 10f;
        zone.maxDistance = 5f;
        Check.Equal(10f, zone.maxDistance, "a maximum below the minimum held to it");
        zone.reverb = 5000;
        Check.Equal(2000, zone.reverb, "a reverb level held to 2000");
        zone.HFReference = 500f;
        Check.Equal(1000f, zone.HFReference, "a high-frequency reference held to 1000");

        // Stored under a named preset, heard only once the preset is the user one.
        zone.room = -2500;
        Check.Equal(-2500, zone.room, "the room stored");
        Check.Equal(AudioReverbPreset.Generic, zone.reverbPreset, "the preset unchanged");
        zone.reverbPreset = AudioReverbPreset.User;
        Check.Equal(-2500, zone.room, "the user preset keeps the stored room");
        zone.reverbPreset = AudioReverbPreset.Livingroom;
        Check.True(zone.room != -2500, "a named preset brings its own room");

        QueltEngine.Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => zone.room = 0, null, "a destroyed zone's setter");
        Check.Throws<NullReferenceException>(() => { float unused = zone.decayTime; }, null, "a destroyed zone's getter");
    }
}
