#pragma once
// The document commands New, Open and Save, reached by Ctrl+N, Ctrl+O and
// Ctrl+S. The document holds no data: New and Open change only its title and
// path (the caption follows), Save writes an empty file. None of them touches
// the monitor record, its settings, the timers, the board, the LED or the
// sound, and none takes the settings file as the document's file, under any
// of its names: saving the empty document into it would stop the next start.
#include <QString>

namespace nimbrel {

class CMainFrame;

void OnFileNew(CMainFrame& frame);
// Opens `path` as the document, as Open does once a file is chosen; also the
// start's file argument. False, with a message to the operator, when the file
// cannot be opened (a folder is none to open) or is the settings file.
bool OpenDocumentFile(CMainFrame& frame, const QString& path);
void OnFileOpen(CMainFrame& frame);
void OnFileSave(CMainFrame& frame);

} // namespace nimbrel
