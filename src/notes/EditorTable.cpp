#include "notes/EditorTable.h"

#include "store/DataTable.h"

#include <QStandardPaths>

QStringList DefaultEditorPrograms() {
    return {QStringLiteral("gedit"), QStringLiteral("mousepad"),          QStringLiteral("kate"),
            QStringLiteral("xed"),   QStringLiteral("gnome-text-editor"), QStringLiteral("featherpad")};
}

QString FindDefaultEditor(const std::function<QString(const QString&)>& find) {
    for (const QString& name : DefaultEditorPrograms()) {
        const QString path = find ? find(name) : QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

std::unique_ptr<TDataTable> LoadEditorTable(const QString& dataFolder, const QString& installationKey,
                                            const QString& otherText, const QString& defaultEditorText,
                                            const QString& defaultEditor) {
    auto table = std::make_unique<TDataTable>(installationKey, ByteSet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    bool readable = false;
    try {
        readable = table->Load(dataFolder + QStringLiteral("EdiText.dat"));
    } catch (const std::exception&) {
    }
    if (!readable) {
        table->Clear();
        table->SetFileName(QString());
    }
    if (table->ItemCount() > 0)
        return table;

    table->Init(defaultEditor.isEmpty() ? 1 : 2, 2);
    table->Items(0)->Items(ecName)->SetText(otherText);
    if (table->PropCount() <= EditorChosenProp)
        table->SetPropCount(EditorChosenProp + 1);
    if (defaultEditor.isEmpty()) {
        table->Props(EditorChosenProp)->SetValue(-1);
    } else {
        table->Items(1)->Items(ecName)->SetText(defaultEditorText);
        table->Items(1)->Items(ecProgram)->SetText(defaultEditor);
        table->Props(EditorChosenProp)->SetValue(1);
    }
    table->SetDataChanged(true);
    return table;
}

bool SaveEditorTable(TDataTable& table, QString* error) {
    if (table.FileName().isEmpty() || !table.DataChanged())
        return true;
    if (table.Save())
        return true;
    if (error)
        *error = table.SaveError();
    return false;
}
