/*
 * Holds two TDataTables, the message list and the record of handled rows, and chooses each turn.
 * Load reads both tables, drops blank rows, and marks list rows already found in the record by
 * columns 3 and 5 as handled. Next walks round from FMsgIndex to the next unhandled row and
 * returns a Turn by its kind. Popups, offers and other kinds are marked handled at once: cell 0 is
 * set and a copy goes to the record. Line rows stay pending until Click or Close marks the shown
 * row. Save writes only changed tables that have a file name, so a table that failed to load never
 * overwrites its file.
 */
#include "messages/core/MessageList.h"

#include "store/TDataTable.h"

#include <QtDebug>
#include <exception>
#include <utility>

namespace {

// The nine columns of a list row; ensureCells pads short rows to this width.
constexpr int CellCount = 9;
// The record's property index that holds the click counter.
constexpr int ClickProp = 2;

std::unique_ptr<TDataTable> newMessageTable() {
    auto t = std::make_unique<TDataTable>(QString(), ByteSet{2, 3, 4, 5});
    t->ReserveLFSet() = ByteSet{3, 4};
    return t;
}

void ensureCells(TRow* row) {
    // Padding with empty cells makes Items(0) exist before SetAsBool and gives the record
    // full-width copies.
    while (row->ItemCount() < CellCount)
        row->AddItem(QString());
}

bool isHandled(const TRow* row) {
    // A damaged cell counts as pending rather than raising out of the timer.
    if (row->ItemCount() == 0)
        return false;
    int value = 0;
    return ParseInteger(row->Items(0)->StoredView(), value) && value != 0;
}

} // namespace

MessageList::Kind MessageList::KindOf(int kind) {
    // Example: 0x86 masks to 6, a popup; 3 and anything from 7 to 127 fall to Other.
    switch (kind & 0x7F) {
    case 0:
    case 4:
    case 5:
        return Kind::Line;
    case 1:
    case 6:
        return Kind::Popup;
    case 2:
        return Kind::Upgrade;
    default:
        return Kind::Other;
    }
}

MessageList::MessageList() : FList(newMessageTable()), FRecord(newMessageTable()) {}
MessageList::~MessageList() = default;

QString MessageList::cell(const TRow* row, int index) const {
    return index < row->ItemCount() ? row->Items(index)->Text() : QString();
}

int MessageList::Load(const QString& dataFolder) {
    FUnreadable.clear();
    for (const auto& [table, name] : {std::pair{FRecord.get(), QStringLiteral("Msgc.dat")},
                                      std::pair{FList.get(), QStringLiteral("Msg.dat")}}) {
        bool readable = false;
        try {
            // A throwing Load is treated the same as one that returns false.
            readable = table->Load(dataFolder + name);
        } catch (const std::exception&) {
        }
        if (!readable) {
            // Works on an empty list in memory; Save leaves the file as it is.
            table->Clear();
            table->SetFileName(QString());
            table->SetDataChanged(false);
            FUnreadable.append(dataFolder + name);
            qWarning("jotfolio: %s could not be read; it is left as it is and not saved this time",
                     qPrintable(dataFolder + name));
        }
    }
    // An empty file parses as one empty row; it is no message.
    for (int i = FList->ItemCount() - 1; i >= 0; --i)
        if (FList->Items(i)->ToString(true).remove(u',').isEmpty())
            FList->RemoveItemByIndex(i);
    for (int i = FRecord->ItemCount() - 1; i >= 0; --i)
        if (FRecord->Items(i)->ToString(true).remove(u',').isEmpty())
            FRecord->RemoveItemByIndex(i);
    for (int i = 0; i < FList->ItemCount(); ++i) {
        TRow* row = FList->Items(i);
        // This marks rows that an earlier run handled, so they are not shown again.
        if (!isHandled(row) && FRecord->RowIsExist(row, QStringLiteral("3,5"))) {
            ensureCells(row);
            row->Items(0)->SetAsBool(true);
        }
    }
    FMsgIndex = 0;
    FShownRow = -1;
    FLoaded = true;
    return PendingCount();
}

bool MessageList::Save(QString* error) {
    // Before Load there is nothing to write; the call reports success and leaves error untouched.
    if (!FLoaded)
        return true;
    QStringList errors;
    for (TDataTable* t : {FList.get(), FRecord.get()}) {
        // A failure on one table does not stop the other from being tried, and their errors are
        // joined line by line.
        if (!t->FileName().isEmpty() && t->DataChanged() && !t->Save())
            errors << t->SaveError();
    }
    if (error)
        *error = errors.join(u'\n');
    return errors.isEmpty();
}

void MessageList::SetData(const TDataTable& table) {
    FList->CopyFrom(&table, false);
    FList->SetDataChanged(true);
    // A reset is needed because the old shown row may not exist in the new rows.
    FShownRow = -1;
    FMsgIndex = 0;
}

int MessageList::Count() const {
    return FList->ItemCount();
}

int MessageList::PendingCount() const {
    int n = 0;
    for (int i = 0; i < FList->ItemCount(); ++i)
        n += isHandled(FList->Items(i)) ? 0 : 1;
    return n;
}

void MessageList::markHandled(int index) {
    TRow* row = FList->Items(index);
    ensureCells(row);
    row->Items(0)->SetAsBool(true);
    FRecord->AddItem(row, true);
}

MessageList::Turn MessageList::Next(bool mouseIn) {
    Turn turn;
    const int count = FList->ItemCount();
    // Returning Nothing here leaves FMsgIndex unchanged, so the walk resumes where it was.
    if (mouseIn || count == 0)
        return turn;
    // The list may have shrunk since the last turn, for example through SetData.
    if (FMsgIndex >= count)
        FMsgIndex = 0;
    int found = -1;
    // Example: with count 4 and FMsgIndex 2, rows 2, 3, 0 and 1 are checked in that order.
    for (int step = 0, i = FMsgIndex; step < count; ++step, i = (i + 1) % count) {
        if (!isHandled(FList->Items(i))) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        FShownRow = -1;
        turn.type = Turn::Clear;
        return turn;
    }

    const TRow* row = FList->Items(found);
    int kind = 0;
    ParseInteger(row->ItemCount() > 1 ? row->Items(1)->StoredView() : QStringView(), kind);
    turn.row = found;
    turn.title = cell(row, 2);
    turn.text = cell(row, 3);
    turn.hint = cell(row, 4);
    turn.url = cell(row, 5);
    turn.colour = cell(row, 6);
    int underline = 0;
    // True only when cell 7 exists, parses, and is not zero.
    turn.underline =
        ParseInteger(row->ItemCount() > 7 ? row->Items(7)->StoredView() : QStringView(), underline) &&
        underline != 0;
    turn.version = cell(row, 8);
    switch (KindOf(kind)) {
    case Kind::Line:
        turn.type = Turn::Line;
        // A line row stays pending; FShownRow lets Click and Close find it.
        FShownRow = found;
        break;
    case Kind::Popup:
        turn.type = Turn::Popup;
        markHandled(found);
        break;
    case Kind::Upgrade:
        turn.type = Turn::Upgrade;
        markHandled(found);
        break;
    case Kind::Other:
        turn.type = Turn::Silent;
        markHandled(found);
        break;
    }
    // Example: with count 3 and found 2, the next search starts at 0, so a pending line comes back
    // after the others have had a turn.
    FMsgIndex = (found + 1) % count;
    return turn;
}

QString MessageList::Click() {
    QString url;
    // Range-checked because SetData may have shrunk the list.
    if (FShownRow >= 0 && FShownRow < FList->ItemCount()) {
        url = cell(FList->Items(FShownRow), 5);
        if (!isHandled(FList->Items(FShownRow)))
            markHandled(FShownRow);
    }
    // Properties are added until index 2 exists.
    while (FRecord->PropCount() <= ClickProp)
        FRecord->AddPropCount(1);
    // The counter goes up even when no row is on show.
    FRecord->Props(ClickProp)->SetText(QString::number(ClickCount() + 1));
    FRecord->SetDataChanged(true);
    return url;
}

void MessageList::Close() {
    // A row that is already handled is not marked again, which would add a second copy to the
    // record.
    if (FShownRow >= 0 && FShownRow < FList->ItemCount() && !isHandled(FList->Items(FShownRow)))
        markHandled(FShownRow);
    FShownRow = -1;
}

int MessageList::ClickCount() const {
    if (FRecord->PropCount() <= ClickProp)
        return 0;
    int value = 0;
    return ParseInteger(FRecord->Props(ClickProp)->StoredView(), value) ? value : 0;
}
