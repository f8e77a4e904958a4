#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

// A list of catalogue records (categories or products in their key-value
// form: "id", "nameFr", "nameEn", ...) for the menu's views. Each row has the
// roles "recordId" and "record" (the whole map).
//
// setRecords() brings the list to a new content with the fewest changes,
// matching rows by their "id": rows that stay are neither removed nor reset,
// only told of a changed value, so the views keep their delegates, their
// highlight and their scroll position; an identical list changes nothing and
// notifies nothing.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RecordIdRole = Qt::UserRole + 1,
        RecordRole,
    };
    Q_ENUM(Role)

    explicit RecordListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_records.size()); }
    const QList<QVariantMap> &records() const { return m_records; }

    // The record of a row; an empty map outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The row of the first record with this id, -1 when there is none.
    Q_INVOKABLE int indexOf(const QString &id) const;

    // Makes the list equal to `records` through moves, insertions, removals
    // and value changes of single rows (never a reset).
    void setRecords(const QList<QVariantMap> &records);

signals:
    void countChanged();
    // After every setRecords(), whether it changed anything or not: the
    // list was read again.
    void recordsSet();

private:
    void applyRecords(const QList<QVariantMap> &records);
    static QString idOf(const QVariantMap &record);

    QList<QVariantMap> m_records;
};

} // namespace velmo
