#pragma once

#include <QObject>
#include <QPointer>

class NotesListKeys;

// What the application-wide key hook does with a key press.
enum class KeyHookAction {
    None,            // not handled: the key goes its usual way
    NavigateCurrent, // Enter while the notes list has the focus: open the note, handled
    UpDown,          // Up or Down: the list decides whether it used the key
};
KeyHookAction DecideKeyHook(int key, bool listHasFocus);

// Installed on the application: Enter, Up and Down reach the notes list wherever the
// focus is in the program's windows, as the list's own keys.
class NotesKeyHook : public QObject {
    Q_OBJECT
public:
    explicit NotesKeyHook(QObject* parent = nullptr);
    ~NotesKeyHook() override;

    // The list comes with the notes page; null leaves every key alone.
    void setList(NotesListKeys* list) { FList = list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NotesListKeys* FList = nullptr;
};
