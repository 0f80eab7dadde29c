#pragma once
// The nurse's infusion order for a bed, entered at the station: the ordered
// rate in ml/h, the volume to be infused when there is one, or the order
// ended. The bed's current order fills it in, so a change is a small edit.
#include "station/InfusionOrder.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;

namespace nimbrel::station {

class WardStation;

class OrderDialog final : public QDialog {
    Q_OBJECT
public:
    // current: the bed's order (none: rateMlH 0); tolerance: what a new one is judged with.
    OrderDialog(const QString& bed, const InfusionOrder& current, const OrderTolerance& tolerance,
                QWidget* parent = nullptr);

    // What was entered: rate 0 when the order is to end.
    InfusionOrder Order() const;

    // Asks for the bed's order and gives what was accepted to the station.
    static void Ask(WardStation& station, const QString& bed, QWidget* parent);

private:
    QDoubleSpinBox* m_rate;
    QDoubleSpinBox* m_volume;
    QCheckBox* m_end;
    OrderTolerance m_tolerance;
};

} // namespace nimbrel::station
