// ColorUtility: colour names and "#" with hexadecimal digits parse alike; a bad digit is refused.
using QueltEngine;

public class ColorUtilityChecks : CheckGroup
{
    public override string Name { get { return "ColorUtility"; } }

    public override void Run()
    {
        Color named;
        Check.True(ColorUtility.TryParseHtmlString("red", out named), "the name red");
        Check.Equal(new Color(1f, 0f, 0f, 1f), named, "red");
        Color hex;
        Check.True(ColorUtility.TryParseHtmlString("#FF0000", out hex), "six digits");
        Check.Equal(named, hex, "the name and its digits");
        Color translucent;
        Check.True(ColorUtility.TryParseHtmlString("#00ff0080", out translucent), "eight digits");
        Check.Equal(128f / 255f, translucent.a, "the alpha digits");
        Color bad;
        Check.True(!ColorUtility.TryParseHtmlString("#GG0000", out bad), "a letter that is no digit");
        Check.True(!ColorUtility.TryParseHtmlString(null, out bad), "no text");
    }
}
