#include "notes/ui/NoteTextView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

constexpr int kSoftProperty = QTextFormat::UserProperty + 17;
// How far back from a chunk's end a space is looked for, so that words stay whole.
constexpr int kWordSearch = 256;

// What QTextDocument::setPlainText starts a new block at ("\r\n" counts once).
bool isBlockSeparator(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::ParagraphSeparator:
    case 0xfdd0: // QTextBeginningOfFrame
    case 0xfdd1: // QTextEndOfFrame
        return true;
    default:
        return false;
    }
}

// As QTextDocument::toPlainText gives the characters of a block.
void asPlainText(QString& text) {
    for (QChar& c : text) {
        if (c == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
}

int softId(const QTextBlock& block) {
    return block.blockFormat().intProperty(kSoftProperty);
}

// Where the chunk starting at `from` of a line ending at `end` ends.
qsizetype chunkEnd(const QString& text, qsizetype from, qsizetype end) {
    qsizetype cut = from + NoteTextView::ChunkLength;
    if (cut >= end)
        return end;
    for (qsizetype i = cut; i > cut - kWordSearch; --i)
        if (text.at(i - 1).isSpace())
            return i;
    // Never between the halves of a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return cut;
}

} // namespace

NoteTextView::NoteTextView(QWidget* parent) : QPlainTextEdit(parent) {}

bool NoteTextView::startsSoft(const QTextBlock& block) {
    const int id = softId(block);
    return id != 0 && block.previous().isValid() && softId(block.previous()) != id;
}

void NoteTextView::setNoteText(const QString& text) {
    struct Line {
        qsizetype start, end, next; // the line's text is [start, end), its separator [end, next)
    };
    QList<Line> lines;
    bool longLines = false;
    const qsizetype size = text.size();
    for (qsizetype start = 0;;) {
        qsizetype end = start;
        while (end < size && !isBlockSeparator(text.at(end)))
            ++end;
        qsizetype next = end < size ? end + 1 : size;
        if (next < size && text.at(end) == QLatin1Char('\r') && text.at(next) == QLatin1Char('\n'))
            ++next;
        lines.append({start, end, next});
        longLines = longLines || end - start > ChunkLength;
        if (end >= size)
            break;
        start = next;
    }
    // Every block costs the document a few microseconds to build, so the short lines of
    // a big note share blocks, joined by line separators, which read back as "\n".
    const bool pack = lines.size() > PackLines;
    FMayHaveSoftBreaks = longLines;
    FPacked = pack;
    FCountedBlocks = -1;
    if (!longLines && !pack) {
        setPlainText(text);
        return;
    }

    QString shown;
    shown.reserve(size + size / ChunkLength + 16);
    QList<int> softBlocks;
    int block = 0;
    qsizetype blockLength = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines.at(i);
        if (line.end - line.start > ChunkLength) {
            for (qsizetype from = line.start; from < line.end;) {
                const qsizetype to = chunkEnd(text, from, line.end);
                if (from > line.start) {
                    shown += QLatin1Char('\n');
                    softBlocks << ++block;
                }
                shown += QStringView(text).mid(from, to - from);
                blockLength = to - from;
                from = to;
            }
        } else {
            shown += QStringView(text).mid(line.start, line.end - line.start);
            blockLength += line.end - line.start;
        }
        if (i + 1 == lines.size())
            break;
        const Line& following = lines.at(i + 1);
        if (pack && blockLength + 1 + (following.end - following.start) <= ChunkLength) {
            shown += QChar(QChar::LineSeparator);
            ++blockLength;
        } else {
            shown += QStringView(text).mid(line.end, line.next - line.end);
            ++block;
            blockLength = 0;
        }
    }

    setPlainText(shown);
    if (softBlocks.isEmpty())
        return;
    // One edit block: the layout hears of one change and lays out lazily, as after
    // setPlainText, instead of block by block now.
    QTextDocument* doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    const bool modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int id = 0;
    for (int number : softBlocks) {
        cursor.setPosition(doc->findBlockByNumber(number).position());
        QTextBlockFormat format = cursor.blockFormat();
        format.setProperty(kSoftProperty, ++id);
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    FCountedBlocks = -1;
}

QString NoteTextView::noteTextBetween(int from, int to) const {
    const QTextDocument* doc = document();
    QString text;
    QTextBlock block = doc->findBlock(from);
    while (block.isValid() && block.position() < to) {
        if (block.position() > from && !startsSoft(block))
            text += QLatin1Char('\n');
        const int start = qMax(from, block.position());
        const int end = qMin(to, block.position() + block.length() - 1);
        if (end > start)
            text += block.text().mid(start - block.position(), end - start);
        block = block.next();
    }
    return text;
}

QString NoteTextView::noteText() const {
    if (!FMayHaveSoftBreaks)
        return toPlainText();
    QString text = noteTextBetween(0, document()->characterCount());
    asPlainText(text);
    return text;
}

const QList<int>& NoteTextView::softBreakPositions() const {
    if (!FMayHaveSoftBreaks) {
        FSoftAt.clear();
        return FSoftAt;
    }
    // Found again after every change: an undo can bring a soft break back while
    // another block goes, leaving the count of blocks as it was.
    const int blocks = document()->blockCount();
    const int revision = document()->revision();
    if (blocks != FCountedBlocks || revision != FCountedRevision) {
        FSoftAt.clear();
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            if (startsSoft(b))
                FSoftAt << b.position() - 1 - int(FSoftAt.size());
        FCountedBlocks = blocks;
        FCountedRevision = revision;
    }
    return FSoftAt;
}

int NoteTextView::softBreaks() const {
    return int(softBreakPositions().size());
}

int NoteTextView::notePosition(int documentPosition) const {
    // The k-th soft break (from 0) takes the document position at(k) + k.
    const QList<int>& at = softBreakPositions();
    qsizetype before = 0;
    qsizetype count = at.size();
    while (count > 0) {
        const qsizetype half = count / 2;
        if (at[before + half] + before + half < documentPosition) {
            before += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return documentPosition - int(before);
}

int NoteTextView::documentPosition(int notePosition, bool afterBreak) const {
    const QList<int>& at = softBreakPositions();
    const auto end = afterBreak ? std::upper_bound(at.begin(), at.end(), notePosition)
                                : std::lower_bound(at.begin(), at.end(), notePosition);
    return notePosition + int(end - at.begin());
}

QString NoteTextView::selectedNoteText() const {
    const QTextCursor cursor = textCursor();
    QString text = noteTextBetween(cursor.selectionStart(), cursor.selectionEnd());
    asPlainText(text);
    return text;
}

int NoteTextView::lineBreaks() const {
    // Packed lines hide their breaks inside blocks; such notes are counted the slow way.
    if (FPacked)
        return int(noteText().count(QLatin1Char('\n')));
    return document()->blockCount() - 1 - softBreaks();
}

int NoteTextView::noteLength() const {
    return document()->characterCount() - 1 - softBreaks();
}

void NoteTextView::keyPressEvent(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    const bool plain = !cursor.hasSelection() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (enter && FMayHaveSoftBreaks && !isReadOnly()) {
        // A line break of the user's own: the new block must not inherit a soft mark.
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        QTextBlockFormat format = cursor.blockFormat();
        format.clearProperty(kSoftProperty);
        cursor.insertBlock(format);
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    // Backspace and Delete at a soft break take the character beyond it, as the user sees.
    if (plain && FMayHaveSoftBreaks && event->key() == Qt::Key_Backspace && cursor.atBlockStart() && startsSoft(cursor.block()) &&
        cursor.position() > 1) {
        cursor.setPosition(cursor.position() - 1);
        cursor.deletePreviousChar();
        setTextCursor(cursor);
        return;
    }
    if (plain && FMayHaveSoftBreaks && event->key() == Qt::Key_Delete && cursor.atBlockEnd() && startsSoft(cursor.block().next()) &&
        cursor.block().next().length() > 1) {
        cursor.setPosition(cursor.position() + 1);
        cursor.deleteChar();
        setTextCursor(cursor);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* NoteTextView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    if (softBreaks() == 0 || !cursor.hasSelection())
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    QString text = noteTextBetween(cursor.selectionStart(), cursor.selectionEnd());
    asPlainText(text);
    data->setText(text);
    return data;
}
