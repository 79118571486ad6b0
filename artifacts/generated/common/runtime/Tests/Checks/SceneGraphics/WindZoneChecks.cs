// WindZone on a real zone: the six settings read as the defaults, written and read back (no
// value is refused), a mode beyond the enumeration kept as given, and a destroyed zone.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class WindZoneChecks : CheckGroup
{
    public override string Name { get { return "WindZone"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("WindZoneChecks");
        WindZone zone = owner.AddComponent<WindZone>();
        Check.True(zone != null, "a wind zone is added");
        Check.Equal(WindZoneMode.Directional, zone.mode, "the default mode");
        Check.Equal(20f, zone.radius, "the default radius");
        Check.Equal(1f, zone.windMain, "the default main strength");
        Check.Equal(1f, zone.windTurbulence, "the default turbulence");
        Check.Equal(0.5f, zone.windPulseMagnitude, "the default pulse magnitude");
        Check.Equal(0.01f, zone.windPulseFrequency, "the default pulse frequency");

        zone.radius = 5f;
        zone.windMain = -2f;
        Check.Equal(5f, zone.radius, "a radius written");
        Check.Equal(-2f, zone.windMain, "a negative main strength kept");
        zone.mode = WindZoneMode.Spherical;
        zone.windTurbulence = 0f;
        zone.windPulseMagnitude = 3f;
        zone.windPulseFrequency = -0.25f;
        Check.Equal(WindZoneMode.Spherical, zone.mode, "the spherical mode");
        Check.Equal(0f, zone.windTurbulence, "no turbulence");
        Check.Equal(3f, zone.windPulseMagnitude, "a pulse magnitude written");
        Check.Equal(-0.25f, zone.windPulseFrequency, "a negative pulse frequency kept");
        zone.mode = (WindZoneMode)2;
        Check.Equal(2, (int)zone.mode, "a mode beyond the enumeration");

        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => zone.radius = 1f, null, "a destroyed wind zone");
    }
}
