/*
 * Brings a flat list of key-value records to new content through row insertions, moves, updates
 * and removals instead of a model reset, so views can keep the rows that stay. Rows are matched by
 * the record's "id". setRecords() hands the work to applyRecords(), which walks the wanted records
 * from the top and trims what is left at the end, then announces the finished list with
 * recordsSet().
 */
#include "screens/kiosk/record_list_model.h"

#include <QSet>
#include <algorithm>

namespace velmo {

RecordListModel::RecordListModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &RecordListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RecordListModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RecordListModel::countChanged);
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariantMap &record = m_records.at(index.row());
    switch (role) {
    case RecordIdRole:
        return idOf(record);
    case RecordRole:
        return record;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    return {{RecordIdRole, "recordId"}, {RecordRole, "record"}};
}

QVariantMap RecordListModel::get(int row) const
{
    return row >= 0 && row < count() ? m_records.at(row) : QVariantMap();
}

int RecordListModel::indexOf(const QString &id) const
{
    for (int row = 0; row < count(); ++row) {
        if (idOf(m_records.at(row)) == id)
            return row;
    }
    return -1;
}

QString RecordListModel::idOf(const QVariantMap &record)
{
    return record.value(QStringLiteral("id")).toString();
}

void RecordListModel::setRecords(const QList<QVariantMap> &records)
{
    applyRecords(records);
    // Emitted even when no row changed: KioskMenuController relies on it to read its products
    // again.
    emit recordsSet();
}

void RecordListModel::applyRecords(const QList<QVariantMap> &records)
{
    // Another category's products share no row with the ones shown: one
    // removal and one insertion, rather than a row at a time.
    QSet<QString> shown;
    shown.reserve(m_records.size());
    for (const QVariantMap &record : std::as_const(m_records))
        shown.insert(idOf(record));

    // Row by row, the first `row` rows already equal records[0..row).
    for (int row = 0; row < records.size(); ++row) {
        const QVariantMap &wanted = records.at(row);
        const QString id = idOf(wanted);
        // Example: showing A, B, C and given B, D, A, row 0 moves B up (B, A, C), row 1 inserts D
        // (B, D, A, C), row 2 already matches, and the trim after the loop removes C.
        if (row >= count() || idOf(m_records.at(row)) != id) {
            if (!shown.contains(id)) {
                // New records, as many as follow each other, in one go.
                int end = row + 1;
                while (end < records.size() && !shown.contains(idOf(records.at(end))))
                    ++end;
                beginInsertRows({}, row, end - 1);
                // Blank rows make room in one step and are filled before endInsertRows() tells
                // views to read them.
                m_records.insert(row, end - row, QVariantMap());
                std::copy(records.begin() + row, records.begin() + end, m_records.begin() + row);
                endInsertRows();
                row = end - 1;
                continue;
            }
            int found = -1;
            for (int later = row + 1; later < count(); ++later) {
                if (idOf(m_records.at(later)) == id) {
                    found = later;
                    break;
                }
            }
            if (found < 0) {
                // The id came twice in `records`: its one row is placed.
                beginInsertRows({}, row, row);
                m_records.insert(row, wanted);
                endInsertRows();
                continue;
            }
            // The search began below row, so this is always an upward move and the destination
            // index is simply row.
            beginMoveRows({}, found, found, {}, row);
            m_records.move(found, row);
            endMoveRows();
        }
        // Also reached after a move, as a moved row may carry changed values.
        if (m_records.at(row) != wanted) {
            m_records[row] = wanted;
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {RecordIdRole, RecordRole});
        }
    }
    // An empty input skips the loop and removes all rows here at once. The check also avoids an
    // empty range, which beginRemoveRows() does not accept.
    if (count() > records.size()) {
        beginRemoveRows({}, int(records.size()), count() - 1);
        m_records.erase(m_records.begin() + records.size(), m_records.end());
        endRemoveRows();
    }
}

} // namespace velmo
