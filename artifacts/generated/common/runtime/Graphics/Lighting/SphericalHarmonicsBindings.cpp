// The internal calls of the managed Rendering.SphericalHarmonicsL2 struct: clearing it, adding
// ambient and directional light, and evaluating it for a set of directions. The 27 coefficients
// travel by reference in the engine's own channel-major order.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

namespace
{
static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "the managed struct holds the 27 coefficients alone");

void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbientLight(*color);
}

void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
    SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}

// One colour per direction, written into the caller's results; the two arrays must be equally long.
void SphericalHarmonicsL2_Evaluate(const SphericalHarmonicsL2* sh, ScriptingArrayPtr directions, ScriptingArrayPtr results)
{
    RaiseArgumentNullIfNull(directions, "directions");
    RaiseArgumentNullIfNull(results, "results");
    int32_t directionCount = 0;
    const Vector3f* directionElements = ScriptingArrayElements<Vector3f>(directions, directionCount);
    if (directionCount == 0)
        return;
    int32_t resultCount = 0;
    ColorRGBAf* resultElements = ScriptingArrayElements<ColorRGBAf>(results, resultCount);
    if (directionCount != resultCount)
        RaiseArgumentException("Length of the directions array and the results array must match.");
    sh->Evaluate(directionElements, directionCount, resultElements);
}
} // namespace

#include "SphericalHarmonicsBindings.gen.h"
