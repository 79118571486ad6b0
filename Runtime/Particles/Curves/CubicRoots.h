#pragma once
// Real roots of a cubic, for the turning points of integrated curves. Any thread.

/// The largest real root of a u³ + b u² + c u + d (a not 0), in double precision.
double LargestCubicRoot(double a, double b, double c, double d);

/// Real roots of a u³ + b u² + c u + d into roots[0..2]; the count comes back. A cubic whose a is
/// below 0.0001 in size is solved as the quadratic b u² + c u + d, and one whose b is also below
/// 0.00001 as the line c u + d. With a cubic the first root is the largest; the others are those of
/// the quadratic left after dividing it out.
int FindCubicRoots(float a, float b, float c, float d, float roots[3]);

/// Real roots of b u² + c u + d (the line c u + d when b is below 0.00001 in size).
int FindQuadraticRoots(float b, float c, float d, float roots[2]);
