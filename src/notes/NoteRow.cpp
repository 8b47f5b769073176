/*
 * Maps each named note field to its cell column in NotesStore and forwards reads and writes to the
 * RowCells helpers. NoteRow reads through its const row pointer, and MutableNoteRow writes through
 * its own non-const pointer to the same row. Numbers and flags are kept as text: setters format
 * integers with QString::number and flags as "-1" or "0", and readers pass a per-field fallback to
 * integer. Size and category each have a numeric view and a raw-text view of one cell.
 */
#include "notes/NoteRow.h"

#include "notes/NotesStore.h"
#include "notes/RowCells.h"

using namespace RowCells;

QString NoteRow::caption() const {
    return text(FRow, NotesStore::ncCaption);
}

int NoteRow::size() const {
    // Reads the same ncSize cell as sizeText, parsed with 0 as the fallback.
    return integer(FRow, NotesStore::ncSize, 0);
}

QString NoteRow::sizeText() const {
    return text(FRow, NotesStore::ncSize);
}

QString NoteRow::created() const {
    return text(FRow, NotesStore::ncCreated);
}

QString NoteRow::modified() const {
    return text(FRow, NotesStore::ncModified);
}

QString NoteRow::fileName() const {
    return text(FRow, NotesStore::ncFileName);
}

int NoteRow::highlight() const {
    return integer(FRow, NotesStore::ncHighlight, 0);
}

QString NoteRow::sourceTitle() const {
    return text(FRow, NotesStore::ncSource);
}

bool NoteRow::selected() const {
    return flag(FRow, NotesStore::ncSelected);
}

int NoteRow::number() const {
    // The -1 fallback keeps "no number" apart from a note numbered 0.
    return integer(FRow, NotesStore::ncNumber, -1);
}

bool NoteRow::locked() const {
    return flag(FRow, NotesStore::ncLocked);
}

QString NoteRow::sourceFile() const {
    return text(FRow, NotesStore::ncSourceFile);
}

QString NoteRow::syncSource() const {
    return text(FRow, NotesStore::ncSyncSource);
}

int NoteRow::category(int fallback) const {
    // The caller's fallback goes straight to integer, so search results can choose their own
    // "unknown" value.
    return integer(FRow, NotesStore::ncCategory, fallback);
}

bool NoteRow::hasCategory() const {
    // Looks at the raw text rather than parsing it, so after clearCategory wrote the empty text
    // this reads false.
    return !text(FRow, NotesStore::ncCategory).isEmpty();
}

int NoteRow::origin(int fallback) const {
    return integer(FRow, NotesStore::ncOrigin, fallback);
}

void MutableNoteRow::setCaption(const QString& value) {
    setText(FMutable, NotesStore::ncCaption, value);
}

void MutableNoteRow::setSize(int value) {
    // Writes decimal text, so setSize(1234) stores "1234", which size() parses and sizeText()
    // returns as is.
    setText(FMutable, NotesStore::ncSize, QString::number(value));
}

void MutableNoteRow::setSizeText(const QString& value) {
    setText(FMutable, NotesStore::ncSize, value);
}

void MutableNoteRow::setCreated(const QString& value) {
    setText(FMutable, NotesStore::ncCreated, value);
}

void MutableNoteRow::setModified(const QString& value) {
    setText(FMutable, NotesStore::ncModified, value);
}

void MutableNoteRow::setFileName(const QString& value) {
    setText(FMutable, NotesStore::ncFileName, value);
}

void MutableNoteRow::setHighlight(int colour) {
    setText(FMutable, NotesStore::ncHighlight, QString::number(colour));
}

void MutableNoteRow::setSourceTitle(const QString& value) {
    setText(FMutable, NotesStore::ncSource, value);
}

// Flags are written as the tables always wrote them: -1 and 0.
void MutableNoteRow::setSelected(bool value) {
    setText(FMutable, NotesStore::ncSelected, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void MutableNoteRow::setNumber(int value) {
    setText(FMutable, NotesStore::ncNumber, QString::number(value));
}

void MutableNoteRow::setLocked(bool value) {
    // Uses the same "-1"/"0" encoding as setSelected.
    setText(FMutable, NotesStore::ncLocked, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void MutableNoteRow::setSourceFile(const QString& value) {
    setText(FMutable, NotesStore::ncSourceFile, value);
}

void MutableNoteRow::setSyncSource(const QString& value) {
    setText(FMutable, NotesStore::ncSyncSource, value);
}

void MutableNoteRow::setCategory(int typeIndex) {
    setText(FMutable, NotesStore::ncCategory, QString::number(typeIndex));
}

void MutableNoteRow::clearCategory() {
    // Empty text, not a number, is what hasCategory treats as "no category".
    setText(FMutable, NotesStore::ncCategory, QString());
}

void MutableNoteRow::setOrigin(int typeIndex) {
    setText(FMutable, NotesStore::ncOrigin, QString::number(typeIndex));
}

void MutableNoteRow::clearOrigin() {
    // Origin has no hasOrigin counterpart; clearing leaves an empty cell for origin() to read with
    // its fallback.
    setText(FMutable, NotesStore::ncOrigin, QString());
}

void MutableNoteRow::ensureCells() {
    // NotesSearch calls this on a copied row before its setters, so every note column exists
    // first.
    ensure(FMutable, NotesStore::ncCells);
}
