/*
 * Packs integers by shifting rather than copying memory, so the stored byte order does not depend
 * on the host's.
 */
#include "settings/SettingsArchive.h"

namespace nimbrel {

SettingsArchive& SettingsArchive::operator<<(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.append(static_cast<char>((u >> shift) & 0xFF));
    return *this;
}

SettingsArchive& SettingsArchive::operator>>(std::int32_t& value)
{
    // Checked before anything is consumed: a short tail throws with value and m_readPos unchanged.
    if (m_bytes.size() - m_readPos < 4)
        throw ArchiveEndOfFile();
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t{static_cast<unsigned char>(m_bytes[m_readPos + i])} << (8 * i);
    m_readPos += 4;
    value = static_cast<std::int32_t>(u);
    return *this;
}

} // namespace nimbrel
