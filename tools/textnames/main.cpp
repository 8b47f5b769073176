// Build step: turns the name table of the interface texts into the header that lets
// code say Texts::OK instead of a group and a number. It checks the table against
// every language source, so a text without a name, a name without a text or a name
// given twice stops the build with the line to fix.

#include "util/AtomicFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cstdio>

namespace {

// Identifies one interface text by group and number. The defaulted == and qHash below let it serve
// as a QHash and QSet key.
struct Key {
    int group;
    int number;
    bool operator==(const Key&) const = default;
};
// Combines both fields, so equal keys hash alike.
size_t qHash(const Key& key, size_t seed = 0) {
    return qHashMulti(seed, key.group, key.number);
}

// Keeps a source line with its place in the file for error messages.
struct Line {
    int at; // 1-based line number
    QString text;
};

// Appends to `lines` without clearing it. Lines are split on '\n' and a trailing '\r' is removed,
// so CRLF files read the same. Blank lines and lines starting with '#' in the first column are
// dropped, but an indented '#' is kept. Line numbers still count the dropped lines.
bool readLines(const QString& fileName, QList<Line>& lines, QString& error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot read").arg(fileName);
        return false;
    }
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < all.size(); ++i) {
        QString line = all[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        lines.append({i + 1, line});
    }
    return true;
}

// "group number rest": the two numbers, and the rest when `rest` is given.
bool parseKey(const QString& line, Key& key, QString* rest) {
    // Splits on single spaces, so "3  14 Ok" yields an empty part that fails to parse. For
    // example, "3 14 Cancel" gives {3, 14} and "Cancel". "3 14" alone, with only two parts, is
    // refused.
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 3)
        return false;
    bool okGroup = false;
    bool okNumber = false;
    key = {parts[0].toInt(&okGroup), parts[1].toInt(&okNumber)};
    if (!okGroup || !okNumber)
        return false;
    if (rest)
        *rest = parts.mid(2).join(QLatin1Char(' '));
    return true;
}

// Prefix "file:line: " used on every message.
QString where(const QString& fileName, int at) {
    return QStringLiteral("%1:%2: ").arg(fileName).arg(at);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Needs the names table, the output header and at least one language source.
    if (args.size() < 4) {
        std::fputs("usage: textnames NAMES.txt OUTPUT.h LANG.txt...\n", stderr);
        return 2;
    }
    const QString namesFile = args[1];
    QStringList errors;
    QString error;

    QList<Line> nameLines;
    if (!readLines(namesFile, nameLines, error)) {
        std::fprintf(stderr, "textnames: %s\n", qPrintable(error));
        return 1;
    }
    // A name must be one word that starts with an uppercase letter and continues in ASCII letters
    // and digits, so it can stand as an identifier in the header.
    static const QRegularExpression identifier(QStringLiteral("^[A-Z][A-Za-z0-9]*$"));
    QList<QPair<Key, QString>> names; // in the table's order
    QHash<Key, int> lineOfKey;
    QHash<QString, int> lineOfName;
    // The first line wins for a key or a name, and later duplicates cite it. Errors are gathered
    // rather than fatal, so one run reports every faulty line.
    for (const Line& line : nameLines) {
        Key key{};
        QString name;
        if (!parseKey(line.text, key, &name) || !identifier.match(name).hasMatch()) {
            errors << where(namesFile, line.at) + QStringLiteral("expected \"group number Name\"");
            continue;
        }
        if (lineOfKey.contains(key)) {
            errors << where(namesFile, line.at) + QStringLiteral("text %1/%2 is already named on line %3")
                                                      .arg(key.group)
                                                      .arg(key.number)
                                                      .arg(lineOfKey[key]);
            continue;
        }
        if (lineOfName.contains(name)) {
            errors << where(namesFile, line.at) + QStringLiteral("the name %1 is already given on line %2")
                                                      .arg(name)
                                                      .arg(lineOfName[name]);
            continue;
        }
        lineOfKey.insert(key, line.at);
        lineOfName.insert(name, line.at);
        names.append({key, name});
    }

    // Every language has the same texts, so each source must match the table exactly.
    for (int i = 3; i < args.size(); ++i) {
        const QString langFile = args[i];
        QList<Line> textLines;
        if (!readLines(langFile, textLines, error)) {
            errors << error;
            continue;
        }
        QSet<Key> present;
        for (const Line& line : textLines) {
            Key key{};
            if (!parseKey(line.text, key, nullptr))
                continue; // langpack reports malformed lines
            present.insert(key);
            if (!lineOfKey.contains(key))
                errors << where(langFile, line.at) + QStringLiteral("text %1/%2 has no name in %3")
                                                         .arg(key.group)
                                                         .arg(key.number)
                                                         .arg(namesFile);
        }
        // A name whose text a language lacks is reported at the name's line in the table.
        for (const auto& [key, name] : names)
            if (!present.contains(key))
                errors << where(namesFile, lineOfKey[key]) +
                              QStringLiteral("%1 names text %2/%3, which %4 does not hold")
                                  .arg(name)
                                  .arg(key.group)
                                  .arg(key.number)
                                  .arg(langFile);
    }
    // Any error prints every message and exits 1 without writing the header.
    if (!errors.isEmpty()) {
        for (const QString& e : errors)
            std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }

    // The header declares one TextId constant per name, in the table's order.
    QByteArray header = "// Generated by textnames from resources/lang/names.txt; edit that file instead.\n"
                        "#pragma once\n\n"
                        "#include \"config/TextId.h\"\n\n"
                        "namespace Texts {\n";
    for (const auto& [key, name] : names)
        header += QStringLiteral("inline constexpr TextId %1{%2, %3};\n")
                      .arg(name)
                      .arg(key.group)
                      .arg(key.number)
                      .toUtf8();
    header += "} // namespace Texts\n";

    // Left alone when unchanged, so that editing a text does not rebuild its readers.
    QFile output(args[2]);
    // If OUTPUT cannot be opened, for example because it does not exist yet, the comparison is
    // skipped and the header is written.
    if (output.open(QIODevice::ReadOnly) && output.readAll() == header)
        return 0;
    output.close();
    // Written through WriteFileAtomic; on failure its message is printed and the exit code is 1.
    if (!WriteFileAtomic(args[2], header, &error)) {
        std::fprintf(stderr, "textnames: cannot write %s: %s\n", qPrintable(args[2]), qPrintable(error));
        return 1;
    }
    return 0;
}
