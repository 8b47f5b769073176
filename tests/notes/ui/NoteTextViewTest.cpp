#include "notes/ui/NoteTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// A line of `length` characters: words of 7 letters, or one unbroken run.
QString longLine(int length, bool words = true) {
    QString line;
    line.reserve(length);
    for (int i = 0; line.size() < length; ++i)
        line += words && i % 8 == 7 ? QLatin1Char(' ') : QChar(u'a' + i % 26);
    return line;
}

int longestBlock(const QTextDocument& doc) {
    int longest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        longest = qMax(longest, b.length() - 1);
    return longest;
}

// What the plain editor makes of a text: the note as it was always saved.
QString asShownPlainly(const QString& text) {
    QPlainTextEdit plain;
    plain.setPlainText(text);
    return plain.toPlainText();
}

TEST(NoteTextViewTest, EveryTextComesBackAsItWentInWithNoBlockTooLong) {
    const QString run = longLine(3 * NoteTextView::ChunkLength + 5, false);
    QString pairs;
    while (pairs.size() < 2 * NoteTextView::ChunkLength + 3)
        pairs += QStringLiteral("\U0001F600"); // surrogate pairs across every chunk end
    QString manyLines;
    for (int i = 0; i < NoteTextView::PackLines + 5000; ++i)
        manyLines += i == 7000 ? longLine(9000) + QStringLiteral("\n")
                               : QStringLiteral("line %1%2").arg(i).arg(i % 3 ? "\n" : "\r\n");
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("one\ntwo\n\nthree\n"),
        longLine(NoteTextView::ChunkLength),
        longLine(NoteTextView::ChunkLength + 1),
        run,
        QStringLiteral("head\n") + longLine(10000) + QStringLiteral("\nmiddle\n") + run + QStringLiteral("\n"),
        pairs,
        QStringLiteral("\n") + QString(9000, QChar(u' ')) + QStringLiteral("\n"),
        // Line breaks of every kind the document knows, and characters it shows otherwise.
        longLine(9000) + QStringLiteral("\r\nx\ry") + QChar(QChar::ParagraphSeparator) + longLine(5000) +
            QChar(QChar::LineSeparator) + QChar(QChar::Nbsp) + longLine(7000),
        longLine(6 * 1024 * 1024), // a log or minified JSON from the clipboard
        manyLines,                 // a big log: its short lines share blocks
    };
    NoteTextView view;
    for (const QString& text : texts) {
        view.setNoteText(text);
        const QString expected = text.contains(QLatin1Char('\r')) || text.contains(QChar(QChar::Nbsp)) ||
                                         text.contains(QChar(QChar::LineSeparator)) ||
                                         text.contains(QChar(QChar::ParagraphSeparator))
                                     ? asShownPlainly(text)
                                     : text;
        EXPECT_TRUE(view.noteText() == expected) << "length " << text.size();
        EXPECT_EQ(view.noteLength(), expected.size());
        EXPECT_LE(longestBlock(*view.document()), NoteTextView::ChunkLength) << "length " << text.size();
        EXPECT_FALSE(view.document()->isUndoAvailable());
    }
    EXPECT_LT(view.document()->blockCount(), 1000);
    // Long lines break after a space where there is one, so words stay whole.
    view.setNoteText(longLine(NoteTextView::ChunkLength * 2));
    EXPECT_TRUE(view.document()->firstBlock().text().endsWith(QLatin1Char(' ')));
}

class NoteTextViewEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three blocks: the first two end at a space just at the chunk length.
        line = longLine(3 * NoteTextView::ChunkLength - 100);
        view.setNoteText(line);
        view.resize(400, 300);
        ASSERT_EQ(view.softBreaks(), 2);
    }
    // The cursor at a document position.
    void at(int position) {
        QTextCursor c = view.textCursor();
        c.setPosition(position);
        view.setTextCursor(c);
    }
    int secondBlock() const { return view.document()->firstBlock().next().position(); }

    NoteTextView view;
    QString line;
};

TEST_F(NoteTextViewEditTest, TypingAndDeletingAtASoftBreakChangeOnlyTheText) {
    const int split = secondBlock() - 1; // where the note's text is cut for showing
    at(secondBlock());
    QTest::keyClick(&view, Qt::Key_Backspace);
    QString expected = line;
    expected.remove(split - 1, 1);
    EXPECT_EQ(view.noteText(), expected) << "the character before the break goes, not the break";
    EXPECT_EQ(view.softBreaks(), 2);

    at(secondBlock() - 1);
    QTest::keyClick(&view, Qt::Key_Delete);
    expected.remove(split - 1, 1);
    EXPECT_EQ(view.noteText(), expected);

    at(secondBlock());
    QTest::keyClicks(&view, QStringLiteral("XY"));
    expected.insert(split - 1, QStringLiteral("XY"));
    EXPECT_EQ(view.noteText(), expected);
    EXPECT_EQ(view.noteLength(), expected.size());
}

TEST_F(NoteTextViewEditTest, EnterIsARealLineBreakAndUndoRestoresSoftOnes) {
    // Enter in a block shown after a soft break: the new block is the user's.
    const int split = secondBlock() - 1;
    at(secondBlock() + 10);
    QTest::keyClick(&view, Qt::Key_Return);
    QString expected = line;
    expected.insert(split + 10, QLatin1Char('\n'));
    EXPECT_EQ(view.noteText(), expected);
    EXPECT_EQ(view.softBreaks(), 2);

    // Across two soft breaks and back.
    QTextCursor c = view.textCursor();
    c.setPosition(10);
    c.setPosition(view.document()->characterCount() - 20, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.noteText().size(), 10 + 20 - 1);
    EXPECT_EQ(view.softBreaks(), 0);
    view.undo();
    EXPECT_EQ(view.noteText(), expected);
    EXPECT_EQ(view.softBreaks(), 2);
    view.undo();
    EXPECT_EQ(view.noteText(), line);

    // Enter over a selection across a soft break: one break goes, the user's comes.
    c.setPosition(secondBlock() - 2);
    c.setPosition(secondBlock() + 1, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
    QTest::keyClick(&view, Qt::Key_Return);
    expected = line;
    expected.replace(split - 1, 2, QStringLiteral("\n")); // two characters and the soft break
    EXPECT_EQ(view.noteText(), expected);
    EXPECT_EQ(view.noteLength(), expected.size());
    view.undo();
    EXPECT_EQ(view.noteText(), line);
    EXPECT_EQ(view.noteLength(), line.size());
}

TEST_F(NoteTextViewEditTest, CopiedTextHasNoSoftBreaks) {
    view.selectAll();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), line);
    // Pasted lines are the user's: each a real line break.
    const int split = secondBlock() - 1;
    at(secondBlock());
    QApplication::clipboard()->setText(QStringLiteral("p\nq"));
    view.paste();
    QString expected = line;
    expected.insert(split, QStringLiteral("p\nq"));
    EXPECT_EQ(view.noteText(), expected);
}

} // namespace
