// table dump | write | text: a table file as JSON of its cells' texts, and back.

#include "Command.h"
#include "store/TDataTable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Parses a comma-separated list of column numbers for the option named by `option`. Empty text
// gives an empty set. Each part is trimmed and must be a whole number from 0 to 255. For example,
// "1, 3" gives {1, 3}, while "1," or "1,x" throws a UsageError that names the option.
ByteSet columnList(const QString& option, const QString& text) {
    ByteSet set;
    if (text.isEmpty())
        return set;
    for (const QString& part : text.split(',')) {
        bool ok = false;
        const int column = part.trimmed().toInt(&ok);
        if (!ok || column < 0 || column > 255)
            throw UsageError(QStringLiteral("%1 takes column numbers 0 to 255").arg(option).toStdString());
        set.insert(column);
    }
    return set;
}

// Holds what parse builds for a command: the FILE path and a table already configured from the
// options.
struct TableOptions {
    QString file;
    std::unique_ptr<TDataTable> table;
};

// Works on a copy of the arguments. The key and every option are taken out first, so exactly one
// argument, FILE, must remain. A leftover that starts with "--", such as an unknown option, is
// refused. All options are checked before the table is built, and --iomode defaults to "2".
TableOptions parse(const QStringList& arguments) {
    QStringList args = arguments;
    const QString key = takeKey(args);
    const QString ioModeText = takeOption(args, "--iomode", "2");
    const ByteSet convert = columnList("--convert", takeOption(args, "--convert"));
    const ByteSet lineBreaks = columnList("--linebreak", takeOption(args, "--linebreak"));
    bool ok = false;
    const int ioMode = ioModeText.toInt(&ok);
    if (!ok || ioMode < 0 || ioMode > 7)
        throw UsageError("--iomode must be 0 to 7");
    if (args.size() != 1 || args.first().startsWith("--"))
        throw UsageError("expected one FILE");
    // The key and the --convert columns go to the constructor. The I/O mode and the --linebreak
    // columns are set on the new table afterwards.
    TableOptions out{args.first(), std::make_unique<TDataTable>(key, convert)};
    out.table->SetIOMode(ioMode);
    out.table->ReserveLFSet() = lineBreaks;
    return out;
}

// Checks isFile first, so a missing path or a directory gets "no such file" rather than the
// generic read failure.
void load(TableOptions& o) {
    if (!QFileInfo(o.file).isFile())
        throw std::runtime_error(QStringLiteral("no such file: %1").arg(o.file).toStdString());
    if (!o.table->Load(o.file))
        throw std::runtime_error(QStringLiteral("cannot read %1").arg(o.file).toStdString());
}

// One JSON string per cell of the row, in cell order.
QJsonArray rowTexts(const TRow* row) {
    QJsonArray out;
    for (int i = 0; i < row->ItemCount(); ++i)
        out.append(row->Items(i)->Text());
    return out;
}

// Prints {"props": [...], "rows": [[...], ...]} as indented JSON. This is the shape that write
// reads back. Any failure arrives as an exception, not as a return value.
int dump(TableOptions& o) {
    load(o);
    QJsonArray rows;
    for (int r = 0; r < o.table->ItemCount(); ++r)
        rows.append(rowTexts(o.table->Items(r)));
    QJsonObject root;
    root.insert("props", rowTexts(o.table->PropertyRow()));
    root.insert("rows", rows);
    writeOut(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return 0;
}

// Prints the loaded table's ToString(true) as UTF-8.
int text(TableOptions& o) {
    load(o);
    writeOut(o.table->ToString(true));
    return 0;
}

// Accepts only an array whose every element is a string. Anything else throws, and `what` names
// the faulty part in the message.
QStringList stringsOf(const QJsonValue& value, const char* what) {
    if (!value.isArray())
        throw std::runtime_error(std::string(what) + " must be an array of strings");
    QStringList out;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString())
            throw std::runtime_error(std::string(what) + " must be an array of strings");
        out << v.toString();
    }
    return out;
}

// Builds the table from standard input alone and never reads FILE. The whole input is parsed and
// checked before the table is touched, so malformed JSON, a missing "props" or a non-string cell
// ends the command before anything is saved.
int write(TableOptions& o) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw std::runtime_error("cannot read standard input");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    // Both a parse failure and a document that parses but is not an object are refused here.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("standard input is not a JSON object: " + error.errorString().toStdString());
    const QJsonObject root = doc.object();
    const QStringList props = stringsOf(root.value("props"), "props");
    if (!root.value("rows").isArray())
        throw std::runtime_error("rows must be an array of arrays of strings");
    std::vector<QStringList> rows;
    for (const QJsonValue& row : root.value("rows").toArray())
        rows.push_back(stringsOf(row, "each row"));

    TDataTable& t = *o.table;
    // Sets the property count first, so that Props(i) exists for every i below it.
    t.SetPropCount(static_cast<int>(props.size()));
    for (int i = 0; i < props.size(); ++i)
        t.Props(i)->SetText(props[i]);
    // Cells are written through Text so that escaped columns are escaped.
    for (const QStringList& values : rows) {
        // The row text is values.size() - 1 commas, so three values give ",," and an empty array
        // gives "". The loop then fills each cell through SetText.
        TRow* row = t.AddItem(QString(std::max<qsizetype>(values.size() - 1, 0), u','));
        for (int i = 0; i < values.size(); ++i)
            row->Items(i)->SetText(values[i]);
    }
    if (!t.SaveAs(o.file))
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(o.file).toStdString());
    return 0;
}

// Options are parsed before the action is checked. So "table foo" with no FILE reports "expected
// one FILE", and the action is only rejected when the arguments are otherwise valid.
int tableCommand(const QStringList& arguments) {
    if (arguments.isEmpty())
        throw UsageError("expected dump, write or text");
    const QString action = arguments.first();
    TableOptions o = parse(arguments.mid(1));
    if (action == "dump")
        return dump(o);
    if (action == "write")
        return write(o);
    if (action == "text")
        return text(o);
    throw UsageError("expected dump, write or text");
}

} // namespace

// Registers the handler under "table". The usage string is what help and usage errors print.
JOT_COMMAND("table",
            "table (dump | write | text) FILE [--key-stdin] [--iomode N] [--convert LIST] [--linebreak LIST]",
            tableCommand);
