/*
 * Loads a language table from the Qt resources and wraps it in a lookup function that shares
 * ownership of the table. If neither the requested language nor English loads, it returns an empty
 * function. The notes variant fixes the text group to 7.
 */
#include "NotesTexts.h"

#include "config/Language.h"
#include "store/TDataTable.h"

#include <QFile>
#include <memory>

std::function<QString(TextId)> BuiltInTexts(int language) {
    std::shared_ptr<TDataTable> table;
    // Languages are tried in order, so English is tried twice when it was asked for. A table that
    // throws on load, or has fewer than LangRowCount rows, counts as not loaded.
    for (int id : {language, int(LangEnglish)}) {
        QFile resource(QStringLiteral(":/lang/RsLang%1").arg(id));
        if (!resource.open(QIODevice::ReadOnly))
            continue;
        std::shared_ptr<TDataTable> loaded = NewLangTable();
        try {
            if (loaded->LoadFromStream(resource) && loaded->ItemCount() >= LangRowCount) {
                table = std::move(loaded);
                break;
            }
        } catch (const std::exception&) {
        }
    }
    if (!table)
        return {};
    return [table](TextId id) {
        const int row = LangRow(id.group, id.number);
        // A negative number, or a row past the table or without items, yields a null text instead
        // of an out-of-range read.
        if (id.number < 0 || row >= table->ItemCount() || table->Items(row)->ItemCount() == 0)
            return QString();
        return table->Items(row)->Items(0)->Text();
    };
}

std::function<QString(int)> BuiltInNotesTexts(int language) {
    std::function<QString(TextId)> texts = BuiltInTexts(language);
    if (!texts)
        return {};
    return [texts](int number) { return texts(TextId{7, number}); };
}
