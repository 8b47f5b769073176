#include "app/windows/NotesKeyHook.h"

#include "notes/ui/NotesPageEntry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeyHookAction DecideKeyHook(int key, bool listHasFocus) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return listHasFocus ? KeyHookAction::NavigateCurrent : KeyHookAction::None;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return KeyHookAction::UpDown;
    default:
        return KeyHookAction::None;
    }
}

NotesKeyHook::NotesKeyHook(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

NotesKeyHook::~NotesKeyHook() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool NotesKeyHook::eventFilter(QObject* watched, QEvent* event) {
    if (!FList || event->type() != QEvent::KeyPress)
        return false;
    // A key press passes the application's filters once for the window and again for
    // each widget it propagates to; act once, where it is first delivered to a widget.
    if (!watched->isWidgetType())
        return false;
    if (QWidget* focus = QApplication::focusWidget(); focus && watched != focus)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (DecideKeyHook(key->key(), FList->ListHasFocus())) {
    case KeyHookAction::NavigateCurrent:
        FList->NavigateCurrent();
        return true;
    case KeyHookAction::UpDown:
        return FList->UpDown(key->key() == Qt::Key_Up);
    case KeyHookAction::None:
        return false;
    }
    return false;
}
