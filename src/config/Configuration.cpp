/*
 * Wraps the configuration table so settings are read by property number or by module row and cell.
 * When no table is given, it builds an empty in-memory table of the configuration's shape. Integer
 * and boolean reads catch ConvertError and write the fallback back into the cell, so later reads
 * of that cell no longer raise. Text reads and writes pass straight through, and Save hands back
 * the table's own error text.
 */
#include "config/Configuration.h"

#include "store/TDataTable.h"

Configuration::Configuration(std::unique_ptr<TDataTable> table, DateTimeFormat format)
    : FTable(std::move(table)), FFormat(std::move(format)) {
    // A null table becomes 20 rows of 20 cells with 60 properties, so every accessor below can
    // dereference FTable without a check.
    if (!FTable) {
        FTable = std::make_unique<TDataTable>(QString(), ByteSet());
        FTable->Init(ConfigRowCount, ConfigCellCount);
        FTable->SetPropCount(ConfigPropCount);
    }
}

Configuration::~Configuration() = default;

QString Configuration::Text(int property) const {
    return FTable->Props(property)->Text();
}

void Configuration::SetText(int property, const QString& text) {
    FTable->Props(property)->SetText(text);
}

int Configuration::Value(int property, int fallback) {
    try {
        return FTable->Props(property)->Value();
    } catch (const ConvertError&) {
        // The repair lasts: a hand-edited "abc" in property 16, read with fallback 15, becomes 15
        // in the table and is written by the next Save.
        FTable->Props(property)->SetValue(fallback);
        return fallback;
    }
}

void Configuration::SetValue(int property, int value) {
    FTable->Props(property)->SetValue(value);
}

bool Configuration::AsBool(int property, bool fallback) {
    try {
        return FTable->Props(property)->AsBool();
    } catch (const ConvertError&) {
        FTable->Props(property)->SetAsBool(fallback);
        return fallback;
    }
}

void Configuration::SetAsBool(int property, bool on) {
    FTable->Props(property)->SetAsBool(on);
}

QString Configuration::ModuleText(int module, int cell) const {
    const TRow* row = FTable->Items(module);
    // A row with fewer cells than `cell` yields an empty text rather than an index error;
    // ModuleValue and ModuleBool make no such check.
    return cell < row->ItemCount() ? row->Items(cell)->Text() : QString();
}

int Configuration::ModuleValue(int module, int cell, int fallback) {
    TCell* c = FTable->Items(module)->Items(cell);
    try {
        return c->Value();
    } catch (const ConvertError&) {
        c->SetValue(fallback);
        return fallback;
    }
}

bool Configuration::ModuleBool(int module, int cell, bool fallback) {
    TCell* c = FTable->Items(module)->Items(cell);
    try {
        return c->AsBool();
    } catch (const ConvertError&) {
        c->SetAsBool(fallback);
        return fallback;
    }
}

void Configuration::SetModuleBool(int module, int cell, bool on) {
    FTable->Items(module)->Items(cell)->SetAsBool(on);
}

QString Configuration::MakeWebLink(const QString& pageName) const {
    // The language goes in as its stored text, not a language code: address "S", language 2 and
    // page "help" give "S/index.php?hl=2&nm=help".
    return Text(cpServerAddress) + QStringLiteral("/index.php?hl=") + Text(cpLanguage) +
           QStringLiteral("&nm=") + pageName;
}

bool Configuration::Save(QString* error) {
    if (FTable->Save())
        return true;
    // `error` is optional and is left untouched on success.
    if (error)
        *error = FTable->SaveError();
    return false;
}
