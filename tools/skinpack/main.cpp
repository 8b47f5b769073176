// Build step: packs the readable skin sources of resources/skins into the files the
// program reads from its "Skin" folder.
//
//   skinpack skin SOURCE.qss OUTPUT.skn   a style sheet with its header into a skin file
//   skinpack table SOURCE.txt OUTPUT.db   the skin list into "Skins.db"
//
// The list source has one skin per line: name, caption, the colours of cells 2 to 13
// as "#rrggbb" (or a plain number, kept as it stands), then the English caption.

#include "app/Skin.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

constexpr QFileDevice::Permissions ShippedFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;

int fail(const QString& text) {
    std::fprintf(stderr, "skinpack: %s\n", qPrintable(text));
    return 1;
}

bool readText(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

// "#rrggbb" into the TColor number (red in the low byte).
bool colorCell(const QString& cell, QString& out) {
    if (!cell.startsWith(u'#')) {
        int value = 0;
        if (!ParseInteger(cell, value))
            return false;
        out = cell;
        return true;
    }
    bool ok = false;
    const uint rgb = cell.mid(1).toUInt(&ok, 16);
    if (cell.size() != 7 || !ok)
        return false;
    out = QString::number(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    return true;
}

int packSkin(const QString& source, const QString& output) {
    QString text;
    if (!readText(source, text))
        return fail(QStringLiteral("cannot read %1").arg(source));
    Skin skin;
    QString error;
    if (!ParseSkinText(text, skin, &error))
        return fail(QStringLiteral("%1: %2").arg(source, error));
    QFile out(output);
    const QByteArray bytes = PackSkin(text);
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes) != bytes.size() || !out.setPermissions(ShippedFilePermissions))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

int packTable(const QString& source, const QString& output) {
    QString text;
    if (!readText(source, text))
        return fail(QStringLiteral("cannot read %1").arg(source));
    TDataTable table;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList cells = line.split(u',');
        for (QString& cell : cells)
            cell = cell.trimmed();
        if (cells.size() != 15)
            return fail(QStringLiteral("%1:%2: expected 15 cells, found %3")
                            .arg(source)
                            .arg(i + 1)
                            .arg(cells.size()));
        for (int c = 2; c <= 13; ++c)
            if (!colorCell(cells[c], cells[c]))
                return fail(QStringLiteral("%1:%2: cell %3 is not a colour").arg(source).arg(i + 1).arg(c));
        table.AddItem(cells.join(u','));
    }
    if (!table.SaveAs(output))
        return fail(QStringLiteral("cannot write %1").arg(output));
    // The atomic writer keeps new files private; this one ships to every user.
    if (!QFile::setPermissions(output, ShippedFilePermissions))
        return fail(QStringLiteral("cannot make %1 readable").arg(output));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("skin"))
        return packSkin(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("table"))
        return packTable(args[2], args[3]);
    std::fputs("usage: skinpack skin SOURCE.qss OUTPUT.skn | skinpack table SOURCE.txt OUTPUT.db\n", stderr);
    return 2;
}
