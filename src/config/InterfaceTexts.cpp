/*
 * Holds one language table and its id. Load reads a built-in resource into a fresh table and swaps
 * it in only after it reads fully with at least LangRowCount rows. A failed load therefore leaves
 * the previous table and id as they were.
 */
#include "config/InterfaceTexts.h"

#include "config/Language.h"
#include "store/TDataTable.h"

#include <QFile>

InterfaceTexts::InterfaceTexts() = default;
InterfaceTexts::~InterfaceTexts() = default;

bool InterfaceTexts::Load(int id) {
    QFile resource(QStringLiteral(":/lang/RsLang%1").arg(id));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    auto table = NewLangTable();
    try {
        if (!table->LoadFromStream(resource) || table->ItemCount() < LangRowCount)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    FTable = std::move(table);
    FId = id;
    return true;
}

void InterfaceTexts::SetTable(std::unique_ptr<TDataTable> table) {
    FTable = std::move(table);
    FId = -1;
}

CodePage InterfaceTexts::TextCodePage() const {
    if (FId < 0)
        return SystemCodePage();
    // Any built-in id other than LangChinese is given the Western code page, including an id that
    // is neither of the two known ones.
    return FId == LangChinese ? CodePage::Chinese : CodePage::Western;
}

QString InterfaceTexts::GetLangText(int group, int number, bool addColon) const {
    if (!FTable)
        throw ListIndexError("no language table loaded");
    TRow* row = FTable->Items(LangRow(group, number));
    QString text = row->ItemCount() > 0 ? row->Items(0)->Text() : QString();
    if (addColon)
        text += QLatin1Char(':');
    return text;
}
