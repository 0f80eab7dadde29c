/*
 * Builds the controls of a simulated board and passes what the user does straight to it, while a
 * timer polls the board for what to show. The sliders, numbers and attach switch take the board's
 * state once, when the window is built; afterwards only the readings and the lamp follow it, so a
 * trace that changes an input moves the reading and not the slider. Generator settings travel as a
 * new generator object on each change, so the board's thread never reads a widget. The board is
 * held by reference and must outlive the window.
 */
#include "backends/board/sim/VirtualBoardWindow.h"

#include "backends/board/sim/InputGenerators.h"
#include "res/Texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace nimbrel {

namespace {

// Twenty looks a second; an output that goes on and off again between two looks is not shown.
constexpr int kRefreshMs = 50;

// The range is set before the value because a new QSpinBox stops at 99 and would cut a starting
// value of 300 down to that.
QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(lo, hi);
    box->setValue(value);
    return box;
}

QString LampStyle(bool lit)
{
    return lit ? QStringLiteral("background:#e02020; border:1px solid #600; border-radius:8px;")
               : QStringLiteral("background:#707070; border:1px solid #333; border-radius:8px;");
}

} // namespace

VirtualBoardWindow::VirtualBoardWindow(SimulatedBoard& board, QWidget* parent)
    : QWidget(parent, Qt::Window), m_board(board)
{
    setWindowTitle(text::VirtualBoardTitle());
    setAttribute(Qt::WA_QuitOnClose, false); // closing the monitor's window still ends the program

    auto* notice = new QLabel(text::VirtualBoardNotice(), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("background:#fff3b0; color:#000; padding:6px; font-weight:bold;"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(BuildInputs());
    layout->addWidget(BuildGenerators());

    // The timer is a child of the window, so it goes when the window does and cannot call into a
    // destroyed one.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &VirtualBoardWindow::Refresh);
    timer->start(kRefreshMs);
    // Fills the readings and the lamp before the first timeout. It has to come after
    // BuildInputs(), which creates the labels it writes to.
    Refresh();
}

QWidget* VirtualBoardWindow::BuildInputs()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // One snapshot serves all the starting values, so they belong to the same moment.
    const SimulatedBoard::Snapshot now = m_board.Look();
    for (int i = 0; i < kBoardInputs; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, box);
        slider->setObjectName(QStringLiteral("input%1").arg(i));
        slider->setRange(0, kBoardMaxValue);
        // Set before the signals are connected, so opening the window sends nothing to the board.
        slider->setValue(now.manual[i]);
        slider->setMinimumWidth(220);
        auto* number = Spin(box, "", 0, kBoardMaxValue, now.manual[i]);
        number->setObjectName(QStringLiteral("number%1").arg(i));
        auto* reading = new QLabel(box);
        reading->setObjectName(QStringLiteral("reading%1").arg(i));
        reading->setMinimumWidth(60);
        // Slider and number drive each other without looping, since Qt emits valueChanged only on
        // a real change: slider to 300 sets the number to 300, which sets the slider to 300 again,
        // and there it ends.
        connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
        connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        // Only the slider writes to the board. A typed number arrives through it, so either way
        // one change makes one SetInput call.
        connect(slider, &QSlider::valueChanged, this, [this, i](int v) { m_board.SetInput(i, v); });
        grid->addWidget(new QLabel(text::VirtualBoardInput().arg(i), box), i, 0);
        grid->addWidget(slider, i, 1);
        grid->addWidget(number, i, 2);
        grid->addWidget(reading, i, 3);
        m_readings[i] = reading;
    }

    m_plugged = new QCheckBox(text::VirtualBoardAttached(), box);
    m_plugged->setObjectName(QStringLiteral("plugged"));
    m_plugged->setChecked(now.plugged);
    connect(m_plugged, &QCheckBox::toggled, this, [this](bool on) { m_board.SetAttached(on); });

    m_lamp = new QLabel(box);
    m_lamp->setObjectName(QStringLiteral("led"));
    m_lamp->setFixedSize(16, 16);
    auto* led = new QHBoxLayout;
    led->addWidget(m_lamp);
    led->addWidget(new QLabel(text::VirtualBoardLed(), box));
    led->addStretch();

    // The inputs fill rows 0 to 7, so row kBoardInputs is the first free one beneath them.
    grid->addWidget(m_plugged, kBoardInputs, 0, 1, 2);
    grid->addLayout(led, kBoardInputs, 2, 1, 2);
    return box;
}

QWidget* VirtualBoardWindow::BuildGenerators()
{
    auto* group = new QGroupBox(text::GeneratorGroup(), this);
    auto* grid = new QGridLayout(group);

    m_genInput = new QComboBox(group);
    m_genInput->setObjectName(QStringLiteral("generatorInput"));
    // Items are added in input order, so the list's current index is the board's input index, as
    // ApplyGenerator() uses it.
    for (int i = 0; i < kBoardInputs; ++i)
        m_genInput->addItem(text::VirtualBoardInput().arg(i));

    m_genOff = new QRadioButton(text::GeneratorOff(), group);
    m_genOff->setObjectName(QStringLiteral("generatorOff"));
    m_genDrops = new QRadioButton(text::GeneratorDrops(), group);
    m_genDrops->setObjectName(QStringLiteral("generatorDrops"));
    m_genSurface = new QRadioButton(text::GeneratorSurface(), group);
    m_genSurface->setObjectName(QStringLiteral("generatorSurface"));
    // Checked before the group is connected, so building the window does not replace a generator
    // the board may already have.
    m_genOff->setChecked(true);
    auto* kinds = new QButtonGroup(group);
    kinds->addButton(m_genOff);
    kinds->addButton(m_genDrops);
    kinds->addButton(m_genSurface);

    m_dropsPerMinute = Spin(group, "dropsPerMinute", 0, 600, 60);
    m_dropDepth = Spin(group, "dropDepth", -kBoardMaxValue, kBoardMaxValue, 300);
    m_dropWidth = Spin(group, "dropWidth", 1, 5000, 60);
    // In seconds, from 1 to 86400, a whole day; ApplyGenerator() turns it into milliseconds.
    m_emptyAfter = Spin(group, "emptyAfter", 1, 24 * 3600, 600);
    m_emptyValue = Spin(group, "emptyValue", 0, kBoardMaxValue, 0);
    auto* restart = new QPushButton(text::GeneratorRestart(), group);
    restart->setObjectName(QStringLiteral("generatorRestart"));

    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(text::GeneratorInput(), group));
    choice->addWidget(m_genInput);
    choice->addWidget(m_genOff);
    choice->addWidget(m_genDrops);
    choice->addWidget(m_genSurface);
    choice->addStretch();
    choice->addWidget(restart);
    grid->addLayout(choice, 0, 0, 1, 6);

    grid->addWidget(new QLabel(text::GeneratorDrops(), group), 1, 0);
    grid->addWidget(new QLabel(text::GeneratorDropsPerMinute(), group), 1, 1);
    grid->addWidget(m_dropsPerMinute, 1, 2);
    grid->addWidget(new QLabel(text::GeneratorDropDepth(), group), 1, 3);
    grid->addWidget(m_dropDepth, 1, 4);
    grid->addWidget(new QLabel(text::GeneratorDropWidth(), group), 2, 3);
    grid->addWidget(m_dropWidth, 2, 4);
    grid->addWidget(new QLabel(text::GeneratorSurface(), group), 3, 0);
    grid->addWidget(new QLabel(text::GeneratorEmptyAfter(), group), 3, 1);
    grid->addWidget(m_emptyAfter, 3, 2);
    grid->addWidget(new QLabel(text::GeneratorEmptyValue(), group), 3, 3);
    grid->addWidget(m_emptyValue, 3, 4);

    // Any change starts the chosen generator afresh.
    const auto apply = [this] { ApplyGenerator(); };
    // Changing the choice toggles two buttons, the old one off and the new one on. Acting on the
    // second alone starts the generator once.
    connect(kinds, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            ApplyGenerator();
    });
    connect(m_genInput, &QComboBox::currentIndexChanged, this, apply);
    // A spin box reports while it is being typed in, so entering 120 restarts the generator at 1,
    // at 12 and at 120.
    for (QSpinBox* box : {m_dropsPerMinute, m_dropDepth, m_dropWidth, m_emptyAfter, m_emptyValue})
        connect(box, &QSpinBox::valueChanged, this, apply);
    // Applies the same settings again, which is enough to restart: the board counts a generator's
    // time from the moment it is given.
    connect(restart, &QPushButton::clicked, this, apply);
    return group;
}

// Makes a new generator from the present settings, or hands over null when off is chosen. The
// board shares ownership, so a replaced generator lives on until its last holder lets go. The time
// until empty is multiplied up from seconds: 600 becomes 600000 ms.
void VirtualBoardWindow::ApplyGenerator()
{
    const int input = m_genInput->currentIndex();
    if (m_genDrops->isChecked())
        m_board.SetGenerator(std::make_shared<DropGenerator>(input, m_dropsPerMinute->value(), m_dropDepth->value(),
                                                             m_dropWidth->value()));
    else if (m_genSurface->isChecked())
        m_board.SetGenerator(std::make_shared<SurfaceFallGenerator>(input, std::int64_t{m_emptyAfter->value()} * 1000,
                                                                    m_emptyValue->value()));
    else
        m_board.SetGenerator(nullptr);
}

void VirtualBoardWindow::Refresh()
{
    const SimulatedBoard::Snapshot now = m_board.Look();
    // These are the values with the generator's part included, so they can differ from the
    // sliders, which hold what was set by hand.
    for (int i = 0; i < kBoardInputs; ++i)
        m_readings[i]->setText(text::VirtualBoardReading().arg(now.values[i]));
    const bool lit = now.attached && now.led;
    // The style is set only on a change, as Qt works through a style sheet anew each time. The
    // empty check covers the first call, when an unlit lamp equals the starting m_ledLit and would
    // otherwise stay unpainted.
    if (lit != m_ledLit || m_lamp->styleSheet().isEmpty()) {
        m_ledLit = lit;
        m_lamp->setStyleSheet(LampStyle(lit));
    }
}

} // namespace nimbrel
