#include "notes/SearchHistory.h"

#include "store/TDataTable.h"

namespace {

// The row has no escaped columns: a comma or bar in a text would split the
// cell or the row when the file is read again, so they are kept as the escaped
// columns keep them, and line breaks become spaces.
QString stored(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == u',')
            c = QChar(EscapedComma);
        else if (c == u'|')
            c = QChar(EscapedBar);
        else if (c.unicode() < 0x20)
            c = QChar(u' ');
    }
    return out;
}

QString shown(QString text) {
    for (QChar& c : text) {
        if (c == QChar(EscapedComma))
            c = QChar(u',');
        else if (c == QChar(EscapedBar))
            c = QChar(u'|');
    }
    return text;
}

} // namespace

namespace SearchHistory {

QStringList Texts(const TDataTable& table) {
    QStringList texts;
    if (table.ItemCount() <= Row)
        return texts;
    const TRow* row = table.Items(Row);
    for (int i = 0; i < row->ItemCount(); ++i) {
        const QString text = row->Items(i)->Text();
        if (!text.isEmpty())
            texts << shown(text);
    }
    return texts;
}

void Add(TDataTable& table, const QString& search) {
    if (search.isEmpty())
        return;
    const QString text = stored(search);
    // A short or damaged file may lack the row.
    if (table.ItemCount() <= Row)
        table.AddEmptyItem(Row + 1 - table.ItemCount());
    TRow* row = table.Items(Row);
    if (row->ItemCount() == 0) {
        row->AddItem(text);
    } else {
        const int earlier = row->IndexOfText(text);
        if (earlier > 0)
            row->MoveItem(earlier, 0);
        else if (earlier < 0)
            row->InsertItem(0, text);
        while (row->ItemCount() > MaxTexts)
            row->RemoveItemByIndex(row->ItemCount() - 1);
    }
    table.SetDataChanged(true);
}

} // namespace SearchHistory
