#pragma once

#include <QString>

class TRow;

// A row of the category table read by name; the row index is the category's
// number. Never raises and never writes: a damaged or missing cell reads as the
// empty text, false, or the fallback given. A null row reads as all of those.
class CategoryRow {
public:
    explicit CategoryRow(const TRow* row) : FRow(row) {}

    const TRow* row() const { return FRow; }
    bool isNull() const { return !FRow; }

    int order(int fallback = 0) const; // among siblings
    int parent(int fallback = 0) const; // -1 at the top
    QString name() const;
    int kind(int fallback = 0) const; // NotesStore::kindOrdinary, kindRecycleBin, kindDrafts
    bool deleted() const;
    int count(int fallback = 0) const; // notes in it, as last saved
    bool expanded() const;
    bool fixed() const;
    // Shown after the name when not empty.
    QString secondCaption() const;
    // True when the cell holds text at all (damaged-table checks tell empty from unreadable).
    bool hasParent() const;
    bool hasKind() const;

protected:
    const TRow* FRow;
};

// The same, for a row that may be changed. Setters add the cells a short row
// lacks and announce the change through the row as any cell edit does.
class MutableCategoryRow : public CategoryRow {
public:
    explicit MutableCategoryRow(TRow* row) : CategoryRow(row), FMutable(row) {}

    TRow* row() const { return FMutable; }

    void setOrder(int value);
    void setParent(int value);
    void setName(const QString& value);
    void setKind(int value);
    void setDeleted(bool value);
    void setCount(int value);
    void setExpanded(bool value);
    void setFixed(bool value);
    // Every cell a category row has.
    void ensureCells();

private:
    TRow* FMutable;
};
