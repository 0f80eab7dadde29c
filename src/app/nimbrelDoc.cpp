/*
 * Stores the path before titleChanged is emitted, so directly connected slots already read the new
 * one.
 */
#include "app/nimbrelDoc.h"

#include "res/Texts.h"

#include <QFileInfo>

namespace nimbrel {

bool CnimbrelDoc::OnNewDocument()
{
    m_strPathName.clear();
    SetTitle(text::Untitled());
    return true;
}

void CnimbrelDoc::SetPathName(const QString& path)
{
    m_strPathName = path;
    // An empty path gives an empty title.
    SetTitle(QFileInfo(path).fileName());
}

void CnimbrelDoc::SetTitle(const QString& title)
{
    m_strTitle = title;
    emit titleChanged(m_strTitle); // the caption follows even an unchanged title
}

} // namespace nimbrel
