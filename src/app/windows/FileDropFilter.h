#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

// The local files of a drop, in the order they were dropped. Links that are not local
// files are left out; the names are handed on whole, whatever their length or kind.
QStringList LocalFilesOfDrop(const QMimeData* data);

// Lets files be dropped anywhere on a window: a drop that reaches the window (no child
// took it) and carries local files goes to OnFiles; anything else is refused.
class FileDropFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window` and turns its drops on; owned by the window.
    explicit FileDropFilter(QWidget* window);

    std::function<void(const QStringList& files)> OnFiles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
