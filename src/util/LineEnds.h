#pragma once

#include <QString>

// Line ends. Notes keep the ones they were stored with (the data folder is shared
// with older versions, which wrote "\r\n"); text that leaves for other programs
// uses "\n" alone, as Linux tools expect.
enum class LineEnd { Lf, CrLf };
// CrLf when `text` holds a "\r\n", else Lf.
LineEnd LineEndOf(const QString& text);
// Every "\r\n" as "\n"; a lone "\r" stays.
QString WithLfLineEnds(const QString& text);
// Every line break ("\r\n" or "\n") as `end`.
QString WithLineEnds(const QString& text, LineEnd end);
// Line breaks in `text`, a "\r\n" counted once.
qsizetype LineBreakCount(const QString& text);
