#include "notes/ui/NoteTextView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    // Only lines too long get soft breaks; the separators between lines are copied as
    // they are, so that the document splits its blocks where it always did.
    QString shown;
    QList<int> softBlocks;
    int block = 0;
    qsizetype lineStart = 0;
    const qsizetype size = text.size();
    for (;;) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < size && !isBlockSeparator(text.at(lineEnd)))
            ++lineEnd;
        qsizetype next = lineEnd < size ? lineEnd + 1 : size;
        if (lineEnd + 1 < size && text.at(lineEnd) == QLatin1Char('\r') && text.at(lineEnd + 1) == QLatin1Char('\n'))
            ++next;
        if (lineEnd - lineStart > ChunkLength) {
            if (softBlocks.isEmpty()) {
                shown.reserve(size + size / ChunkLength + 16);
                shown += QStringView(text).left(lineStart);
            }
            for (qsizetype from = lineStart; from < lineEnd;) {
                const qsizetype to = chunkEnd(text, from, lineEnd);
                if (from > lineStart) {
                    shown += QLatin1Char('\n');
                    softBlocks << ++block;
                }
                shown += QStringView(text).mid(from, to - from);
                from = to;
            }
        } else if (!softBlocks.isEmpty()) {
            shown += QStringView(text).mid(lineStart, lineEnd - lineStart);
        }
        if (!softBlocks.isEmpty())
            shown += QStringView(text).mid(lineEnd, next - lineEnd);
        if (lineEnd >= size)
            break;
        ++block;
        lineStart = next;
    }

    setPlainText(softBlocks.isEmpty() ? text : shown);
    FCountedBlocks = -1;
    FMayHaveSoftBreaks = !softBlocks.isEmpty();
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
    if (softBreaks() == 0)
        return toPlainText();
    QString text = noteTextBetween(0, document()->characterCount());
    asPlainText(text);
    return text;
}

int NoteTextView::softBreaks() const {
    if (!FMayHaveSoftBreaks)
        return 0;
    const int blocks = document()->blockCount();
    if (blocks != FCountedBlocks) {
        FSoftBreaks = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            FSoftBreaks += startsSoft(b) ? 1 : 0;
        FCountedBlocks = blocks;
    }
    return FSoftBreaks;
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
