#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TDataTable;
class TRow;

// The message list "Msg.dat" and the record of handled messages "Msgc.dat" in the
// data folder, and the turn-by-turn choice of what to show. Window-free: the
// message line asks Next() on its timer and carries out what it says.
//
// Msg.dat row: 0 handled, 1 kind, 2 title, 3 text, 4 hint, 5 link, 6 colour
// number, 7 underline, 8 offered version. Msgc.dat holds copies of handled rows
// (never removed) and the click counter in property 2. Both tables are written
// only by Save().
class MessageList {
public:
    enum class Kind { Line, Popup, Upgrade, Other };
    // Only the low seven bits of the kind cell count.
    static Kind KindOf(int kind);

    struct Turn {
        enum Type {
            Nothing, // empty list, or the mouse rests on the line
            Clear,   // every row handled: the line goes blank
            Line,    // show in the line; stays pending
            Popup,   // a popup without buttons; handled now
            Upgrade, // an update offer; handled now, shown when the version is newer
            Silent,  // not shown; handled now
        };
        Type type = Nothing;
        int row = -1;
        QString title;
        QString text;
        QString hint;
        QString url;
        QString colour; // decimal colour number; empty keeps the line's colour
        bool underline = false;
        QString version;
    };

    MessageList();
    ~MessageList();

    // Loads both tables from `dataFolder` (missing files are empty lists), marks
    // the rows whose text and link were handled before (in any run), and returns
    // the number still pending. A file that is there but cannot be read is said
    // once on standard error and listed in Unreadable(); its table starts empty.
    int Load(const QString& dataFolder);
    // Writes whichever table changed, never one whose file could not be read.
    // False with `error` set when one could not be written.
    bool Save(QString* error = nullptr);
    QStringList Unreadable() const { return FUnreadable; }
    // Replaces the list's rows by a copy of `table`'s.
    void SetData(const TDataTable& table);

    int Count() const;
    int PendingCount() const;
    // The next pending row from the next index on, wrapping; marks popups, offers
    // and other kinds handled and records them. `mouseIn` holds the shown line.
    Turn Next(bool mouseIn = false);
    // The line row on show, -1 none.
    int ShownRow() const { return FShownRow; }
    // A click on the shown line: handled, recorded, counted. The link to open, if any.
    // Counted also without a row on show.
    QString Click();
    // The close button: the shown row is handled and recorded; the line shows nothing.
    void Close();

    int ClickCount() const;
    TDataTable& List() { return *FList; }
    TDataTable& Record() { return *FRecord; }

private:
    void markHandled(int row);
    QString cell(const TRow* row, int index) const;

    std::unique_ptr<TDataTable> FList;
    std::unique_ptr<TDataTable> FRecord;
    int FMsgIndex = 0;
    int FShownRow = -1;
    bool FLoaded = false;
    QStringList FUnreadable;
};
