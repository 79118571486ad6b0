// Scalar helpers: powers of two, gamma curves, half floats, noise and colour temperature.
namespace QueltEngine
{
    public partial struct Mathf
    {
        public static Color CorrelatedColorTemperatureToRGB(float kelvin)
        {
            Color value;
            INTERNAL_CALL_CorrelatedColorTemperatureToRGB(kelvin, out value);
            return value;
        }
    }
}
