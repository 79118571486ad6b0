#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <algorithm>

void SpeedTreeWind::CopySerializedData(const SpeedTreeWind& other)
{
    m_sParams = other.m_sParams;
    std::copy(std::begin(other.m_afBranchWindAnchor), std::end(other.m_afBranchWindAnchor), m_afBranchWindAnchor);
    m_fMaxBranchLevel1Length = other.m_fMaxBranchLevel1Length;
    std::copy(std::begin(other.m_abOptions), std::end(other.m_abOptions), m_abOptions);
}
