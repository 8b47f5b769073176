/*
 * Reads and edits the editors table through a reference it does not own; all rows and the chosen
 * value live in the table itself.
 */
#include "notes/ExternalEditors.h"

#include "notes/EditorTable.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"

#include <QStandardPaths>

void ExternalEditors::FillDefaults(const QString& chooserName, const QString& defaultName,
                                   const QString& defaultPath) {
    // Only an empty table is filled; an existing list is left as it is.
    if (FTable.ItemCount() > 0)
        return;
    if (FTable.PropCount() < 2)
        FTable.SetPropCount(2);
    // Two rows are always made; without a default path row 1 is removed again and no row is
    // chosen.
    FTable.Init(2, 2);
    FTable.Items(0)->Items(ecName)->SetText(chooserName);
    FTable.Items(0)->Items(ecPath)->SetText(QString());
    if (!defaultPath.isEmpty()) {
        FTable.Items(1)->Items(ecName)->SetText(defaultName);
        FTable.Items(1)->Items(ecPath)->SetText(defaultPath);
        FTable.SetValue(1);
    } else {
        FTable.RemoveItemByIndex(1);
        FTable.SetValue(-1);
    }
}

QStringList ExternalEditors::Names() const {
    QStringList names;
    for (int i = 0; i < FTable.ItemCount(); ++i)
        names << Name(i);
    return names;
}

int ExternalEditors::Count() const {
    return FTable.ItemCount();
}

QString ExternalEditors::Name(int row) const {
    if (row < 0 || row >= FTable.ItemCount() || FTable.Items(row)->ItemCount() <= ecName)
        return QString();
    return FTable.Items(row)->Items(ecName)->Text();
}

QString ExternalEditors::Path(int row) const {
    if (row < 0 || row >= FTable.ItemCount() || FTable.Items(row)->ItemCount() <= ecPath)
        return QString();
    return FTable.Items(row)->Items(ecPath)->Text();
}

int ExternalEditors::Chosen() const {
    if (FTable.PropCount() < 2)
        return -1;
    const int row = FTable.Value();
    // Row 0, the chooser, and any row past the end give -1.
    return row > 0 && row < FTable.ItemCount() ? row : -1;
}

void ExternalEditors::Choose(int row) {
    if (FTable.PropCount() < 2)
        FTable.SetPropCount(2);
    FTable.SetValue(row);
}

int ExternalEditors::AddProgram(const QString& path) {
    int row = FTable.IndexOfText(ecPath, path);
    // IndexOfText ignores the case of A-Z; paths here do not.
    if (row >= 0 && Path(row) != path)
        row = -1;
    if (row < 0) {
        auto* added = new TRow(&FTable);
        // The new row is appended last, named after the file name without its extension.
        added->Init(QStringList{NameWithoutExt(path), path});
        FTable.AddItem(added, false);
        row = FTable.ItemCount() - 1;
    }
    Choose(row);
    return row;
}
