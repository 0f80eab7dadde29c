#include "app/DocumentCommands.h"

#include "app/MainFrm.h"
#include "app/nimbrelDoc.h"
#include "platform/FileIdentity.h"
#include "platform/OperatorMessages.h"
#include "res/Texts.h"
#include "settings/SettingsFileName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Files are named to the operator as the caption names them, without folders
// ("afolder/", as a shell completes a folder's name, is "afolder").
QString Shown(const QString& path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

// The settings file is refused as the document's file, with a word to the operator.
bool RefusedAsSettingsFile(const QString& path, QWidget* owner)
{
    if (!WritingWouldReach(path, QString::fromLatin1(kSettingsFileName)))
        return false;
    ShowOperatorMessage(text::SettingsFileNotADocument().arg(Shown(path)), owner);
    return true;
}

// The name the Save As dialog proposes: the title up to its first ':', '/' or '\'.
QString ProposedName(const QString& title)
{
    qsizetype end = title.size();
    for (QChar c : {QLatin1Char(':'), QLatin1Char('/'), QLatin1Char('\\')}) {
        const qsizetype at = title.indexOf(c);
        if (at >= 0)
            end = std::min(end, at);
    }
    return title.left(end);
}

// A file without any write bit is read-only, as the read-only attribute makes
// it, whoever runs the program: root may write to it, but does not on a save.
// A file this process may not write to, or that is gone, is not saved to either.
bool IsReadOnly(const QString& path)
{
    const QFileInfo file(path);
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !file.exists() || !file.isWritable() || !(file.permissions() & anyWrite);
}

// The panel's initial update after the document changed: a whole repaint.
void InitialUpdate(CMainFrame& frame)
{
    if (CnimbrelView* panel = frame.Panel())
        panel->RequestRepaint();
}

} // namespace

void OnFileNew(CMainFrame& frame)
{
    // The document is never modified, so nothing is asked before it is replaced.
    frame.Document().OnNewDocument();
    InitialUpdate(frame);
}

bool OpenDocumentFile(CMainFrame& frame, const QString& path)
{
    // Before the main window is shown, a message has no window to sit on.
    QWidget* owner = frame.isVisible() ? &frame : nullptr;
    CnimbrelDoc& doc = frame.Document();
    if (!doc.GetPathName().isEmpty() && SameFile(path, doc.GetPathName()))
        return true; // already the document's file
    if (RefusedAsSettingsFile(path, owner))
        return false;
    // Opened and closed again: the document reads nothing. Never waits on a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A folder opens for reading here, but it is no file to read: refused as one that cannot be opened.
    struct stat opened {};
    const bool folder = fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISDIR(opened.st_mode);
    const int error = fd < 0 ? errno : EISDIR;
    if (fd >= 0)
        ::close(fd);
    if (fd < 0 || folder) {
        ShowOperatorMessage(text::DocumentOpenFailed().arg(Shown(path), ErrorText(error)), owner);
        return false;
    }
    doc.SetPathName(QFileInfo(path).absoluteFilePath());
    InitialUpdate(frame);
    return true;
}

void OnFileOpen(CMainFrame& frame)
{
    if (const auto chosen = ChooseFile({FileChoice::Kind::Open, {}}, &frame))
        OpenDocumentFile(frame, *chosen);
}

void OnFileSave(CMainFrame& frame)
{
    CnimbrelDoc& doc = frame.Document();
    QString path = doc.GetPathName();
    const bool askForName = path.isEmpty() || IsReadOnly(path);
    if (askForName) {
        const auto chosen = ChooseFile({FileChoice::Kind::SaveAs, ProposedName(doc.GetTitle())}, &frame);
        if (!chosen)
            return;
        path = QFileInfo(*chosen).absoluteFilePath();
    }
    // Checked at every save: the document's file may have become a link since.
    if (RefusedAsSettingsFile(path, &frame))
        return;

    const QByteArray name = QFile::encodeName(path);
    const bool existed = QFileInfo::exists(path);
    // A read-only file is not saved to, whether it is the document's or was
    // chosen in the dialog: it stays whole, as for a user who may not write it.
    if (existed && IsReadOnly(path)) {
        ShowOperatorMessage(text::DocumentSaveFailed().arg(Shown(path), ErrorText(EACCES)), &frame);
        return;
    }
    // Created or emptied; nothing is written, so the file ends with length zero.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 || ::close(fd) != 0) {
        const int error = errno;
        if (askForName && !existed && fd >= 0)
            ::unlink(name.constData()); // a file newly named for this save goes again
        ShowOperatorMessage(text::DocumentSaveFailed().arg(Shown(path), ErrorText(error)), &frame);
        return;
    }
    if (askForName)
        doc.SetPathName(path);
}

} // namespace nimbrel
