// The panel as it appears on the screen, pixel by pixel, at a device pixel
// ratio of 1: the rules with their end points left out, the texts in IPA
// Gothic on an opaque white background, and the buttons' extent.
#include "AppFixture.h"

#include "platform/SystemFont.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

bool Black(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }
bool White(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); }

QString Where(int x, int y) { return QStringLiteral("(%1, %2)").arg(x).arg(y); }

// Settings for a start: port 0, level 500, the given calibration method, LED on, 15 drops per ml.
QByteArray SettingsWithMethod(std::int32_t method)
{
    QByteArray bytes;
    for (std::int32_t v : {0, 500, 0, method, 0, 0, 0, 0, 1, 15})
        for (int s = 0; s < 32; s += 8)
            bytes.append(static_cast<char>((static_cast<std::uint32_t>(v) >> s) & 0xFF));
    return bytes;
}

} // namespace

class PanelPixelTest : public QObject {
    Q_OBJECT

    static QImage Rendered(AppFixture& f)
    {
        QCoreApplication::processEvents();
        QImage image = f.Panel().grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1);
        return image;
    }

private slots:
    void panelIsItsClientAreaAtRatioOne()
    {
        AppFixture f;
        QVERIFY(f.Start());
        QCOMPARE(f.Panel().devicePixelRatioF(), 1.0);
        const QImage image = f.Panel().grab().toImage();
        QCOMPARE(image.size(), QSize(301, 301));
    }

    void rulesLeaveOutTheirEndPoints()
    {
        AppFixture f;
        QVERIFY(f.Start());
        const QImage image = Rendered(f);

        for (int y : {0, 20, 40, 60, 80, 100, 120, 140, 200}) {
            for (int x = 0; x <= 299; ++x)
                QVERIFY2(Black(image, x, y), qPrintable(Where(x, y)));
        }
        for (int y = 0; y <= 199; ++y) {
            QVERIFY2(Black(image, 0, y), qPrintable(Where(0, y)));
            QVERIFY2(Black(image, 300, y), qPrintable(Where(300, y)));
        }
        // The column rule stops at y 139; the row rule at 140 passes under it.
        for (int y = 0; y <= 140; ++y)
            QVERIFY2(Black(image, 140, y), qPrintable(Where(140, y)));
        for (int y = 141; y <= 199; ++y)
            QVERIFY2(White(image, 140, y), qPrintable(Where(140, y)));
        // Lines 9 and 12 both end at (300, 200) and neither draws it.
        QVERIFY(White(image, 300, 200));
        // One open field from 140 to 200: no rules at 160 and 180.
        for (int x = 1; x <= 299; ++x) {
            QVERIFY2(White(image, x, 160), qPrintable(Where(x, 160)));
            QVERIFY2(White(image, x, 180), qPrintable(Where(x, 180)));
        }
    }

    void textsInIpaGothicBlackOnOpaqueWhite()
    {
        const QFontInfo info(SystemFont());
        QCOMPARE(info.family(), QStringLiteral("IPAGothic"));
        QCOMPARE(info.pixelSize(), 16);
        const QFontMetrics fm(SystemFont());
        QVERIFY2(fm.height() <= 18, "a text box 1 pixel below a rule must end before the next rule");

        AppFixture f;
        f.WriteSettings(SettingsWithMethod(2)); // "基準値、警告値を実測" runs to the window's edge
        QVERIFY(f.Start());
        const QImage image = Rendered(f);

        // Every text cell holds black glyph pixels within its text box, and the
        // two rows above the next rule stay white.
        for (int row = 0; row < 7; ++row) {
            const int top = 1 + 20 * row;
            for (int left : {1, 141}) {
                int black = 0;
                for (int y = top; y < top + fm.height(); ++y)
                    for (int x = left; x < left + 40; ++x)
                        black += Black(image, x, y);
                QVERIFY2(black > 0, qPrintable(QStringLiteral("no black text at ") + Where(left, top)));
                for (int y = top + fm.height(); y < top + 19; ++y)
                    for (int x = left; x < left + 130; ++x)
                        QVERIFY2(White(image, x, y), qPrintable(Where(x, y)));
            }
        }
        // The longest label ends before the column rule.
        QVERIFY(fm.horizontalAdvance(QStringLiteral("警告までの時間(s)")) <= 139);

        // The text is drawn after the lines, on an opaque background: where row
        // 7's value reaches x = 300, the right edge is covered for the text's
        // height and shows again below it.
        int edgeBlack = 0;
        for (int y = 121; y < 121 + fm.height(); ++y)
            edgeBlack += Black(image, 300, y);
        QCOMPARE(edgeBlack, 0);
        QVERIFY(Black(image, 300, 120));
        QVERIFY(Black(image, 300, 139));
    }

    void buttonsEndAtColumnAndRow299()
    {
        AppFixture f;
        QVERIFY(f.Start());
        const QImage image = Rendered(f);
        QCOMPARE(f.Panel().m_btnCalibrate->geometry(), QRect(QPoint(0, 201), QPoint(299, 240)));
        QCOMPARE(f.Panel().m_btnMonitor->geometry(), QRect(QPoint(0, 241), QPoint(299, 299)));

        // Column 300 and row 300 show the panel's background; the buttons'
        // frames run along column 299 and row 299 (their corners are the style's).
        for (int y = 201; y <= 300; ++y)
            QVERIFY2(White(image, 300, y), qPrintable(Where(300, y)));
        for (int x = 0; x <= 300; ++x)
            QVERIFY2(White(image, x, 300), qPrintable(Where(x, 300)));
        for (int y = 205; y <= 295; ++y) {
            if (y >= 237 && y <= 244)
                continue; // where the two buttons' corners meet
            QVERIFY2(!White(image, 299, y), qPrintable(Where(299, y)));
        }
        for (int x = 5; x <= 295; ++x)
            QVERIFY2(!White(image, x, 299), qPrintable(Where(x, 299)));
    }

    // Each button's window border: a 1-pixel black line around its whole
    // rectangle, enabled or not, with the button's face inside it.
    void buttonsHaveTheirOnePixelBlackBorder()
    {
        AppFixture f;
        QVERIFY(f.Start()); // manual calibration: button 101 disabled
        const QImage image = Rendered(f);
        for (const QRect& button : {QRect(QPoint(0, 201), QPoint(299, 240)), QRect(QPoint(0, 241), QPoint(299, 299))}) {
            for (int x = button.left(); x <= button.right(); ++x) {
                QVERIFY2(Black(image, x, button.top()), qPrintable(Where(x, button.top())));
                QVERIFY2(Black(image, x, button.bottom()), qPrintable(Where(x, button.bottom())));
            }
            for (int y = button.top(); y <= button.bottom(); ++y) {
                QVERIFY2(Black(image, button.left(), y), qPrintable(Where(button.left(), y)));
                QVERIFY2(Black(image, button.right(), y), qPrintable(Where(button.right(), y)));
            }
            // The face inside is not black.
            QVERIFY2(!Black(image, button.center().x(), button.top() + 3),
                     qPrintable(Where(button.center().x(), button.top() + 3)));
        }
    }
};

QTEST_MAIN(PanelPixelTest)
#include "PanelPixelTest.moc"
