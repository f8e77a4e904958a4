#pragma once

#include "models/product_options.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

// What the product dialog edits besides the product's texts: its option
// groups (in order, each with its options in order) and its allergens
// declaration, with why the groups cannot be saved as they are, in French.
//
// New groups and options get ids unique within their product or group
// ("group_1", "option_2", ...); ids read with the product are kept, so that
// past orders and the lines of a cart keep naming the same choices.
//
// `groups` is told again only when the list's shape changes (a group or an
// option added, removed or moved; a load): the fields typed in keep their
// text while the admin types, and `problem` follows every edit.
class ProductOptionsEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The groups in their JSON form (see OptionGroup::toJson).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY groupsChanged)
    // {"milk": "contains", ...}: the declared allergens only.
    Q_PROPERTY(QVariantMap allergens READ allergens NOTIFY allergensChanged)
    // Why the groups cannot be saved, in French; empty when they can.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // The fourteen allergens in their order: {"key", "nameFr"}.
    Q_PROPERTY(QVariantList allergenList READ allergenList CONSTANT)

public:
    explicit ProductOptionsEditor(QObject *parent = nullptr);

    QVariantList groups() const;
    QVariantMap allergens() const;
    QString problem() const { return m_problem; }
    static QVariantList allergenList();

    const QList<OptionGroup> &optionGroups() const { return m_groups; }

    // Starts from a product's record form ("optionGroups", "allergens";
    // both may be absent) and its id (empty for a new product).
    Q_INVOKABLE void load(const QVariantList &groups, const QVariantMap &allergens,
                          const QString &productId);

    // A group 0..1 without names or options, at the end.
    Q_INVOKABLE void addGroup();
    Q_INVOKABLE void removeGroup(int group);
    // Moves a group one place up (step -1) or down (step 1).
    Q_INVOKABLE void moveGroup(int group, int step);
    // "nameFr", "nameEn", "nameAr", "minChoices", "maxChoices".
    Q_INVOKABLE void setGroupField(int group, const QString &field, const QVariant &value);

    Q_INVOKABLE void addOption(int group);
    Q_INVOKABLE void removeOption(int group, int option);
    Q_INVOKABLE void moveOption(int group, int option, int step);
    // "nameFr", "nameEn", "nameAr", "priceDelta" (the text typed: empty is
    // 0, anything but a plain decimal number is refused by the check),
    // "isDefault", "productId" (empty: none).
    Q_INVOKABLE void setOptionField(int group, int option, const QString &field,
                                    const QVariant &value);

    // The usual groups of a meal, each 1..1, after those there are:
    // "Burger" with `burger` (a product's record) as its one option, chosen
    // by default; "Accompagnement" and "Boisson" without options yet.
    Q_INVOKABLE void addMealGroups(const QVariantMap &burger);

    // "contains", "mayContain", or anything else for not declared.
    Q_INVOKABLE void setAllergen(const QString &key, const QString &presence);

    // An id `base` or `base_<n>`, the first of them that `taken` lacks.
    static QString freeId(const QString &base, const QStringList &taken, bool bare = false);

signals:
    void groupsChanged();
    void allergensChanged();
    void problemChanged();

private:
    bool validGroup(int group) const;
    bool validOption(int group, int option) const;
    // After a change of the list's shape.
    void reshaped();
    void check();

    QList<OptionGroup> m_groups;
    Allergens m_allergens;
    QString m_productId;
    QString m_problem;
};

} // namespace velmo
