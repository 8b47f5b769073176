/*
 * Turns outside text into notes: clipboard text, the selection handed over by the capture and
 * append hot keys, quick notes and the new-note button. Each entry point picks a target category
 * in the store, has the store write the note, and then drives the view: it shows the category,
 * plays the sound and moves to the capture page, or shows a message when writing fails. The other
 * methods build the explanation texts for hot keys and desktop bindings from the language texts
 * and the hot-key table. The session and view are held by reference for the service's whole life.
 */
#include "app/CaptureService.h"

#include "app/HotKeyText.h"
#include "app/NotesActionsView.h"
#include "app/Session.h"
#include "config/Texts.h"
#include "app/HotKeyTable.h"

#include <iterator>
#include "platform/ClipboardWatcher.h"

// Only references are kept, so the session and the view must outlive the service.
CaptureService::CaptureService(Session& session, NotesActionsView& view) : FSession(session), FView(view) {}

QString CaptureService::text(TextId id) const {
    return FSession.texts().GetLangText(id);
}

QString CaptureService::SoundFile() const {
    // No separator is inserted between the program folder and the relative name.
    return FSession.folders().program + QStringLiteral("Media/ok.wav");
}

// The store's current index is set before the view is asked to show it.
void CaptureService::switchTo(int typeIndex) {
    FSession.notes().SetTypeIndex(typeIndex);
    FView.ShowCategory(typeIndex, false);
}

void CaptureService::leaveRecycleBin() {
    NotesStore& notes = FSession.notes();
    // Only the recycle bin is left; any other current category stays as it is.
    if (notes.TypeIndex() == notes.RecycleBinIndex())
        switchTo(notes.DraftsIndex());
}

// Showing the category clears the status line, so any status a caller wants seen is set after this
// call.
void CaptureService::captured(int typeIndex, bool sound) {
    if (sound)
        FSession.platform().playSound(SoundFile());
    FView.ShowCategory(typeIndex, true);
    FView.GoPage(GoPageAfterCapture);
}

// The recycle bin is left first, so the note goes into the drafts rather than a category that
// takes no new notes.
bool CaptureService::CreateFromClipboard() {
    FView.LeaveSearch();
    leaveRecycleBin();
    NotesStore& notes = FSession.notes();
    // A password manager's copy stays out of the notes, however it is asked for.
    if (!FSession.clipboard().clipboardTakeable()) {
        FView.Status(text(Texts::SecretNotCaptured), 2);
        return false;
    }
    const QString clip = FSession.platform().clipboardText();
    // An empty clipboard ends quietly, with no message.
    if (clip.isEmpty())
        return false;
    if (!notes.CreateText(clip, notes.TypeIndex())) {
        FView.ShowMessage(text(Texts::NoteNotWrittenNothingChanged));
        return false;
    }
    // TypeIndex is read again here because leaveRecycleBin may have switched it to the drafts.
    captured(notes.TypeIndex(), true);
    return true;
}

// `mode` Capture files the selection as a new draft; any other value appends it to the current
// category. Returns false when the selection is empty, without further messages.
bool CaptureService::CaptureByHK(int mode) {
    QString title;
    bool fromClipboard = false;
    bool secret = false;
    const QString selection = FSession.clipboard().captureSelection(&title, &fromClipboard, &secret);
    // Said before the empty check, so the user learns why nothing was captured even when the
    // selection turns out empty.
    if (secret)
        FView.Status(text(Texts::SecretNotCaptured), 2);
    if (selection.isEmpty())
        return false;
    // Said once the category is shown: showing it clears the status line.
    const auto sayWhereFrom = [&] {
        if (fromClipboard)
            FView.Status(text(Texts::NothingSelectedClipboardTaken), 2);
    };
    FView.LeaveSearch();
    NotesStore& notes = FSession.notes();
    if (mode == Capture) {
        // The switch comes before the write, so the drafts are shown even when CreateText then
        // fails.
        switchTo(notes.DraftsIndex());
        if (!notes.CreateText(selection, notes.DraftsIndex(), QString(), 0, title)) {
            FView.ShowMessage(text(Texts::NoteNotWrittenNothingChanged));
            return false;
        }
        captured(notes.DraftsIndex(), true);
        sayWhereFrom();
        return true;
    }
    const int target = notes.TypeIndex();
    // The main window is brought up first so the refusal is seen when the hot key was pressed in
    // another program.
    if (target == notes.RecycleBinIndex()) {
        FView.ShowMainWindow();
        FView.ShowMessage(text(Texts::NoAppendInRecycleBin));
        return false;
    }
    // Cancelled and NoText end silently; every status not listed gets the generic unusable-text
    // message.
    switch (notes.AppendText(selection, target, title)) {
    case BodyStatus::Ok:
        captured(target, true);
        sayWhereFrom();
        return true;
    case BodyStatus::Cancelled:
    case BodyStatus::NoText:
        return false;
    case BodyStatus::Locked:
        FView.ShowMessage(text(Texts::NoteLockedUnlockToRetry));
        return false;
    case BodyStatus::WriteFailed:
        FView.ShowMessage(text(Texts::NoteNotWrittenNothingChanged));
        return false;
    default:
        FView.ShowMessage(text(Texts::NoteTextUnusableNothingDone));
        return false;
    }
}

// Goes to the drafts directly, so the recycle bin check is not needed. No sound is played.
bool CaptureService::QuickNotes() {
    FView.LeaveSearch();
    NotesStore& notes = FSession.notes();
    const int drafts = notes.DraftsIndex();
    switchTo(drafts);
    if (!notes.CreateText(text(Texts::EmptyNote), drafts, QString(), 0, QString(), text(Texts::Untitled))) {
        FView.ShowMessage(text(Texts::NoteNotWrittenNothingChanged));
        return false;
    }
    captured(drafts, false);
    // Unlike CreateNewNote, row 0 is used as it stands, without KeepSortOrder.
    FView.SelectRow(0);
    FView.OpenInEditor(drafts, 0);
    FView.BringToFront();
    return true;
}

bool CaptureService::CreateNewNote() {
    FView.LeaveSearch();
    leaveRecycleBin();
    NotesStore& notes = FSession.notes();
    const int target = notes.TypeIndex();
    // Shown already: the list keeps the order and place the user gave it.
    const bool shown = FView.ShownTable() && FView.ShownTable() == notes.CreateFileDT(target);
    if (!notes.CreateText(text(Texts::EmptyNote), target, QString(), 0, QString(), text(Texts::Untitled))) {
        FView.ShowMessage(text(Texts::NoteNotWrittenNothingChanged));
        return false;
    }
    // The sound is played here rather than through captured(), so no page change follows.
    FSession.platform().playSound(SoundFile());
    if (!shown)
        FView.ShowCategory(target, true);
    // Row 0 is passed through KeepSortOrder, which gives the row selected and opened in the
    // editor.
    const int row = FView.KeepSortOrder(0);
    FView.SelectRow(row);
    FView.OpenInEditor(target, row);
    return true;
}

// Reads row `tag` of the hot-key table. A tag out of range, a row that is too short or a cell that
// is not a number gives key 0, and then empty brackets. For example, a key cell of "abc" yields "…
// [] …". Any tag other than Capture gets the append wording.
QString CaptureService::ExplainHotKeyText(int tag) const {
    TDataTable* table = FSession.hotKeys().Table();
    int key = 0;
    int modifiers = 0;
    if (tag >= 0 && tag < table->ItemCount() && table->Items(tag)->ItemCount() > HotKeyTable::KeyCell) {
        bool ok = false;
        key = table->Items(tag)->Items(HotKeyTable::KeyCell)->Text().toInt(&ok);
        if (!ok)
            key = 0;
        modifiers = table->Items(tag)->Items(HotKeyTable::ModifiersCell)->Text().toInt(&ok);
        if (!ok)
            modifiers = 0;
    }
    const QString keyText = key > 0 ? HotKeyText(key, modifiers) : QString();
    return text(Texts::SelectTextAndPress) + QStringLiteral(" [") + keyText + QStringLiteral("] ") +
           text(tag == Capture ? Texts::ToSaveAsNewNote : Texts::ToAppendToFirstNote);
}

void CaptureService::ExplainHotKey(int tag) {
    FView.ShowMessage(ExplainHotKeyText(tag));
}

// None gives an empty string. The final return covers a value outside the listed cases.
QString CaptureService::DesktopGapText(Platform::DesktopGap gap) const {
    switch (gap) {
    case Platform::DesktopGap::None:
        return {};
    case Platform::DesktopGap::GnomeWithoutDataControl:
        return text(Texts::GnomeNoDataControl);
    case Platform::DesktopGap::NoDataControl:
        return text(Texts::WaylandNoDataControl);
    }
    return {};
}

// Only the first three table rows are searched, each paired with its settings text by position.
// The name is the text between the first and the last ASCII double quote, or else between curly
// quotes, or else the whole text. For example, `Enable the "Capture" hot key` gives `Capture`. An
// id that matches no row gives an empty string.
QString CaptureService::hotKeyName(quint32 id) const {
    static constexpr TextId names[] = {Texts::EnableCaptureHotKey, Texts::EnableAppendHotKey,
                                       Texts::EnableQuickNoteHotKey};
    const HotKeyTable& keys = FSession.hotKeys();
    for (int row = 0; row < int(std::size(names)); ++row) {
        if (quint32(keys.cell(row, HotKeyTable::IdCell)) != id)
            continue;
        // The settings' item without its "Enable the" and quotes: the key's own name.
        const QString item = text(names[row]);
        const qsizetype open = item.indexOf(u'"'), close = item.lastIndexOf(u'"');
        // A text with a single ASCII quote has close equal to open and falls through to the
        // curly-quote test.
        if (open >= 0 && close > open)
            return item.mid(open + 1, close - open - 1);
        const qsizetype open2 = item.indexOf(QChar(0x201C)), close2 = item.lastIndexOf(QChar(0x201D));
        return open2 >= 0 && close2 > open2 ? item.mid(open2 + 1, close2 - open2 - 1) : item;
    }
    return {};
}

// A QMap is walked in ascending id order. Ids without a name are dropped, and a non-empty value
// follows the name after a space. For example, {id: "Ctrl+Alt+C"} gives "Capture Ctrl+Alt+C"
// inside the DesktopBoundKeys text.
QString CaptureService::DesktopBoundText(const QMap<quint32, QString>& bound) const {
    QStringList parts;
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it) {
        const QString name = hotKeyName(it.key());
        if (name.isEmpty())
            continue;
        parts.append(it.value().isEmpty() ? name : name + QLatin1Char(' ') + it.value());
    }
    return parts.isEmpty() ? QString() : text(Texts::DesktopBoundKeys).arg(parts.join(QStringLiteral(", ")));
}

// Keeps the order of `missing`, duplicates included, and drops ids that have no name.
QString CaptureService::DesktopMissingText(const QList<quint32>& missing) const {
    QStringList names;
    for (quint32 id : missing) {
        const QString name = hotKeyName(id);
        if (!name.isEmpty())
            names.append(name);
    }
    return names.isEmpty() ? QString() : text(Texts::DesktopKeysNotBound).arg(names.join(QStringLiteral(", ")));
}
