// The ten settings in "nimbrel.dat", a bare name resolved against the working
// directory at each open: read once while the panel is built, written only by
// the save command.
#include "monitor/nimbrelView.h"
#include "platform/OperatorMessages.h"
#include "res/Texts.h"
#include "settings/AtomicFileWrite.h"
#include "settings/SettingsArchive.h"
#include "settings/SettingsFileName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

constexpr qsizetype kSettingsBytes = 40;

enum class ReadResult { CannotOpen, Read, ReadError };

// Reads no more than the first `limit` bytes. A name that is not a regular
// file (a directory, a FIFO, a device) counts as a file that cannot be opened,
// so the start never waits on it.
ReadResult ReadHead(const char* name, qsizetype limit, QByteArray& out)
{
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadResult::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    out.resize(limit);
    qsizetype got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, static_cast<size_t>(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::ReadError;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    out.resize(got);
    return ReadResult::Read;
}

} // namespace

void CnimbrelView::Serialize(SettingsArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nPort << m_nAlarmLevel << m_nMode << m_nCalibMethod << m_nManualLevel << m_nDelta << m_nAlarmDelay
           << m_nDirection << m_bLed << m_nDropsPerMl;
    } else {
        ar >> m_nPort >> m_nAlarmLevel >> m_nMode >> m_nCalibMethod >> m_nManualLevel >> m_nDelta >> m_nAlarmDelay >>
            m_nDirection >> m_bLed >> m_nDropsPerMl;
    }
}

void CnimbrelView::LoadSettings()
{
    QByteArray bytes;
    switch (ReadHead(kSettingsFileName, kSettingsBytes, bytes)) {
    case ReadResult::CannotOpen:
        m_bLed = DEFAULT_LED;
        m_nDropsPerMl = DEFAULT_DROPS_PER_ML;
        return;
    case ReadResult::ReadError:
        throw SettingsReadError("the settings file cannot be read");
    case ReadResult::Read:
        break;
    }
    auto ar = SettingsArchive::ForLoading(bytes);
    try {
        Serialize(ar);
    } catch (const ArchiveEndOfFile&) {
        throw SettingsReadError("the settings file is shorter than 40 bytes");
    }
}

void CnimbrelView::OnSaveSettings()
{
    auto ar = SettingsArchive::ForStoring();
    Serialize(ar);

    // A failed save (no write access, a full disk) leaves the old settings whole.
    if (!ReplaceFileContents(QString::fromLatin1(kSettingsFileName), ar.Bytes()))
        ShowOperatorMessage(text::SaveFailed(), window());
    else
        Handled(PanelHandler::SettingsSaved);
}

} // namespace nimbrel
