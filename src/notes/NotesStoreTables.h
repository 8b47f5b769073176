#pragma once

// Helpers shared by the notes store and the classes it delegates to; not for
// use outside them.

#include "store/TDataTable.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

namespace notes_detail {

// Cipher and hash choices of every body file (CAST-128, SHA-1), as the table files use.
inline constexpr int kBodyCipher = 1;
inline constexpr int kBodyHash = 2;

inline QString propText(const TDataTable& table, int index) {
    return index < table.PropCount() ? table.Props(index)->Text() : QString();
}

inline void setProp(TDataTable& table, int index, const QString& text) {
    if (index >= table.PropCount())
        table.AddPropCount(index + 1 - table.PropCount());
    table.Props(index)->SetText(text);
}

inline bool saveTable(TDataTable& table, bool always) {
    try {
        return table.Save(always);
    } catch (const std::exception&) {
        return false;
    }
}

// The numbers of the files "<number>.<ext>" in a folder; other names are skipped.
inline QList<int> numberedFiles(const QString& folder, const QString& pattern) {
    QList<int> numbers;
    const QStringList files = QDir(folder).entryList({pattern}, QDir::Files);
    for (const QString& name : files) {
        bool ok = false;
        const int n = name.chopped(4).toInt(&ok);
        if (ok)
            numbers.append(n);
    }
    return numbers;
}

} // namespace notes_detail
