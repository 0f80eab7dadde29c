#pragma once
// The empty document. The single-document arrangement needs one; it holds no
// data (the monitor's settings are the panel's own file). Its title is what
// the main window's caption shows after the program's title.
#include <QObject>
#include <QString>

namespace nimbrel {

class CnimbrelDoc final : public QObject {
    Q_OBJECT
public:
    // The new-document step: the title becomes "Untitled" and the path is
    // cleared. Nothing is read. Always succeeds.
    bool OnNewDocument();

    QString GetTitle() const { return m_strTitle; }
    QString GetPathName() const { return m_strPathName; }
    // The document's file: its title becomes the file's name without folders.
    void SetPathName(const QString& path);

signals:
    void titleChanged(const QString& title);

private:
    void SetTitle(const QString& title);

    QString m_strTitle;
    QString m_strPathName;
};

} // namespace nimbrel
