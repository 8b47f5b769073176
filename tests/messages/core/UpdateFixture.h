/*
 * Helpers for update tests: they build an update list table with one row per UpdateFile, and they
 * read and write the files behind those rows. An UpdateFile holds a file's content and version.
 * From the content it derives the row's size, packed name, compressed size and digest.
 * MakeUpdateList turns a list of such files into the table that the answer builders and the parser
 * work on.
 */
#pragma once

// Builds update lists, their server answers and the files behind them.

#include "messages/core/UpdateList.h"
#include "store/TDataTable.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <memory>

struct UpdateFile {
    QString name;
    QByteArray content;
    QString version = QStringLiteral("2.0.0.0");
    QString folder = QString(); // "Skin\" style
    QString extra = QString();
    // With "auto", the digest cell holds the SHA-256 hex of the content. An empty digest makes
    // MakeUpdateList drop the digest cell. Any other text is written as given.
    QString digest = QStringLiteral("auto"); // "auto": the content's; else as given
    QString packed() const { return name + QStringLiteral(".z"); }
    // qCompress puts the 4-byte uncompressed length in front of the zlib stream, and mid(4) drops
    // it. The packed size recorded in the row is therefore that of the bare stream.
    QByteArray compressed() const { return qCompress(content, 9).mid(4); }
    QString digestCell() const {
        return digest == QLatin1String("auto")
                   ? QString::fromLatin1(
                         QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())
                   : digest;
    }
};

inline std::unique_ptr<TDataTable> MakeUpdateList(const QString& version, const QList<UpdateFile>& files) {
    auto list = NewUpdateList();
    list->SetPropCount(2);
    list->Props(0)->SetText(version);
    list->Props(1)->SetText(QStringLiteral("v") + version);
    for (const UpdateFile& f : files) {
        auto* row = new TRow();
        // This creates ucDigest + 1 empty cells, so that every column index set below already
        // exists before its text is set.
        for (int i = 0; i <= ucDigest; ++i)
            row->AddItem(QString());
        list->AddItem(row, false);
        row->Items(ucDone)->SetText(QStringLiteral("0"));
        row->Items(ucName)->SetText(f.name);
        row->Items(ucVersion)->SetText(f.version);
        row->Items(ucSize)->SetText(QString::number(f.content.size()));
        row->Items(ucFolder)->SetText(f.folder);
        row->Items(ucPacked)->SetText(f.packed());
        row->Items(ucPackedSize)->SetText(QString::number(f.compressed().size()));
        row->Items(ucExtra)->SetText(f.extra);
        row->Items(ucDigest)->SetText(f.digestCell());
        // An empty digest removes the digest cell again, which leaves a row of the shape that has
        // no digest.
        if (f.digest.isEmpty())
            row->RemoveItemByIndex(ucDigest); // a list of the old shape
    }
    return list;
}

inline void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    // The parent folders are created first, so that writes into nested folders succeed. If the
    // file cannot be opened, nothing is written and nothing is reported.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

inline QByteArray ReadBytes(const QString& fileName) {
    QFile f(fileName);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
