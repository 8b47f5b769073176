#pragma once

#include "config/TextId.h"
#include "platform/Platform.h"

#include <QString>

class NotesActionsView;
class Session;

// Text from outside becomes a note: the clipboard (button, watching), the
// selection of the program in front (capture and append hot keys), quick notes
// and the new-note button. Decides the target category and what the page shows
// afterwards; the store files the note. The UI thread only.
class CaptureService {
public:
    enum Mode { Capture = 0, Append = 1 };
    // The message the main window gets after a capture, with this page.
    static constexpr int GoPageAfterCapture = 7;

    CaptureService(Session& session, NotesActionsView& view);

    // Each is true when a note was made or extended.
    bool CreateFromClipboard();
    bool CaptureByHK(int mode);
    bool QuickNotes();
    bool CreateNewNote();
    // The information box of the header menu's hot-key items (tag 0 capture, 1 append).
    void ExplainHotKey(int tag);
    QString ExplainHotKeyText(int tag) const;
    // What the user is told about a desktop that lacks what capture needs; empty for none.
    QString DesktopGapText(Platform::DesktopGap gap) const;
    // After the desktop bound the hot keys itself: the status line naming the keys it
    // bound (empty when none), and the notice naming those it did not, with the way
    // to bind the desktop-shortcut commands instead (empty when none is missing).
    QString DesktopBoundText(const QMap<quint32, QString>& bound) const;
    QString DesktopMissingText(const QList<quint32>& missing) const;

    // "Media/ok.wav" in the program folder.
    QString SoundFile() const;

private:
    QString text(TextId id) const;
    // The hot key of identifier `id` as the hot-key settings name it; empty when none is.
    QString hotKeyName(quint32 id) const;
    // Makes `typeIndex` current and shows it.
    void switchTo(int typeIndex);
    // The recycle bin takes no new notes: the drafts stand in.
    void leaveRecycleBin();
    void captured(int typeIndex, bool sound);

    Session& FSession;
    NotesActionsView& FView;
};
