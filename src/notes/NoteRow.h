#pragma once

#include <QString>

class TRow;

// A note row read by name. Never raises and never writes: a damaged or missing
// cell (short rows, damaged files) reads as the empty text, 0, false, or the
// fallback given. A null row reads as all of those.
class NoteRow {
public:
    explicit NoteRow(const TRow* row) : FRow(row) {}

    const TRow* row() const { return FRow; }
    bool isNull() const { return !FRow; }

    QString caption() const;
    int size() const; // 0 when unreadable
    QString sizeText() const;
    // Date-time texts as stored; NoteDisplay reads them.
    QString created() const;
    QString modified() const;
    // Body file name (a bare name under the body folder).
    QString fileName() const;
    int highlight() const; // colour; 0: none
    QString sourceTitle() const;
    bool selected() const;
    int number() const; // -1 when it holds none
    bool locked() const;
    QString sourceFile() const;
    QString syncSource() const;
    // Search results and the recycle bin: the category a note is in, or came from.
    int category(int fallback = -1) const;
    bool hasCategory() const;
    int origin(int fallback = -1) const;

protected:
    const TRow* FRow;
};

// The same, for a row that may be changed. Setters add the cells a short row
// lacks and announce the change through the row as any cell edit does.
class MutableNoteRow : public NoteRow {
public:
    explicit MutableNoteRow(TRow* row) : NoteRow(row), FMutable(row) {}

    TRow* row() const { return FMutable; }

    void setCaption(const QString& value);
    void setSize(int value);
    void setSizeText(const QString& value);
    void setCreated(const QString& value);
    void setModified(const QString& value);
    void setFileName(const QString& value);
    void setHighlight(int colour);
    void setSourceTitle(const QString& value);
    void setSelected(bool value);
    void setNumber(int value);
    void setLocked(bool value);
    void setSourceFile(const QString& value);
    void setSyncSource(const QString& value);
    void setCategory(int typeIndex);
    void clearCategory();
    void setOrigin(int typeIndex);
    void clearOrigin();
    // Every cell a note row has.
    void ensureCells();

private:
    TRow* FMutable;
};
