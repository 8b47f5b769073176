/*
 * Maps group and number pairs to rows of a language table and builds such a table from a readable
 * source. LoadLangSource splits each line into group, number and text. It finds the row with
 * LangRow, refuses rows that fall outside the table or are already taken, and stores the unescaped
 * text in cell 0. It stops at the first bad line, and rows already filled stay in the table.
 */
#include "config/Language.h"

#include "store/TDataTable.h"

#include <QStringList>
#include <vector>

namespace {

// Only "\n" and "\\" are escapes. Any other backslash, and a lone one at the end, is kept as it
// stands, so "a\tb" stays four characters.
QString unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            if (text[i + 1] == u'n') {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (text[i + 1] == u'\\') {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

int LangGroupFirstRow(int group) {
    switch (group & 0x7F) {
    case 12:
        return 0;
    case 0:
        return 200;
    case 7:
        return 400;
    case 3:
        return 500;
    case 8:
        return 600;
    case 10:
        return 700;
    case 11:
        return 800;
    case 1:
        return 1100;
    default:
        return 0;
    }
}

std::unique_ptr<TDataTable> NewLangTable() {
    auto table = std::make_unique<TDataTable>(QString(), ByteSet{0});
    table->ReserveLFSet().insert(0);
    return table;
}

QString LoadLangSource(const QString& source, TDataTable& table) {
    table.Clear();
    table.Init(LangRowCount, 1);
    std::vector<bool> used(LangRowCount, false);
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        const int first = line.indexOf(QLatin1Char(' '));
        // Example: "0 5 Open file" gives first 1 and second 3, so group 0, number 5, row 205 and
        // text "Open file". The line "0 5" has no second space and is refused, while "0 5 " stores
        // an empty text.
        const int second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
        if (second < 0)
            return where + QStringLiteral("expected \"group number text\"");
        bool okGroup = false;
        bool okNumber = false;
        const int group = line.left(first).toInt(&okGroup);
        const int number = line.mid(first + 1, second - first - 1).toInt(&okNumber);
        if (!okGroup || !okNumber || group < 0 || group > 127 || number < 0)
            return where + QStringLiteral("bad group or number");
        const int row = LangRow(group, number);
        if (row >= LangRowCount)
            return where + QStringLiteral("text %1/%2 lies outside the table").arg(group).arg(number);
        // `used` tracks rows, not pairs. Group 0 number 200 lands on row 400, the same row as
        // group 7 number 0, and is refused here.
        if (used[row])
            return where + QStringLiteral("text %1/%2 shares row %3 with an earlier text")
                               .arg(group)
                               .arg(number)
                               .arg(row);
        used[row] = true;
        table.Items(row)->Items(0)->SetText(unescape(QStringView(line).mid(second + 1)));
    }
    return QString();
}
