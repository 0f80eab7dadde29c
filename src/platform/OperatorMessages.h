#pragma once
// Every message box and file chooser of the program goes through here, so that
// tests can answer them. Message boxes: caption "nimbrel", warning icon, OK.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace nimbrel {

void ShowOperatorMessage(const QString& text, QWidget* parent = nullptr);

struct FileChoice {
    enum class Kind { Open, SaveAs };
    Kind kind;
    QString proposedName; // Save As only
};
// The chosen path, or nothing when the operator cancelled.
std::optional<QString> ChooseFile(const FileChoice& choice, QWidget* parent = nullptr);

// Test hooks: replace the real dialogs; an empty function restores them.
void SetMessageSink(std::function<void(const QString& text)> sink);
void SetFileChooser(std::function<std::optional<QString>(const FileChoice&)> chooser);

} // namespace nimbrel
