#pragma once

// What the notes benchmarks share to build their data folders: an environment
// without the program around it, and note rows written straight into a table,
// which is far quicker than CreateText for a hundred thousand notes.

#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QDateTime>
#include <QString>
#include <utility>

class BenchEnvironment : public NotesEnvironment {
public:
    explicit BenchEnvironment(QString key) : FKey(std::move(key)) {}
    QString installationKey() const override { return FKey; }
    QString langText(int number) const override { return QStringLiteral("Text %1").arg(number); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QString dateTimeText(const QDateTime& time) const override { return NoteTimeText(format, time); }
    DateTimeFormat format;

private:
    QString FKey;
};

inline QString benchCaption(int n) {
    return QStringLiteral("Caption of note %1, from a web page").arg(n);
}

// A plausible row for note n, its body in n.txt. `cell3` fills a cell the
// program leaves empty; the start-up folder has always had a date there.
inline TRow* addNoteRow(TDataTable& table, int n, const QString& caption, const QString& cell3 = QString()) {
    TRow* row = table.AddItem(new TRow(nullptr), false);
    const QString cells[NotesStore::ncCells] = {
        caption, "0", "4096", cell3, "2026/01/02 10:11:12", "", QStringLiteral("%1.txt").arg(n),
        "",      "0", "",     "0",   QString::number(n),    "0"};
    for (const QString& c : cells)
        row->AddItem(c);
    return row;
}

// A notes table of `count` notes numbered from `first`.
inline void writeNotesTable(const QString& key, const QString& fileName, int first, int count,
                            const QString& cell3 = QString()) {
    TDataTable table(key, ByteSet{0, 6, 9, 16});
    for (int n = first; n < first + count; ++n)
        addNoteRow(table, n, benchCaption(n), cell3);
    table.SaveAs(fileName);
}
