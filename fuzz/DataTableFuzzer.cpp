// Any text parses, and a parsed table writes a text that parses back to itself.
#include "store/TDataTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TDataTable table(QString(), ByteSet{0, 1, 2});
        table.Init(text);
        const QString saved = table.ToString(true);
        TDataTable back(QString(), ByteSet{0, 1, 2});
        back.Init(saved);
        if (back.ToString(true) != saved)
            __builtin_trap();
        for (int i = 0; i < back.ItemCount(); ++i) {
            TRow* row = back.Items(i);
            if (row->ItemCount() > 0) {
                // Writing an escaped cell's own text back keeps its stored form,
                // unless that form holds control characters that escaping blanks.
                const QString stored = row->Items(0)->StoredText();
                const bool clean = std::all_of(stored.begin(), stored.end(), [](QChar c) {
                    return c.unicode() >= 0x20 || c.unicode() == EscapedComma || c.unicode() == EscapedBar;
                });
                row->Items(0)->SetText(row->Items(0)->Text());
                if (clean && row->Items(0)->StoredText() != stored)
                    __builtin_trap();
            }
            try {
                row->Sort(smValueInc);
            } catch (const ConvertError&) {
            }
        }
        TDataTables tables;
        tables.Init(text);
        tables.ToString();
    } catch (const ConvertError&) {
    } catch (const ListIndexError&) {
    }
    return 0;
}
