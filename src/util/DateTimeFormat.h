#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The program's own date and time format, independent of the process locale, so that
// every date written to a table reads back the same way on any machine.
//
// Pattern letters (d, M, y case-insensitive): "d"/"dd" day, "ddd"/"dddd" day name,
// "M"/"MM" month, "MMM"/"MMMM" month name, "yy"/"yyyy" year; "h"/"hh" hour (24-hour),
// "n"/"nn" minutes, "s"/"ss" seconds, "z"/"zzz" milliseconds. "/" stands for the date
// separator and ":" for the time separator; text in single or double quotes and any other
// character are copied. Names are English so that they parse back regardless of locale.
class DateTimeFormat {
public:
    DateTimeFormat() = default;
    DateTimeFormat(const QString& shortDateFormat, QChar dateSeparator);

    QString shortDateFormat() const { return FShortDateFormat; }
    void setShortDateFormat(const QString& format) { FShortDateFormat = format; }
    QChar dateSeparator() const { return FDateSeparator; }
    void setDateSeparator(QChar separator) { FDateSeparator = separator; }
    QString longTimeFormat() const { return FLongTimeFormat; }
    QChar timeSeparator() const { return FTimeSeparator; }

    // Any pattern, with this record's separators.
    QString format(const QString& pattern, const QDateTime& value) const;
    QString formatDate(const QDate& date) const;
    QString formatTime(const QTime& time) const;
    // Short date, a space, long time.
    QString formatDateTime(const QDateTime& value) const;

    // Read a text written with the short date format (or the long time format). Fields are
    // taken in the order the format gives them; two-digit years fall within 50 years of
    // `today`. Return an invalid value for text that does not match.
    QDate parseDate(const QString& text, const QDate& today = QDate::currentDate()) const;
    QTime parseTime(const QString& text) const;
    // A date, optionally followed by white space and a time.
    QDateTime parseDateTime(const QString& text, const QDate& today = QDate::currentDate()) const;

    // A locale's short date pattern in Qt's letters, as ours: the locale's separator
    // becomes "/" (returned in `separator`), Qt quoting is kept.
    static QString fromQtPattern(const QString& qtPattern, QChar* separator);
    // The first-start clean-up: month names become numbers and a two-digit year in such a
    // format becomes four digits; a format without a month name is kept as it is.
    static QString normaliseFirstStart(const QString& format);
    // The short date format a first start takes from a locale, already normalised.
    static DateTimeFormat fromLocale(const QLocale& locale);

private:
    QDate parseDatePart(const QString& text, const QDate& today, int& pos) const;

    QString FShortDateFormat = QStringLiteral("yyyy/MM/dd");
    QChar FDateSeparator = QLatin1Char('-');
    QString FLongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar FTimeSeparator = QLatin1Char(':');
};
