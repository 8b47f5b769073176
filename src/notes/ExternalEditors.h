#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TDataTable;

// The external editors table "EdiText.dat": one row per program (cell 0 name,
// cell 1 full path), row 0 the entry that opens the program chooser, property 1
// the chosen row. The text module owns the table; this is a view of it.
class ExternalEditors {
public:
    enum { ecName = 0, ecPath = 1 };

    explicit ExternalEditors(TDataTable& table) : FTable(table) {}

    // An empty table gets the chooser entry and, when one is installed, the
    // default editor as row 1, chosen.
    void FillDefaults(const QString& chooserName, const QString& defaultName, const QString& defaultPath);

    QStringList Names() const;
    int Count() const;
    QString Name(int row) const;
    QString Path(int row) const;
    // The chosen row, or -1 when property 1 names none (row 0 is never chosen).
    int Chosen() const;
    void Choose(int row);
    // Row of the program, appended (name = file name without extension) when its
    // path is not in the table yet; it becomes the chosen row.
    int AddProgram(const QString& path);

private:
    TDataTable& FTable;
};
