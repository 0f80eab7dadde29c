// A message box as the window system shows it: wide enough for its caption
// beside the title bar's icon and buttons, also for a text as short as
// "二重起動です".
#include "platform/OperatorMessages.h"
#include "res/Texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace nimbrel;

class OperatorBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void shortMessageKeepsItsCaptionWhole()
    {
        int width = 0;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                box->accept();
            }
        });
        ShowOperatorMessage(text::AlreadyRunning());
        // The caption in a bold face, and the title bar's icon, three buttons
        // and margins beside it, each a little more than the face is high.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics title(bold);
        QVERIFY2(width >= title.horizontalAdvance(text::AppTitle()) + 6 * (title.height() + 8),
                 qPrintable(QString::number(width)));
    }
};

QTEST_MAIN(OperatorBoxesTest)
#include "OperatorBoxesTest.moc"
