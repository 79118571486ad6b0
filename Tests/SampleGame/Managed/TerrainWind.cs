// The terrain level's look at its wind zone, on the Player: the six settings of the one zone in
// the scene read through the bindings, two of them set, and all six read again.
using QueltEngine;

public class TerrainWind : MonoBehaviour
{
    void Start()
    {
        WindZone[] zones = FindObjectsOfType<WindZone>();
        Debug.Log("TerrainWind zones " + zones.Length);
        if (zones.Length != 1)
            return;
        WindZone zone = zones[0];
        Log("read", zone);
        zone.windMain = 1.5f;
        zone.windPulseFrequency = 0.125f;
        Log("written", zone);
    }

    static void Log(string stage, WindZone zone)
    {
        Debug.Log("TerrainWind " + stage + " " + zone.gameObject.name + " mode " + (int)zone.mode + " radius " + zone.radius.ToString("R")
            + " main " + zone.windMain.ToString("R") + " turbulence " + zone.windTurbulence.ToString("R") + " pulse "
            + zone.windPulseMagnitude.ToString("R") + " frequency " + zone.windPulseFrequency.ToString("R"));
    }
}
