#include "app/windows/QtTexts.h"

#include "config/InterfaceTexts.h"
#include "config/Language.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

// Qt words its standard buttons in English; the program's texts stand in for them, in
// the interface's language, and Qt's own wording stays for the rest.
TEST(QtTexts, StandardButtonsSpeakTheInterfaceLanguage) {
    InterfaceTexts texts;
    ASSERT_TRUE(texts.Load(LangChinese));
    QtTexts qtTexts(texts);
    QCoreApplication::installTranslator(&qtTexts);

    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("!"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save | QMessageBox::Close);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), texts.GetLangText(12, 6));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), texts.GetLangText(12, 7));
    EXPECT_EQ(box.button(QMessageBox::Save)->text(), texts.GetLangText(12, 18));
    EXPECT_EQ(box.button(QMessageBox::Close)->text(), texts.GetLangText(12, 38));
    EXPECT_NE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(qtTexts.translate("QFileDialog", "Look in:"), QString()) << "left to Qt";

    // English: the interface's English words.
    ASSERT_TRUE(texts.Load(LangEnglish));
    QMessageBox english(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("!"), QMessageBox::Ok);
    EXPECT_EQ(english.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    QCoreApplication::removeTranslator(&qtTexts);
}
