/*
 * Maps each named field of a category row to its cell index: NotesStore's column constants, plus
 * the local index 10 for the second caption. Reads go through the const row pointer held by
 * CategoryRow. Writes go through the mutable pointer that MutableCategoryRow keeps beside it, with
 * numbers and flags stored as text.
 */
#include "notes/CategoryRow.h"

#include "notes/NotesStore.h"
#include "notes/RowCells.h"

using namespace RowCells;

namespace {

// The second caption is addressed by this plain cell number rather than by a NotesStore column
// constant.
constexpr int kSecondCaption = 10;

// Flags are written as text: true as "-1" and false as "0", so setDeleted(true) stores "-1" in the
// deleted cell.
QString flagText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

int CategoryRow::order(int fallback) const {
    return integer(FRow, NotesStore::tcOrder, fallback);
}

int CategoryRow::parent(int fallback) const {
    return integer(FRow, NotesStore::tcParent, fallback);
}

QString CategoryRow::name() const {
    return text(FRow, NotesStore::tcName);
}

int CategoryRow::kind(int fallback) const {
    return integer(FRow, NotesStore::tcKind, fallback);
}

bool CategoryRow::deleted() const {
    return flag(FRow, NotesStore::tcDeleted);
}

int CategoryRow::count(int fallback) const {
    return integer(FRow, NotesStore::tcCount, fallback);
}

bool CategoryRow::expanded() const {
    return flag(FRow, NotesStore::tcExpanded);
}

bool CategoryRow::fixed() const {
    return flag(FRow, NotesStore::tcFixed);
}

QString CategoryRow::secondCaption() const {
    return text(FRow, kSecondCaption);
}

// Tests the raw text rather than parent(), so a cell holding non-numeric text counts as present
// here even though parent() returns the fallback for it.
bool CategoryRow::hasParent() const {
    return !text(FRow, NotesStore::tcParent).isEmpty();
}

bool CategoryRow::hasKind() const {
    return !text(FRow, NotesStore::tcKind).isEmpty();
}

// Numbers go in as decimal text, so setOrder(7) stores "7".
void MutableCategoryRow::setOrder(int value) {
    setText(FMutable, NotesStore::tcOrder, QString::number(value));
}

void MutableCategoryRow::setParent(int value) {
    setText(FMutable, NotesStore::tcParent, QString::number(value));
}

void MutableCategoryRow::setName(const QString& value) {
    setText(FMutable, NotesStore::tcName, value);
}

void MutableCategoryRow::setKind(int value) {
    setText(FMutable, NotesStore::tcKind, QString::number(value));
}

void MutableCategoryRow::setDeleted(bool value) {
    setText(FMutable, NotesStore::tcDeleted, flagText(value));
}

void MutableCategoryRow::setCount(int value) {
    setText(FMutable, NotesStore::tcCount, QString::number(value));
}

void MutableCategoryRow::setExpanded(bool value) {
    setText(FMutable, NotesStore::tcExpanded, flagText(value));
}

void MutableCategoryRow::setFixed(bool value) {
    setText(FMutable, NotesStore::tcFixed, flagText(value));
}

// Grows the row to the tcCells column count, so every named accessor above finds its cell.
void MutableCategoryRow::ensureCells() {
    ensure(FMutable, NotesStore::tcCells);
}
