/*
 * Builds the world the sync tests run in. A Computer is a temporary data folder with a NotesStore,
 * a SyncAccount and a SyncEngine, which open() throws away and builds again from disk as a program
 * start would. TwoComputersTest makes two such computers, alpha and beta, with different
 * installation keys beside one RcloneServer, and settle() alternates rounds on them. Tests call
 * setup() on each computer before rounds can reach the server. The helpers read every note into a
 * "category/caption" to body multimap, list the categories, and scan a folder for secrets stored
 * in the clear.
 */
#pragma once

// Computers that sync: each a data folder with its notes store, sync account
// and engine, reopened at will as a program start would.

#include "DavServers.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "sync/SyncAccount.h"
#include "sync/SyncEngine.h"

#include <QDirIterator>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

// gtest finds this overload by argument lookup, so a failed comparison of QStrings or QMultiMaps
// prints quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class SyncTestEnvironment : public NotesEnvironment {
public:
    QString installationKey() const override { return key; }
    // Numbers 4 and 6 get fixed words; any other number comes back as "T" and the number, so 51
    // gives "T51". That is why the tests look notes up by keys such as "T51/Plan".
    QString langText(int number) const override {
        if (number == 4)
            return QStringLiteral("<new note>");
        if (number == 6)
            return QStringLiteral("Untitled");
        return QStringLiteral("T%1").arg(number);
    }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QString dateTimeText(const QDateTime& time) const override {
        return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // While a test points failing at its own FileEnv, every call made through files() goes there;
    // setting it back to nullptr restores FileEnv::Default().
    const FileEnv& files() const override { return failing ? *failing : FileEnv::Default(); }
    QString key;
    const FileEnv* failing = nullptr; // a test's failing system calls
};

// An error as a failed expectation shows it.
inline std::string Said(const SyncError& error) {
    // Reads as "kindName: detail", for example the kind name, a colon and the file path of an
    // unreadable account.
    return (error.kindName() + QStringLiteral(": ") + error.detail).toStdString();
}

inline const QString kPassphrase = QStringLiteral("horse battery staple");

struct Computer {
    // The data folder sits inside dir, so it goes away with the Computer; open() at the end leaves
    // a new Computer ready to use.
    explicit Computer(const QString& name, const QString& installationKey) {
        data = dir.path() + QStringLiteral("/Data/");
        QDir().mkpath(data);
        env.key = installationKey;
        this->name = name;
        open();
    }
    void open() {
        // Torn down in the reverse of the order they are built, the engine first, since it is
        // built from *store and *account.
        engine.reset();
        store.reset();
        account.reset();
        store = std::make_unique<NotesStore>(data, env, unlock);
        store->Open();
        account = std::make_unique<SyncAccount>(data, env.key);
        account->SetKdfLimits(SyncKdfLimits::Cheap());
        account->SetComputerName(name);
        SyncError error;
        // An expectation, not an assertion: a fresh folder must load without error, yet a test of
        // a damaged account file can still carry on after this fails.
        EXPECT_TRUE(account->Load(&error)) << Said(error);
        engine = std::make_unique<SyncEngine>(*store, *account);
    }
    // The failure reason is copied out only when error is given; the passphrase defaults to
    // kPassphrase, so both computers get the same one.
    bool setup(const DavServer& server, const QString& passphrase = kPassphrase, SyncError* error = nullptr) {
        SyncSettings settings;
        settings.url = server.url();
        settings.user = server.user();
        SyncError why;
        const bool ok = account->Setup(settings, SecretText(server.password()), SecretText(passphrase), &why);
        if (error)
            *error = why;
        return ok;
    }
    // Any failed round counts as a test failure here, so tests that expect a round to fail call
    // engine->RunRound() directly.
    SyncSummary round() {
        const SyncSummary s = engine->RunRound();
        EXPECT_TRUE(s.ok) << name.toStdString() << ": " << Said(s.error);
        return s;
    }

    // caption -> body text of every note, "[bin]" before the caption in the recycle bin.
    QMultiMap<QString, QString> notes() {
        // Categories marked deleted are skipped. The key is "[bin]" (recycle bin only), then the
        // category name, "/" and the caption. A multimap keeps two notes with one key apart, so
        // tests can count notes that were filed twice.
        QMultiMap<QString, QString> all;
        TDataTable& types = store->TypeDT();
        for (int t = 0; t < types.ItemCount(); ++t) {
            if (CategoryRow(types.Items(t)).deleted())
                continue;
            TDataTable* dt = store->CreateFileDT(t);
            for (int i = 0; i < dt->ItemCount(); ++i) {
                const TRow* row = dt->Items(i);
                const QString key = (t == store->RecycleBinIndex() ? QStringLiteral("[bin]") : QString()) +
                                    CategoryRow(types.Items(t)).name() + QStringLiteral("/") + NoteRow(row).caption();
                all.insert(key, store->ReadTextBody(row).text);
            }
        }
        return all;
    }
    QStringList categories() {
        QStringList names;
        TDataTable& types = store->TypeDT();
        for (int t = 0; t < types.ItemCount(); ++t) {
            const CategoryRow c(types.Items(t));
            if (!c.deleted())
                names << QStringLiteral("%1<%2").arg(c.name()).arg(c.parent(-1) < 0 ? QString() : CategoryRow(types.Items(c.parent())).name());
        }
        names.sort();
        return names;
    }
    int categoryNamed(const QString& wanted) {
        TDataTable& types = store->TypeDT();
        for (int t = 0; t < types.ItemCount(); ++t) {
            // Returns the first live category with this name, or -1 when there is none.
            if (CategoryRow(types.Items(t)).name() == wanted && !CategoryRow(types.Items(t)).deleted())
                return t;
        }
        return -1;
    }
    // The row of the note with this caption, and its category.
    TRow* find(const QString& caption, int* typeIndex = nullptr) {
        TDataTable& types = store->TypeDT();
        for (int t = 0; t < types.ItemCount(); ++t) {
            if (CategoryRow(types.Items(t)).deleted())
                continue;
            TDataTable* dt = store->CreateFileDT(t);
            for (int i = 0; i < dt->ItemCount(); ++i) {
                if (NoteRow(dt->Items(i)).caption() == caption) {
                    if (typeIndex)
                        *typeIndex = t;
                    return dt->Items(i);
                }
            }
        }
        return nullptr;
    }
    // The note goes into category 1 unless another index is given.
    void create(const QString& caption, const QString& text, int typeIndex = 1) {
        ASSERT_TRUE(store->CreateText(text, typeIndex, QString(), -1, QString(), caption));
    }
    void edit(const QString& caption, const QString& text) {
        TRow* row = find(caption);
        ASSERT_NE(row, nullptr) << caption.toStdString();
        ASSERT_EQ(store->WriteTextBody(row, text), BodyStatus::Ok);
    }
    void save() { ASSERT_TRUE(store->Save()); }

    QTemporaryDir dir;
    QString data;
    QString name;
    SyncTestEnvironment env;
    FixedUnlockKey unlock;
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<SyncAccount> account;
    std::unique_ptr<SyncEngine> engine;
};

// Two computers, alpha and beta, beside one rclone server; a test sets them up
// (or leaves that to itself) and settles them with rounds on both.
class TwoComputersTest : public ::testing::Test {
protected:
    // A server problem starting with "missing" skips the test; any other non-empty problem fails
    // it before any computer is made.
    void SetUp() override {
        if (server.problem().startsWith(QLatin1String("missing")))
            GTEST_SKIP() << server.problem().toStdString();
        ASSERT_TRUE(server.problem().isEmpty()) << server.problem().toStdString();
        a = std::make_unique<Computer>(QStringLiteral("alpha"), QStringLiteral("KeyOfAlpha1"));
        b = std::make_unique<Computer>(QStringLiteral("beta"), QStringLiteral("KeyOfBeta22"));
    }
    void settle() {
        // Three alternating rounds, alpha then beta each time.
        for (int i = 0; i < 3; ++i) {
            a->round();
            b->round();
        }
    }

    RcloneServer server;
    std::unique_ptr<Computer> a, b;
};

// Every file under `folder` whose bytes hold one of `texts` in the clear (UTF-8
// or UTF-16), as "file: text".
inline QStringList ClearTexts(const QString& folder, const QStringList& texts) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (const QString& t : texts) {
            // UTF-16 is matched on the raw code units in host byte order. A path that contains a
            // text also counts, so a secret in a file name is caught too.
            const QByteArray utf16(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
            if (bytes.contains(t.toUtf8()) || bytes.contains(utf16) || path.contains(t))
                found << path + QStringLiteral(": ") + t;
        }
    }
    return found;
}
