#include "screens/kiosk/record_list_model.h"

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
    // Row by row, the first `row` rows already equal records[0..row).
    for (int row = 0; row < records.size(); ++row) {
        const QVariantMap &wanted = records.at(row);
        const QString id = idOf(wanted);
        if (row >= count() || idOf(m_records.at(row)) != id) {
            int found = -1;
            for (int later = row + 1; later < count(); ++later) {
                if (idOf(m_records.at(later)) == id) {
                    found = later;
                    break;
                }
            }
            if (found >= 0) {
                beginMoveRows({}, found, found, {}, row);
                m_records.move(found, row);
                endMoveRows();
            } else {
                beginInsertRows({}, row, row);
                m_records.insert(row, wanted);
                endInsertRows();
                continue;
            }
        }
        if (m_records.at(row) != wanted) {
            m_records[row] = wanted;
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {RecordIdRole, RecordRole});
        }
    }
    if (count() > records.size()) {
        beginRemoveRows({}, int(records.size()), count() - 1);
        m_records.erase(m_records.begin() + records.size(), m_records.end());
        endRemoveRows();
    }
}

} // namespace velmo
