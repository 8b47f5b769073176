#pragma once

#include <QPlainTextEdit>

// The editor's text view. Qt lays out a paragraph as one piece, again after every
// change to it, so a note that is one line of megabytes (a log, minified JSON) would
// take seconds per keystroke. Lines longer than a chunk are shown as several blocks
// joined by soft breaks: block boundaries that are not in the note. noteText() gives
// the note back exactly as set; what the user types, pastes or deletes changes only
// the text around the soft breaks, never adds or drops a line break of the note.
//
// Short lines of a note with very many lines are likewise packed into blocks of up to a
// chunk, each line break a line separator (which reads back as "\n", as always).
//
// A soft break is a property of the block after it (a block format property with an
// id of its own), so it goes when that block merges into the one before, and comes
// back with undo. A block that repeats the id of the one before was split off it by an
// edit and starts with a real line break.
class NoteTextView : public QPlainTextEdit {
public:
    explicit NoteTextView(QWidget* parent = nullptr);

    // Longest block shown: Qt lays out a block of this size in about a millisecond.
    static constexpr int ChunkLength = 4096;
    // From this many lines on, short lines share blocks (see setNoteText).
    static constexpr int PackLines = 20000;

    void setNoteText(const QString& text);
    QString noteText() const;
    // The length of noteText(), without building it.
    int noteLength() const;
    // Line breaks of noteText() (soft breaks are none).
    int lineBreaks() const;
    // Soft breaks now in the document.
    int softBreaks() const;

    // Positions in noteText() and in the document, which holds a character more for
    // each soft break. A note position at a soft break is the end of the block before
    // it, or with `afterBreak` the start of the block after it.
    int notePosition(int documentPosition) const;
    int documentPosition(int notePosition, bool afterBreak) const;
    // The selection as it stands in noteText().
    QString selectedNoteText() const;

    // Whether `block` starts with a soft break.
    static bool startsSoft(const QTextBlock& block);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The text of [from, to) in document positions, soft breaks left out.
    QString noteTextBetween(int from, int to) const;

    // The soft breaks' note positions, found again after every change.
    const QList<int>& softBreakPositions() const;

    bool FMayHaveSoftBreaks = false;
    bool FPacked = false; // short lines share blocks, joined by line separators
    mutable int FCountedBlocks = -1; // block count and revision when FSoftAt was found
    mutable int FCountedRevision = -1;
    mutable QList<int> FSoftAt;
};
