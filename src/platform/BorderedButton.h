#pragma once
// A push button with a window border (WS_BORDER): a 1-pixel black line
// around its whole rectangle, and the style's button face inside it.
#include <QPushButton>

namespace nimbrel {

class BorderedButton final : public QPushButton {
    Q_OBJECT
public:
    BorderedButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace nimbrel
