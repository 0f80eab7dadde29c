/*
 * Splits the record kinds into those that may wait for a batch and the rest, and works out what a
 * record counts toward its bed's quota.
 */
#include "station/HistoryTypes.h"

#include <algorithm>

namespace nimbrel::station {

const std::vector<QString>& BatchedRecordKinds()
{
    static const std::vector<QString> kinds{record::kEvent, record::kRefused, record::kBagSet, record::kOrder,
                                            record::kOrderEnd};
    return kinds;
}

// A kind not in the list counts as an alarm, so a new kind is committed at once unless it is added
// there.
bool IsAlarmRecordKind(const QString& kind)
{
    const auto& batched = BatchedRecordKinds();
    return std::find(batched.begin(), batched.end(), kind) == batched.end();
}

std::int64_t RecordCost(const StoredRecord& r)
{
    // Must agree with CostSql in HistoryWriter.cpp, which measures the same cost from the stored
    // rows.
    return r.detail.toUtf8().size() + r.kind.toUtf8().size() + r.bed.toUtf8().size() + kRecordRowCost;
}

} // namespace nimbrel::station
