#pragma once
// The virtual board: a window of its own that plays the simulated board's
// hardware. A slider and a number set each input, a switch plugs the board in
// and out, a lamp shows digital output 0, and two generators drive the
// watched input: drops, and a falling fluid surface. The generators run on
// the board's thread; the window only reads the board a few times a second.
#include "backends/board/sim/SimulatedBoard.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace nimbrel {

class VirtualBoardWindow final : public QWidget {
public:
    explicit VirtualBoardWindow(SimulatedBoard& board, QWidget* parent = nullptr);

    // Shows the board as it is now (the window's own timer does this too).
    void Refresh();
    bool LedLit() const { return m_ledLit; }

private:
    QWidget* BuildInputs();
    QWidget* BuildGenerators();
    void ApplyGenerator();

    SimulatedBoard& m_board;
    std::array<QLabel*, kBoardInputs> m_readings{};
    QCheckBox* m_plugged = nullptr;
    QLabel* m_lamp = nullptr;
    bool m_ledLit = false;

    QComboBox* m_genInput = nullptr;
    QRadioButton* m_genOff = nullptr;
    QRadioButton* m_genDrops = nullptr;
    QRadioButton* m_genSurface = nullptr;
    QSpinBox* m_dropsPerMinute = nullptr;
    QSpinBox* m_dropDepth = nullptr;
    QSpinBox* m_dropWidth = nullptr;
    QSpinBox* m_emptyAfter = nullptr;
    QSpinBox* m_emptyValue = nullptr;
};

} // namespace nimbrel
