#pragma once
// Every bed's deadlines (its silence, its pause) in one queue by due time, so
// one timer serves the whole ward: a timer per bed costs a kernel descriptor
// each, and a ward of a thousand beds ran out of them.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace nimbrel::station {

class BedDeadlines {
public:
    enum class Kind { Silence, Pause };
    struct Key {
        int bed = 0; // the bed's index
        Kind kind = Kind::Silence;
        auto operator<=>(const Key&) const = default;
    };

    // Sets the key's deadline, replacing the one it had.
    void Set(Key key, std::int64_t dueMs);
    void Cancel(Key key);
    // The earliest deadline, while there is one.
    std::optional<std::int64_t> Next() const;
    // Takes out the earliest deadline due by `nowMs`, if any.
    std::optional<Key> TakeDue(std::int64_t nowMs);
    std::size_t Size() const { return m_due.size(); }

private:
    std::set<std::pair<std::int64_t, Key>> m_byDue;
    std::map<Key, std::int64_t> m_due;
};

} // namespace nimbrel::station
