/*
 * Provides shared setup for the notes store tests. NotesFixture gives each test a fresh Data
 * folder and opens NotesStore instances over it with a FakeEnvironment and a FixedUnlockKey. A
 * test may change either member before calling open(). The free helpers read and write raw bytes
 * and cells, so tests can damage or inspect files without going through the store. fileNote fills
 * tables without CreateText.
 */
#pragma once

// A temporary data folder, a fixed clock and key, and raw file access for the
// notes store tests.

#include "crypto/CrypUtils.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// This is the installation key FakeEnvironment returns by default, and the key tests use to read
// bodies directly.
inline const QString kKey = QStringLiteral("Ab3dE5gH");

class FakeEnvironment : public NotesEnvironment {
public:
    QString installationKey() const override { return key; }
    // Two message numbers get fixed texts that tests compare against. Any other number yields T
    // followed by the number.
    QString langText(int number) const override {
        if (number == 4)
            return QStringLiteral("<new note>");
        if (number == 6)
            return QStringLiteral("Untitled");
        return QStringLiteral("T%1").arg(number);
    }
    // Every time the store asks for is this fixed value, so timestamps written into rows are
    // predictable.
    QDateTime now() const override { return clock; }
    // Tests call env.dateTimeText with a known time to compute expected date cells through the
    // same format.
    QString dateTimeText(const QDateTime& time) const override { return NoteTimeText(format, time); }
    const FileEnv& files() const override { return *fileEnv; }

    QString key = kKey;
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    DateTimeFormat format = DateTimeFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));
    // This points to the process default. A test may swap in its own FileEnv, as the import test
    // does, and that object must stay alive while the store uses it.
    const FileEnv* fileEnv = &FileEnv::Default();
};

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    // A missing or unopenable file reads as empty bytes, the same as a zero-length file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    // Parent folders are created first, so a test can write a body the store has not made yet. A
    // failed ASSERT here fails the test but returns only from this helper.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QString cell(const TRow* row, int index) {
    return row->Items(index)->Text();
}

// Files a note straight into its category's table and the body folder, under
// the installation key `key`. CreateText writes and syncs two tables per note:
// too slow for fixtures of hundreds.
inline TRow* fileNote(NotesStore& store, const QString& key, int typeIndex, int number,
                      const QString& caption, const QString& body) {
    // The row is appended at the end of the category's table. Every cell is created empty before
    // the known columns are set.
    TRow* row = store.CreateFileDT(typeIndex)->AddItem(new TRow(nullptr), false);
    for (int c = 0; c < NotesStore::ncCells; ++c)
        row->AddItem(QString());
    row->Items(NotesStore::ncCaption)->SetText(caption);
    row->Items(NotesStore::ncFileName)->SetText(QStringLiteral("%1.txt").arg(number));
    row->Items(NotesStore::ncNumber)->SetValue(number);
    row->Items(NotesStore::ncLocked)->SetValue(0);
    // The body goes to the path the store computes for this row. An empty body becomes a zero-byte
    // file, and anything else is enciphered under key.
    writeBytes(store.BodyPath(row), body.isEmpty() ? QByteArray() : EncryptToBytes(body.toUtf8(), key, 1, 2));
    return row;
}

class NotesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        data = dir.path() + QStringLiteral("/Data/");
        QDir().mkpath(data);
    }

    std::unique_ptr<NotesStore> open() {
        // Each call builds a separate store over the same folder, so a later open sees only what
        // earlier stores saved.
        auto store = std::make_unique<NotesStore>(data, env, unlock);
        store->Open();
        return store;
    }

    // A category table written as an older version may have left it.
    void writeTypeTable(const QStringList& rows, const QMap<int, QString>& props) {
        // Each string in rows becomes a row, split on commas into cells. props fill table
        // properties by index, and the result is saved as Text.dat in the data folder.
        TDataTable table(kKey, ByteSet{2});
        for (const QString& r : rows) {
            table.AddItem(new TRow(nullptr), false);
            TRow* row = table.Items(table.ItemCount() - 1);
            for (const QString& c : r.split(','))
                row->AddItem(c);
        }
        for (auto it = props.begin(); it != props.end(); ++it)
            table.Props(it.key())->SetText(it.value());
        ASSERT_TRUE(table.SaveAs(data + QStringLiteral("Text.dat")));
    }

    // This is the body path for a note number, matching the "<number>.txt" names that fileNote
    // gives.
    QString body(int number) const { return data + QStringLiteral("TextFiles/%1.txt").arg(number); }

    QTemporaryDir dir;
    QString data;
    FakeEnvironment env;
    FixedUnlockKey unlock;
};
