#include "settings/DataExchange.h"

#include "platform/OperatorMessages.h"
#include "res/Texts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace nimbrel {

namespace {
// An edit control hands over at most this many characters to be read.
constexpr qsizetype kEditReadLimit = 63;
// Larger magnitudes are held at this one: outside 32 bits, safe from overflow.
constexpr std::uint64_t kMagnitudeCap = std::uint64_t{1} << 62;

bool Fits32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}
} // namespace

std::optional<std::int64_t> ReadDecimal(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); };
    if (!isDigit(i))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; isDigit(i); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i].unicode() - u'0');
        magnitude = std::min(magnitude * 10 + digit, kMagnitudeCap); // no overflow: magnitude <= cap before
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

void DataExchange::CBIndex(QComboBox* box, std::int32_t& value)
{
    m_lastControl = box;
    m_lastEdit = nullptr;
    m_unfitting.reset();
    if (m_toMembers)
        value = box->currentIndex();
    else
        box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

void DataExchange::Radio(QButtonGroup* group, QAbstractButton* first, std::int32_t& value)
{
    m_lastControl = first;
    m_lastEdit = nullptr;
    m_unfitting.reset();
    if (m_toMembers) {
        value = group->checkedId(); // -1 when none is checked
        return;
    }
    // An exclusive group keeps one button checked; lift that for a value that checks none.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == value);
    group->setExclusive(true);
}

void DataExchange::Text(QLineEdit* edit, std::int32_t& value)
{
    m_lastControl = edit;
    m_lastEdit = edit;
    m_unfitting.reset();
    if (!m_toMembers) {
        edit->setText(QString::number(value));
        return;
    }
    const auto read = ReadDecimal(edit->text().left(kEditReadLimit));
    if (!read)
        Fail(text::EnterInteger());
    if (Fits32(*read))
        value = static_cast<std::int32_t>(*read);
    else
        m_unfitting = *read; // the range test that follows refuses it
}

void DataExchange::Check(QCheckBox* box, std::int32_t& value)
{
    m_lastControl = box;
    m_lastEdit = nullptr;
    m_unfitting.reset();
    if (m_toMembers)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value == 1); // a flag counts as set only when it is 1
}

void DataExchange::MinMaxInt(std::int32_t value, std::int32_t lo, std::int32_t hi)
{
    if (!m_toMembers)
        return; // a value outside its range is shown as it is
    const std::int64_t tested = m_unfitting.value_or(value);
    m_unfitting.reset();
    if (tested < lo || tested > hi)
        Fail(text::EnterIntegerBetween().arg(lo).arg(hi));
}

void DataExchange::Fail(const QString& message)
{
    ShowOperatorMessage(message, &m_dialog);
    if (m_lastControl)
        m_lastControl->setFocus(Qt::OtherFocusReason);
    if (m_lastEdit)
        m_lastEdit->selectAll();
    throw Failed{};
}

} // namespace nimbrel
