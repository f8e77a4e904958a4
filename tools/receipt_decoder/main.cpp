// velmo-receipt-decode: prints recorded ESC/POS bytes (what a receipt printer
// received) as readable text, one line per printed line, so that a ticket can
// be read and compared with diff.
//
//   velmo-receipt-decode ticket.bin
//   velmo-receipt-decode < ticket.bin

#include "escpos_decoder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

// On failure `bytes` is left as it was and the reason goes to stderr, which keeps the decoded text
// on stdout free of messages.
bool readAll(const QString &name, QByteArray &bytes)
{
    QFile file;
    const bool opened = name == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        std::fprintf(stderr, "velmo-receipt-decode: cannot read %s: %s\n", qPrintable(name),
                     qPrintable(file.errorString()));
        return false;
    }
    bytes = file.readAll();
    return true;
}

void write(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Writes by explicit size, so a zero character in barcode text would not cut the output short.
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmo-receipt-decode"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints recorded ESC/POS bytes as readable text: one line per printed line,\n"
        "each part as [alignment bold widthxheight @position] text; commands that\n"
        "print nothing as <init>, <feed n>, <cut>, <status request n>...\n"
        "Reads the files named, or standard input when none is named or for \"-\"."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Recorded bytes."),
                                 QStringLiteral("[file...]"));
    // Ends the program itself for the help option or an unknown one, so the code below sees only
    // file names.
    parser.process(app);

    QStringList names = parser.positionalArguments();
    if (names.isEmpty())
        names.append(QStringLiteral("-"));

    int status = 0;
    for (const QString &name : names) {
        QByteArray bytes;
        if (!readAll(name, bytes)) {
            // One unreadable file does not stop the others, but the exit status stays 1 even if
            // later files succeed.
            status = 1;
            continue;
        }
        // Headings appear only with several names, so the output for a single ticket is just its
        // decoded lines.
        if (names.size() > 1)
            write(QStringLiteral("==> %1 <==\n").arg(name));
        // Each file gets a fresh decoder, so a style left on in one ticket does not reach the
        // next.
        write(velmo::decodeEscPos(bytes));
    }
    std::fflush(stdout);
    return status;
}
