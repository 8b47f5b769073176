/*
 * Reads the running copy's skin name and interface language from its "Config.db" without writing
 * anything, and uses them to pick the already-running notice in Chinese or English, falling back
 * to the locale.
 */
#include "app/RunningNotice.h"

#include "config/Config.h"
#include "config/Language.h"
#include "store/TDataTable.h"

#include <QFileInfo>
#include <exception>

NoticeLook PeekNoticeLook(const QString& dataFolder) {
    NoticeLook look;
    const QString file = dataFolder + QStringLiteral("Config.db");
    if (!QFileInfo(file).isFile())
        return look;
    TDataTable config{QString(), ByteSet()};
    try {
        // A file that does not load, or has too few properties to hold the skin name, leaves both
        // values at their defaults.
        if (!config.Load(file) || config.PropCount() <= cpSkinName)
            return look;
        look.skinName = config.Props(cpSkinName)->Text();
        int language = -1;
        if (ParseInteger(config.Props(cpLanguage)->StoredView(), language) &&
            (language == LangChinese || language == LangEnglish))
            look.language = language;
    } catch (const std::exception&) {
    }
    return look;
}

RunningNotice RunningNoticeText(const NoticeLook& look, bool chineseLocale) {
    const bool chinese = look.language >= 0 ? look.language == LangChinese : chineseLocale;
    if (chinese)
        return {QStringLiteral("提示"), QStringLiteral("这个程序已在运行，不能再次执行。")};
    return {QStringLiteral("Prompt"), QStringLiteral("This program is already running, and can not be executed again.")};
}
