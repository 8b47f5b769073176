#pragma once

#include "config/TextId.h"
#include "util/StrUtils.h"

#include <QString>
#include <memory>

class TDataTable;

// The interface texts of one run: the language table of the chosen language,
// owned by the session. Code names its texts (Texts::OK, from "config/Texts.h"); group
// and number (see Language.h) remain for texts picked by a computed number.
class InterfaceTexts {
public:
    InterfaceTexts();
    ~InterfaceTexts();
    InterfaceTexts(const InterfaceTexts&) = delete;
    InterfaceTexts& operator=(const InterfaceTexts&) = delete;

    // Loads the built-in table of `id` (resource ":/lang/RsLang<id>"). False when
    // there is no such resource or it does not read as a whole table; the previous
    // table then stays.
    bool Load(int id);
    // Installs a table directly (tests, tools).
    void SetTable(std::unique_ptr<TDataTable> table);
    // The table, or null before a load.
    TDataTable* Table() const { return FTable.get(); }
    // Id of the loaded built-in table; -1 for none or one set directly.
    int LanguageId() const { return FId; }
    // The code page of text without a byte-order mark (files, web pages) for this
    // language; the system's guess when no built-in table was loaded.
    CodePage TextCodePage() const;

    // Text of `number` in `group`, with ":" appended when `addColon`. A number outside
    // the table, or a lookup before any table, raises ListIndexError as any row access does.
    QString GetLangText(int group, int number, bool addColon = false) const;
    QString GetLangText(TextId id, bool addColon = false) const {
        return GetLangText(id.group, id.number, addColon);
    }

private:
    std::unique_ptr<TDataTable> FTable;
    int FId = -1;
};
