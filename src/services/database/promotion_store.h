#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace velmo {

namespace sql {
class Connection;
}

// The promotions' rows on one connection, as row maps (column name →
// value, every column). Errors are not caught (sql::DatabaseError); see
// DatabaseService for each operation's rules.
class PromotionStore
{
public:
    explicit PromotionStore(sql::Connection &db) : m_db(db) {}

    QList<QVariantMap> getAllPromotions();
    std::optional<QVariantMap> getPromotion(const QString &id);
    std::optional<QVariantMap> getPromotionByBarcode(const QString &barcode);
    std::optional<QVariantMap> getPromotionByCode(const QString &code);
    void createPromotion(const QVariantMap &promotion);
    void updatePromotion(const QVariantMap &promotion);
    void deletePromotion(const QString &id);
    void incrementPromotionUsage(const QString &id);

private:
    sql::Connection &m_db;
};

} // namespace velmo
