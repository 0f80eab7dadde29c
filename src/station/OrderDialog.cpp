#include "station/OrderDialog.h"

#include "res/StationTexts.h"
#include "station/WardStation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>

namespace nimbrel::station {

namespace {

// Beyond what a gravity drip gives, and beyond any bag hung.
constexpr double kMostMlH = 2000;
constexpr double kMostMl = 5000;

QDoubleSpinBox* Spin(double from, double to, int decimals, const QString& suffix, QWidget* parent)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(from, to);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    return spin;
}

} // namespace

OrderDialog::OrderDialog(const QString& bed, const InfusionOrder& current, const OrderTolerance& tolerance,
                         QWidget* parent)
    : QDialog(parent), m_rate(Spin(1, kMostMlH, 1, QStringLiteral(" ml/h"), this)),
      m_volume(Spin(0, kMostMl, 0, QStringLiteral(" ml"), this)), m_end(new QCheckBox(station_text::OrderEnd(), this)),
      m_tolerance(current.Active() ? current.tolerance : tolerance)
{
    setWindowTitle(station_text::OrderTitle().arg(bed));
    m_rate->setObjectName(QStringLiteral("rate"));
    m_volume->setObjectName(QStringLiteral("volume"));
    m_end->setObjectName(QStringLiteral("end"));
    // No volume is an order too: the rate alone, watched until the bag runs out.
    m_volume->setSpecialValueText(station_text::OrderNoVolume());
    m_rate->setValue(current.Active() ? current.rateMlH : 100);
    m_volume->setValue(current.Active() ? current.volumeMl : 0);
    // Only an order there is can end.
    m_end->setEnabled(current.Active());

    auto* form = new QFormLayout(this);
    form->addRow(station_text::OrderRate(), m_rate);
    form->addRow(station_text::OrderVolume(), m_volume);
    form->addRow(m_end);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(station_text::BagOk());
    buttons->button(QDialogButtonBox::Cancel)->setText(station_text::BagCancel());
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An order being ended takes no figures.
    connect(m_end, &QCheckBox::toggled, this, [this](bool ending) {
        m_rate->setEnabled(!ending);
        m_volume->setEnabled(!ending);
    });
}

InfusionOrder OrderDialog::Order() const
{
    if (m_end->isChecked())
        return {};
    InfusionOrder order;
    order.rateMlH = m_rate->value();
    order.volumeMl = m_volume->value();
    order.tolerance = m_tolerance;
    return order;
}

void OrderDialog::Ask(WardStation& station, const QString& bed, QWidget* parent)
{
    const auto it = station.Beds().find(bed);
    if (it == station.Beds().end())
        return;
    OrderDialog ask(bed, it->second.bag.order, station.DefaultTolerance(), parent);
    if (ask.exec() != QDialog::Accepted)
        return;
    // The same order accepted again is no new order: what has run in since it began still counts.
    const InfusionOrder& now = it->second.bag.order;
    const InfusionOrder asked = ask.Order();
    if (asked.rateMlH != now.rateMlH || asked.volumeMl != now.volumeMl)
        station.SetOrder(bed, asked);
}

} // namespace nimbrel::station
