/*
 * Reads import files on a one-thread pool and files them on the owner's thread in chunks. The
 * worker takes a semaphore slot per chunk, reads files until the chunk is full, and queues the
 * chunk to take. fileNext then files the oldest queued chunk through NotesImport and releases a
 * slot, which lets the worker read on. The stop flag and semaphore are shared pointers captured by
 * the worker, so it still holds them after this object is gone.
 */
#include "app/ImportRun.h"

#include "notes/NotesStore.h"

#include <QTimer>

ImportRun::ImportRun(NotesStore& store, CodePage codePage, QObject* parent)
    : QObject(parent), FStore(store), FCodePage(codePage) {
    FPool.setMaxThreadCount(1);
}

ImportRun::~ImportRun() {
    FStop->store(true);
    // Releasing two slots wakes a worker blocked in acquire, so it sees the stop flag and returns
    // before waitForDone.
    FSlots->release(2);
    FPool.waitForDone();
}

void ImportRun::Start(const QStringList& files, int typeIndex) {
    FFiles = files;
    FTypeIndex = typeIndex;
    FResult.total = int(files.size());
    FPool.start([this, files, codePage = FCodePage, held = FHeldChars, stop = FStop, gate = FSlots] {
        int at = 0;
        const int total = int(files.size());
        for (;;) {
            gate->acquire();
            if (stop->load())
                return;
            Chunk chunk;
            chunk.first = at;
            qint64 chars = 0;
            // The size test comes before each read, so a chunk may exceed held by one file's text:
            // with held 10 and files of 8 and 8 characters, both go in.
            while (at < total && chars <= held && chunk.read.size() < ChunkFiles) {
                if (stop->load())
                    return;
                Read one;
                one.ok = NotesImport::ReadFile(files.at(at), codePage, &one.text, &one.failure);
                chars += one.text.size();
                chunk.read.append(std::move(one));
                ++at;
                // Queued to this object: dropped when it is gone.
                QMetaObject::invokeMethod(
                    this, [this, done = at, total] { emit progress(done, total); }, Qt::QueuedConnection);
            }
            chunk.last = at >= total;
            QMetaObject::invokeMethod(this, [this, chunk] { take(chunk); }, Qt::QueuedConnection);
            if (chunk.last)
                return;
        }
    });
}

void ImportRun::take(const Chunk& chunk) {
    FQueue.append(chunk);
    fileNext();
}

void ImportRun::fileNext() {
    if (FEnded || FQueue.isEmpty() || FRetrying)
        return;
    if (FilingHeld && FilingHeld()) {
        FRetrying = true;
        QTimer::singleShot(HeldRetryMs, this, [this] {
            FRetrying = false;
            fileNext();
        });
        return;
    }
    const Chunk chunk = FQueue.takeFirst();
    NotesImport import(FStore, FCodePage);
    import.ReadWith = [&chunk](int index, const QString&, QString* text, NotesImport::Failure* failure) {
        const Read& one = chunk.read.at(index);
        *text = one.text;
        *failure = one.failure;
        return one.ok;
    };
    const NotesImport::Result part = import.Run(FFiles.mid(chunk.first, chunk.read.size()), FTypeIndex);
    // The slot is freed only after filing, which bounds how far the worker reads ahead.
    FSlots->release();
    FResult.imported += part.imported;
    FResult.failures.insert(FResult.failures.end(), part.failures.begin(), part.failures.end());
    if (!part.saved()) {
        FResult.error = part.error;
        end();
        return;
    }
    if (chunk.last) {
        end();
        return;
    }
    // The window turns between chunks.
    if (!FQueue.isEmpty())
        QTimer::singleShot(0, this, [this] { fileNext(); });
}

void ImportRun::end() {
    FEnded = true;
    FStop->store(true);
    FSlots->release(2);
    FQueue.clear();
    emit finished(FResult);
}
