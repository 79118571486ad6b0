#pragma once
// A small reference of the script generator written apart from the engine code, in plain C, to
// check the Random bindings bit for bit: seeding, xorshift128 steps, the value and range forms and
// the eight distributions, each drawing its values in its fixed order.
#include <stdint.h>

typedef struct RandomReference
{
    uint32_t x, y, z, w;
} RandomReference;

void RandomReferenceSeed(RandomReference* r, uint32_t seed);
uint32_t RandomReferenceNext(RandomReference* r);

float RandomReferenceValue(RandomReference* r);
float RandomReferenceRange(RandomReference* r, float min, float max);
int32_t RandomReferenceRangeInt(RandomReference* r, int32_t min, int32_t max);
void RandomReferenceOnUnitSphere(RandomReference* r, float out[3]);
void RandomReferenceInsideUnitSphere(RandomReference* r, float out[3]);
void RandomReferenceInsideUnitCircle(RandomReference* r, float out[2]);
void RandomReferenceRotation(RandomReference* r, float out[4]);
void RandomReferenceRotationUniform(RandomReference* r, float out[4]);
