#pragma once

// A data folder laid out as the program keeps it, and the small tools the
// archive tests share to build, list and compare one.

#include "archive/ArchiveFormat.h"
#include "crypto/CrypUtils.h"
#include "util/FileUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(gen.bounded(256));
    return bytes;
}

inline QByteArray zlibBlock(const QByteArray& plain) {
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uLong>(plain.size()),
              Z_BEST_COMPRESSION);
    out.resize(static_cast<qsizetype>(length));
    return out;
}

inline QString digestOf(const QByteArray& bytes) {
    return QString("%1 bytes, %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

// Every entry under `folder`: relative path -> size and digest of the contents.
inline QMap<QString, QString> snapshot(const QString& folder) {
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            files[rel] = "-> " + info.symLinkTarget();
        else if (info.isDir())
            files[rel + "/"] = QString();
        else
            files[rel] = digestOf(readFile(path));
    }
    return files;
}

// A data folder laid out as the program keeps it.
inline void makeDataFolder(const QString& data) {
    writeFile(data + "Config.db", randomBytes(3000, 1));
    writeFile(data + "Config.fst", randomBytes(3000, 2));
    writeFile(data + "Text.dat", randomBytes(900, 3));
    writeFile(data + "Hotkey.dat", randomBytes(400, 4));
    writeFile(data + "Search.dat", QByteArray());
    writeFile(data + "Text/1.dat", randomBytes(5000, 5));
    writeFile(data + "Text/Work, home|misc.dat", randomBytes(700, 6));
    writeFile(data + "Text/readme.txt", "not a table");
    for (int i = 1; i <= 40; ++i)
        writeFile(data + QString("TextFiles/%1.txt").arg(i),
                  i % 7 == 0 ? QByteArray() : randomBytes(2048, 100 + i));
    writeFile(data + "ImageFiles/a.png", QByteArray(10000, 'x'));
}

struct ArchiveFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString data;
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/App/Data/";
    }
    QString archive() const { return tmp.path() + "/backup.bak"; }
};

// Builds an archive by hand, without the writer: blocks in order, a catalogue
// made of `rows` (table text rows), then the trailer of an archive without password or key.
inline QByteArray craftArchive(const QList<QByteArray>& blocks, const QStringList& rows,
                               const QString& key = QString()) {
    QByteArray out;
    for (const QByteArray& b : blocks)
        out += b;
    const QByteArray catalogue = EncryptText("#,,,,,,,,,#" + rows.join('|'), key, 0, 0).toLatin1();
    out += catalogue;
    const quint32 l = static_cast<quint32>(catalogue.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(l >> shift & 0xFF);
    out += QByteArray("\x0A\x14\x02", 3);
    return out;
}

// The files of `folders` (stored form, "Text\") whose names end in one of
// `extensions` ("*": any), folder by folder. The archive writes what it is
// given; these lists stand in for what the program would give it.
inline ArchiveFileList filesOf(const QString& data, const QStringList& folders,
                               const QStringList& extensions) {
    ArchiveFileList list;
    for (const QString& folder : folders)
        for (const QString& ext : extensions)
            for (const QString& name : ListFiles(data + ArchivePathOnDisk(folder), ext, false))
                list.append({folder, name, 0, 0, false});
    return list;
}
// The tables of the data folder and of "Text\".
inline ArchiveFileList tablesOf(const QString& data) {
    return filesOf(data, {QString(), "Text\\"}, {"db", "dat"});
}
// The tables, then every note file and picture.
inline ArchiveFileList allFilesOf(const QString& data) {
    return tablesOf(data) + filesOf(data, {"TextFiles\\", "ImageFiles\\"}, {"*"});
}
