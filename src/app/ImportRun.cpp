#include "app/ImportRun.h"

#include "notes/NotesStore.h"

#include <QTimer>

ImportRun::ImportRun(NotesStore& store, CodePage codePage, QObject* parent)
    : QObject(parent), FStore(store), FCodePage(codePage) {
    FPool.setMaxThreadCount(1);
}

ImportRun::~ImportRun() {
    FStop->store(true);
    FPool.waitForDone();
}

void ImportRun::Start(const QStringList& files, int typeIndex) {
    FFiles = files;
    FTypeIndex = typeIndex;
    FPool.start([this, files, codePage = FCodePage, held = FHeldChars, stop = FStop] {
        QList<Read> read;
        qint64 chars = 0;
        for (const QString& path : files) {
            if (stop->load() || chars > held)
                break;
            Read one;
            one.ok = NotesImport::ReadFile(path, codePage, &one.text, &one.failure);
            chars += one.text.size();
            read.append(std::move(one));
            // Queued to this object: dropped when it is gone.
            QMetaObject::invokeMethod(
                this, [this, done = int(read.size()), total = int(files.size())] { emit progress(done, total); },
                Qt::QueuedConnection);
        }
        if (!stop->load())
            QMetaObject::invokeMethod(this, [this, read] { file(read); }, Qt::QueuedConnection);
    });
}

void ImportRun::file(const QList<Read>& read) {
    if (FilingHeld && FilingHeld()) {
        QTimer::singleShot(HeldRetryMs, this, [this, read] { file(read); });
        return;
    }
    NotesImport import(FStore, FCodePage);
    import.ReadWith = [this, &read](int index, const QString& path, QString* text, NotesImport::Failure* failure) {
        if (index < read.size()) {
            const Read& one = read.at(index);
            *text = one.text;
            *failure = one.failure;
            return one.ok;
        }
        // Beyond what was held: read now, the window waits.
        const bool ok = NotesImport::ReadFile(path, FCodePage, text, failure);
        emit progress(index + 1, int(FFiles.size()));
        return ok;
    };
    const NotesImport::Result result = import.Run(FFiles, FTypeIndex);
    emit finished(result);
}
