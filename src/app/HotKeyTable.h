#pragma once

#include "config/TextId.h"
#include "store/TDataTable.h"

#include <QObject>
#include <QString>
#include <functional>

class Platform;

// The global hot keys, "Hotkey.dat": ten rows of [enabled, modifier flags
// (1 Alt, 2 Ctrl, 4 Shift), key code, identifier while registered, else 0].
// Rows 0 to 2 capture, append and open a quick note; the others are kept for the
// file's sake. Key presses arrive from the platform and are dispatched here.
class HotKeyTable : public QObject {
    Q_OBJECT
public:
    static constexpr int RowCount = 10;
    enum { CaptureRow = 0, AppendRow = 1, QuickNoteRow = 2 };
    enum Cell { EnabledCell = 0, ModifiersCell = 1, KeyCell = 2, IdCell = 3 };

    HotKeyTable(Platform& platform, const QString& key, QObject* parent = nullptr);

    TDataTable* Table() { return &FTable; }

    static bool IsAllowedKey(int character);
    // The identifier name of a row, shared with other running copies.
    static QString IdName(int row);

    // Key 0 stands for the key in the row. False when the desktop refused.
    bool registerKey(int row, int key = 0);
    void unregisterKey(int row);
    // Returns the resulting enabled state.
    bool setEnabled(int row, bool on);
    // Returns the accepted (upper-case) character, or 0 when it is refused.
    int setKey(int row, int character);

    // Loads the file (a missing or unreadable one gives a new table) and registers.
    // False when the file could not be read: the table then keeps to memory, and
    // the file is never saved over. A file that reads but is not ten rows of four
    // numbers is kept as "<file>.bad" before the repaired table may replace it.
    bool loadAndRegisterAll(const QString& fileName);
    // Repairs the rows in memory, forces rows 0 to 2 on with their default keys when
    // they have none (new rows: Ctrl+Alt), and registers every enabled row.
    void registerAll();
    void unregisterAll();
    // False when the table could not be written; the old file then stays as it was.
    // True without writing after a failed read.
    bool unregisterAllAndSave();
    // Empty when rows 0 to 2 all hold their keys.
    QString conflictReport() const;

    // A hot key with this identifier was pressed.
    void dispatch(quint32 id);
    bool CaptureRunning() const { return FCaptureRunning; }

    // Capture (mode 0) or append (mode 1) the selection of the program in front.
    std::function<void(int mode)> OnCapture;
    std::function<void()> OnQuickNote;
    // An information box captioned with the application title.
    std::function<void(const QString& text)> OnInformation;
    // An interface text; unset gives empty texts.
    std::function<QString(TextId id)> LangText;

    // A cell as a number, 0 when it is missing or not a number.
    int cell(int row, Cell cell) const;
    bool enabled(int row) const { return cell(row, EnabledCell) != 0; }

private:
    // Ten rows of four numbers, as written.
    bool wellFormed() const;
    void setCell(int row, Cell cell, int value);
    void repairRows();
    QString langText(TextId id) const;
    void inform(const QString& text);

    Platform& FPlatform;
    TDataTable FTable;
    bool FCaptureRunning = false;
};
