/*
 * Builds the order export as text and saves it to a file. Each order is flattened into rows of
 * eleven cells: six that describe the order and are repeated, then five for the product line. Free
 * text goes through csvCell before rows are joined, while dates and numbers are formatted
 * directly. The whole table is built in memory before the first byte is written.
 */
#include "screens/restaurant/orders_csv.h"

#include "screens/restaurant/dashboard_stats.h"

#include <QSaveFile>
#include <QStringList>

namespace velmo::dashboard {

namespace {

// An amount as a number cell: two decimals, a decimal point, no grouping.
QString amountCell(double amount)
{
    // QString::number ignores the system language, so 1234.5 becomes "1234.50" on a French device
    // too.
    return QString::number(amount, 'f', 2);
}

// Joins the cells as they are, so text that may hold a separator must already have gone through
// csvCell.
void appendLine(QString &out, const QStringList &cells)
{
    out += cells.join(QLatin1Char(';'));
    out += QLatin1String("\r\n");
}

} // namespace

QString csvCell(const QString &text)
{
    QString cell = text;
    // An empty cell has no first character to read, so it skips this test.
    if (!cell.isEmpty()) {
        const QChar first = cell.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            cell.prepend(QLatin1Char('\''));
    }
    if (cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))) {
        // The order matters: the apostrophe goes in first so that it ends up inside the quotes,
        // and inner quotes are doubled before the outer pair is added. The text =A;"b" becomes
        // '=A;"b" and then "'=A;""b""".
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
                     QStringLiteral("Total commande")});
    for (const Order &order : orders) {
        // The part shared by the order's rows, built once. Its six cells plus the five added below
        // must match the header's eleven columns.
        const QStringList orderCells = {
            csvCell(order.displayNumber()),
            csvCell(order.id),
            order.createdAt.toString(QStringLiteral("yyyy-MM-dd")),
            order.createdAt.toString(QStringLiteral("HH:mm:ss")),
            csvCell(order.kioskId.value_or(QString())),
            csvCell(statusText(order.status)),
        };
        if (order.items.isEmpty()) {
            appendLine(out, orderCells + QStringList{QString(), QString(), QString(), QString(),
                                                     amountCell(order.totalPrice)});
            continue;
        }
        for (const CartItem &line : order.items) {
            // The order total is repeated on each row: an order of 900 with three lines shows 900
            // three times, so adding up the last column counts it three times.
            appendLine(out, orderCells + QStringList{csvCell(line.product.nameFr),
                                                     QString::number(line.quantity),
                                                     amountCell(line.product.price),
                                                     amountCell(line.totalPrice()),
                                                     amountCell(order.totalPrice)});
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

QString writeOrdersCsv(const QString &path, const QList<Order> &orders)
{
    if (path.isEmpty())
        return QStringLiteral("aucun fichier choisi");
    // QSaveFile writes to a temporary file and replaces the target only in commit, so returning
    // early leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = ordersCsv(orders);
    if (file.write(bytes) != bytes.size()) {
        // The text is copied before cancelWriting so that the cause of the failed write is the one
        // reported.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace velmo::dashboard
