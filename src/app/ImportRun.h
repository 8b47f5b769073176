#pragma once

#include "notes/NotesImport.h"

#include <QList>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

class NotesStore;

// One import of text files that keeps the window turning: the files are read and
// decoded on a worker, which is most of the time, and filed on the thread that made
// the run (the store wants its changes on its own thread) in chunks of at most
// ChunkFiles files or HeldChars characters, each one batch of the store
// (NotesImport, NotesStore::CreateTexts): one transaction, one sync of its bodies,
// one write of the table. The window turns between chunks.
//
// The worker reads at most one chunk ahead of the one being filed, so a huge
// import holds no more than two chunks of text however many files it has. A
// failed chunk ends the run: the chunks before it stay filed, none after it is.
class ImportRun : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 HeldChars = 4 * 1024 * 1024;
    static constexpr int ChunkFiles = 2000;

    ImportRun(NotesStore& store, CodePage codePage, QObject* parent = nullptr);
    // Stops the reading and waits for the worker; nothing is filed.
    ~ImportRun() override;

    // Once per run. `finished` always comes, later, never from within Start.
    void Start(const QStringList& files, int typeIndex);

    // While this answers true (a dialog holds note rows the new notes would shift)
    // the filing waits; null: never.
    std::function<bool()> FilingHeld;
    static constexpr int HeldRetryMs = 100;

    // Tests: the characters of one chunk.
    void SetHeldChars(qint64 chars) { FHeldChars = chars; }

signals:
    // After each file is read (done counts from 1).
    void progress(int done, int total);
    void finished(const NotesImport::Result& result);

private:
    struct Read {
        bool ok = false;
        QString text;
        NotesImport::Failure failure;
    };
    struct Chunk {
        int first = 0; // index in the run's list of its first file
        QList<Read> read;
        bool last = false;
    };
    void take(const Chunk& chunk);
    void fileNext();
    void end();

    NotesStore& FStore;
    CodePage FCodePage;
    QStringList FFiles;
    int FTypeIndex = -1;
    qint64 FHeldChars = HeldChars;
    std::shared_ptr<std::atomic_bool> FStop = std::make_shared<std::atomic_bool>(false);
    // Chunks the worker may read ahead of the filing.
    std::shared_ptr<QSemaphore> FSlots = std::make_shared<QSemaphore>(2);
    QList<Chunk> FQueue;
    NotesImport::Result FResult;
    bool FEnded = false;
    bool FRetrying = false;
    QThreadPool FPool;
};
