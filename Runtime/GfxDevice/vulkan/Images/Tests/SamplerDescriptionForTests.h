#pragma once
// Test support: a sampler description from its fields in one call, for tables of cases.
//
//     PackSamplerKey(DescribeSampler(2, 1, 1, 0, 16));   // trilinear, clamped U and V, 16x
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerKey.h"

inline SamplerDescription DescribeSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy,
    int compare = kVKSamplerNoCompare, float mipBias = 0.0f)
{
    SamplerDescription description;
    description.filterMode = filter;
    description.wrapU = wrapU;
    description.wrapV = wrapV;
    description.wrapW = wrapW;
    description.anisotropy = anisotropy;
    description.depthCompareMode = compare;
    description.mipBias = mipBias;
    return description;
}
