#pragma once

#include "notes/NotesImport.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

class NotesStore;

// One import of text files that keeps the window turning: the files are read and
// decoded on a worker, which is most of the time, and filed on the thread that made
// the run, in one batch (NotesImport, NotesStore::CreateTexts): one write of the
// table, all or nothing, as the store wants its changes on its own thread.
//
// The texts read ahead are held until they are filed; past HeldChars the worker
// stops and the rest are read while filing, so a huge import does not hold them all.
class ImportRun : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 HeldChars = 128 * 1024 * 1024;

    ImportRun(NotesStore& store, CodePage codePage, QObject* parent = nullptr);
    // Stops the reading and waits for the worker; nothing is filed.
    ~ImportRun() override;

    // Once per run. `finished` always comes, later, never from within Start.
    void Start(const QStringList& files, int typeIndex);

    // While this answers true (a dialog holds note rows the new notes would shift)
    // the filing waits; null: never.
    std::function<bool()> FilingHeld;
    static constexpr int HeldRetryMs = 100;

    // Tests: the texts held at once.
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
    void file(const QList<Read>& read);

    NotesStore& FStore;
    CodePage FCodePage;
    QStringList FFiles;
    int FTypeIndex = -1;
    qint64 FHeldChars = HeldChars;
    std::shared_ptr<std::atomic_bool> FStop = std::make_shared<std::atomic_bool>(false);
    QThreadPool FPool;
};
