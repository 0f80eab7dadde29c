#pragma once
// A loading or storing archive over the bytes of the settings file: 32-bit
// signed integers, little-endian, one after the other.
#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace nimbrel {

// A read ran past the end of the file.
class ArchiveEndOfFile : public std::runtime_error {
public:
    ArchiveEndOfFile() : std::runtime_error("settings file ends early") {}
};

class SettingsArchive {
public:
    static SettingsArchive ForLoading(QByteArray bytes) { return SettingsArchive(false, std::move(bytes)); }
    static SettingsArchive ForStoring() { return SettingsArchive(true, {}); }

    bool IsStoring() const { return m_storing; }
    SettingsArchive& operator<<(std::int32_t value);
    SettingsArchive& operator>>(std::int32_t& value); // throws ArchiveEndOfFile
    const QByteArray& Bytes() const { return m_bytes; }

private:
    SettingsArchive(bool storing, QByteArray bytes) : m_storing(storing), m_bytes(std::move(bytes)) {}
    bool m_storing;
    QByteArray m_bytes;
    qsizetype m_readPos = 0;
};

} // namespace nimbrel
