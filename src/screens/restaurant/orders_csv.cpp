/*
 * Builds the CSV export of orders as text and writes it to disk. Each order becomes one row per
 * order line, the order's own cells repeated on each, and the finished text is turned into UTF-8
 * bytes in one go. Free text goes through csvCell before the cells are joined, while numbers and
 * dates are written as they are. Writing goes through a temporary file, and errors come back as
 * text, with an empty text meaning success.
 */
#include "screens/restaurant/orders_csv.h"

#include "screens/restaurant/dashboard_stats.h"

#include <QSaveFile>
#include <QStringList>
#include <cmath>

namespace velmo::dashboard {

namespace {

// An amount as a number cell: two decimals, a decimal point, no grouping.
QString amountCell(double amount)
{
    // QString::number ignores the system locale, so 1234.5 gives "1234.50" even on a French
    // system.
    return QString::number(amount, 'f', 2);
}

// A supplement in a text: "+100", "+2.50"; none at 0.
QString supplementText(double amount)
{
    // Written as a negation so that a NaN is refused along with zero and negative amounts.
    if (!(amount > 0))
        return {};
    const bool whole = amount == std::floor(amount);
    return QStringLiteral(" +") + QString::number(amount, 'f', whole ? 0 : 2);
}

// "Sans oignons; Supplément cheddar +100": the French names as chosen, in
// their order.
QString optionsText(const QList<ChosenOption> &options)
{
    QStringList names;
    names.reserve(options.size());
    for (const ChosenOption &option : options)
        names << option.nameFr + supplementText(option.priceDelta);
    return names.join(QStringLiteral("; "));
}

QString serviceModeText(const std::optional<ServiceMode> &mode)
{
    if (!mode)
        return {};
    // Any mode other than eatIn is written as takeaway, so a new mode would need its own case
    // here.
    return *mode == ServiceMode::eatIn ? QStringLiteral("Sur place") : QStringLiteral("À emporter");
}

// Joins the cells as given: a text that may hold a semicolon, a quote or a line break must have
// gone through csvCell first.
void appendLine(QString &out, const QStringList &cells)
{
    out += cells.join(QLatin1Char(';'));
    out += QLatin1String("\r\n");
}

} // namespace

QString csvCell(const QString &text)
{
    QString cell = text;
    if (!cell.isEmpty()) {
        const QChar first = cell.front();
        // Done before the quoting below, while the first character is still the text's own: "=1;2"
        // becomes "'=1;2" and is then wrapped in quotes.
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            cell.prepend(QLatin1Char('\''));
    }
    if (cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer ones are added, or the outer ones would be
        // doubled too: a"b ends up as "a""b".
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QByteArray ordersCsv(const QList<Order> &orders)
{
    QString out;
    appendLine(out, {QStringLiteral("N°"), QStringLiteral("Commande"), QStringLiteral("Date"),
                     QStringLiteral("Heure"), QStringLiteral("Borne"), QStringLiteral("Statut"),
                     QStringLiteral("Produit"), QStringLiteral("Quantité"),
                     QStringLiteral("Prix unitaire"), QStringLiteral("Total ligne"),
                     QStringLiteral("Total commande"), QStringLiteral("Options"),
                     QStringLiteral("Mode de service")});
    for (const Order &order : orders) {
        // These six cells plus the seven added below must match the thirteen header columns in
        // number and order.
        const QStringList orderCells = {
            csvCell(order.displayNumber()),
            csvCell(order.id),
            order.createdAt.toString(QStringLiteral("yyyy-MM-dd")),
            order.createdAt.toString(QStringLiteral("HH:mm:ss")),
            csvCell(order.kioskId.value_or(QString())),
            csvCell(statusText(order.status)),
        };
        const QString mode = serviceModeText(order.serviceMode);
        if (order.items.isEmpty()) {
            // Four empty cells stand for product, quantity, unit price and line total, and one for
            // the options, so the order total stays in its column.
            appendLine(out,
                       orderCells + QStringList{QString(), QString(), QString(), QString(),
                                                amountCell(order.totalPrice), QString(), mode});
            continue;
        }
        // The order total is repeated on each line, so adding up that column counts an order of
        // three lines three times.
        for (const CartItem &line : order.items) {
            appendLine(out, orderCells + QStringList{csvCell(line.product.nameFr),
                                                     QString::number(line.quantity),
                                                     amountCell(line.product.price),
                                                     amountCell(line.totalPrice()),
                                                     amountCell(order.totalPrice),
                                                     csvCell(optionsText(line.options)), mode});
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

QString writeOrdersCsv(const QString &path, const QList<Order> &orders)
{
    if (path.isEmpty())
        return QStringLiteral("aucun fichier choisi");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an early
    // return leaves an existing export as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = ordersCsv(orders);
    if (file.write(bytes) != bytes.size()) {
        // The message is copied before the cancellation, so that it is the one of the failed
        // write.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // Errors that show only on flushing or renaming come out here, so a successful write is not
    // yet a saved file.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace velmo::dashboard
