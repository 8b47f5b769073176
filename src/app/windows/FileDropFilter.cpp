/*
 * Lets files be dropped on a whole window. The filter sits on the window, admits drags that carry
 * at least one local file as a copy, and hands the dropped paths to OnFiles.
 */
#include "app/windows/FileDropFilter.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

QStringList LocalFilesOfDrop(const QMimeData* data) {
    QStringList files;
    // Null data, or data with no URLs, gives an empty list, and the filter treats that as a
    // refusal.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // Non-file URLs and URLs with an empty local path are skipped, so a drop of only web links
        // yields an empty list.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

FileDropFilter::FileDropFilter(QWidget* window) : QObject(window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (LocalFilesOfDrop(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        // Returning true ends the window's own handling of the drag, whether it was accepted or
        // ignored.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFilesOfDrop(drop->mimeData());
        if (files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drop is accepted even without OnFiles; the files are then discarded.
        if (OnFiles)
            OnFiles(files);
        return true;
    }
    default:
        // All other events pass to the base handler.
        return QObject::eventFilter(watched, event);
    }
}
