#pragma once

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

// Small text helpers shared by the whole program. None of them throws.

// Kinds for RandomText; 0 means all three.
enum RandomKind { RandomDigits = 1, RandomUpper = 2, RandomLower = 4 };

// `count` characters drawn uniformly from the chosen kinds, from the system's
// cryptographic random source: salts, IVs and the installation key come from here.
QString RandomText(int count, int kinds = 0);

// 1-based position of the last occurrence of `sub` in `text`, 0 when none.
int LastPos(const QString& text, const QString& sub);

// Replaces the characters a file name cannot hold: < > : " | ? \ /
QString ReplaceFileNameChars(const QString& text, const QString& replacement);

// Fits `text` into `width` display columns, a character above U+00FF taking two.
// Characters outside the BMP count once and are never split.
QString CutByWidth(const QString& text, int width, bool pad = false);

QString TrimChar(const QString& text, QChar ch);

// Cut to `width` characters, or filled with `ch` on the right (on the left when `left`).
QString PadText(const QString& text, int width, QChar ch = QLatin1Char(' '), bool left = false);

// "from<sep>from+1<sep>...<sep>to"; empty when from > to.
QString NumberRangeText(int from, int to, const QString& separator);

// The members 0..highest of `set` in ascending order, joined by `separator`.
QString SetToText(const QSet<int>& set, const QString& separator, int highest);

// Pieces between separators; every character alone when `perChar`.
QStringList SplitText(const QString& separator, const QString& text, bool perChar = false);

template <typename T> T IIf(bool condition, const T& a, const T& b) {
    return condition ? a : b;
}

// "=", ">" or "<" comparing dotted versions numerically; empty when either is empty.
QString CompareVersion(const QString& v1, const QString& v2);

// "1023 Bytes", "2 KB", "1.5 MB", "150 MB" ...: halves round to even and the
// decimal separator is the default locale's.
QString SizeText(qint64 bytes);

// Clears `key` (sets it to U+0000) when the typed character is not allowed:
// 0 identifier-like keys, 1 digits, 2 digits and ".", 3 anything but "," and "|".
// Backspace passes in every mode; unknown modes allow everything.
void KeyFilter(int mode, QChar& key);

// True for the locales whose system code page is Simplified Chinese (936): Chinese
// in mainland China and Singapore, not in Simplified script elsewhere nor in
// Traditional script anywhere (Taiwan, Hong Kong, Macao use code page 950).
bool IsSimplifiedChineseLocale(const QLocale& locale);

// The "system code page" for text without a byte-order mark that is not UTF-8:
// GB18030 for a Chinese interface, Windows-1252 otherwise. The interface texts of
// a run choose it (InterfaceTexts::TextCodePage); SystemCodePage() is the guess
// from the system locale (IsSimplifiedChineseLocale) where no language was chosen.
enum class CodePage { Western, Chinese };
CodePage SystemCodePage();
// The codec name for QStringDecoder/QStringEncoder.
const char* CodePageName(CodePage codePage);
QString DecodeSystemCodePage(const QByteArray& bytes, CodePage codePage);

// Strictly valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF)
// containing at least one multi-byte sequence.
bool IsMultiByteUtf8(const QByteArray& bytes);

// Byte-order mark, then UTF-8, then `codePage`. With `rejectBinary`,
// text that is not UTF-8 and holds a zero byte before its last two bytes is
// taken for binary and gives the empty text.
QString DecodeText(const QByteArray& bytes, bool rejectBinary, CodePage codePage);
