#pragma once
// The exchange between a dialog's controls and its members, both ways, with
// the range tests on confirmation. The routines are called in the order of the
// dialog's fields; the first one that fails shows its message, puts the focus
// on its control and ends the exchange by throwing DataExchange::Failed.
#include <QString>

#include <cstdint>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace nimbrel {

// Reads the start of `text` as a signed decimal integer the way "%d" does:
// blanks first are skipped, a sign may come first, whatever follows the
// digits is ignored. Nothing when it does not begin with a number. A number
// of any length keeps its sign and stays outside every 32-bit range once it
// is outside 32 bits (its size is capped, far beyond them).
std::optional<std::int64_t> ReadDecimal(const QString& text);

class DataExchange {
public:
    struct Failed {};

    // `toMembers`: the controls are read into the members and tested (a
    // confirmation); otherwise the members are shown in the controls.
    DataExchange(QWidget& dialog, bool toMembers) : m_dialog(dialog), m_toMembers(toMembers) {}
    bool ToMembers() const { return m_toMembers; }

    // The index of the selected item; -1 when none is.
    void CBIndex(QComboBox* box, std::int32_t& value);
    // The id of the checked button of the group (0, 1, 2 in the dialog's
    // order); -1 when none is. A failure puts the focus on `first`.
    void Radio(QButtonGroup* group, QAbstractButton* first, std::int32_t& value);
    // At most the first 63 characters, read by ReadDecimal.
    void Text(QLineEdit* edit, std::int32_t& value);
    // 1 when checked, 0 when not; shown checked only for 1.
    void Check(QCheckBox* box, std::int32_t& value);
    // Tests the value just read against lo..hi, both included.
    void MinMaxInt(std::int32_t value, std::int32_t lo, std::int32_t hi);

private:
    [[noreturn]] void Fail(const QString& message);

    QWidget& m_dialog;
    bool m_toMembers;
    QWidget* m_lastControl = nullptr;
    QLineEdit* m_lastEdit = nullptr;
    // The last edit held a number that does not fit in 32 bits.
    std::optional<std::int64_t> m_unfitting;
};

} // namespace nimbrel
