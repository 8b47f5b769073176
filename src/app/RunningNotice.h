#pragma once

#include <QString>

// The look of the notice a second start shows: the skin and interface language of the
// copy that runs, read from its configuration without writing anything (the running
// copy owns the files). Empty or -1 where the configuration cannot be read.
struct NoticeLook {
    QString skinName;
    int language = -1;
};
NoticeLook PeekNoticeLook(const QString& dataFolder);

// The notice's caption and text in the language of `look`, else of the locale.
struct RunningNotice {
    QString caption;
    QString text;
};
RunningNotice RunningNoticeText(const NoticeLook& look, bool chineseLocale);
