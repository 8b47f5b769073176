#include "store/TDataTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "JotctlRunner.h"

namespace {

const QByteArray kJson = QString::fromUtf8(R"({"props": ["Notes", "3", "a,b"],
  "rows": [["1", "a,b|c", "Grüße 世界"], ["2", "x"], []]})")
                             .toUtf8();

} // namespace

TEST(JotctlTable, WriteThenDumpInEveryIOMode) {
    QTemporaryDir dir;
    const QJsonObject expected = QJsonDocument::fromJson(kJson).object();
    for (int mode = 0; mode < 8; ++mode) {
        const QString file = dir.filePath(QStringLiteral("t%1.dat").arg(mode));
        const QStringList options{"--key-stdin", "--iomode", QString::number(mode), "--convert", "1,2"};
        // The key's line first, then the table.
        const Outcome w = jotctl(QStringList{"table", "write", file} + options, "Ab12Cd34\n" + kJson);
        ASSERT_EQ(w.code, 0) << w.err.toStdString();
        const Outcome d = jotctl(QStringList{"table", "dump", file} + options, "Ab12Cd34\n");
        ASSERT_EQ(d.code, 0) << d.err.toStdString();
        QJsonObject got = QJsonDocument::fromJson(d.out).object();
        // An empty row comes back as one empty cell.
        QJsonArray rows = expected.value("rows").toArray();
        rows[2] = QJsonArray{""};
        EXPECT_EQ(got.value("props"), expected.value("props")) << mode;
        EXPECT_EQ(got.value("rows"), rows) << mode;

        // The file is what the library loads with the same settings.
        TDataTable t("Ab12Cd34", {1, 2});
        t.SetIOMode(mode);
        ASSERT_TRUE(t.Load(file));
        EXPECT_EQ(t.Items(0)->Items(1)->Text(), "a,b|c") << mode;
        EXPECT_EQ(t.Props(2)->Text(), "a,b");
    }
}

TEST(JotctlTable, TextIsTheStoredFormUnchanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath("t.dat");
    TDataTable t(QString(), {1});
    t.SetPropCount(2);
    t.Props(0)->SetText("Notes");
    TRow* row = t.AddItem(",");
    row->Items(1)->SetText("a,b|c");
    ASSERT_TRUE(t.SaveAs(file));
    const Outcome r = jotctl({"table", "text", file, "--convert", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("#Notes,#,a\x1A"
                                "b\x1B"
                                "c"));
    // Defaults: empty key and IOMode 2, so another key reads other bytes.
    EXPECT_NE(jotctl({"table", "text", file, "--key-stdin"}, "other\n").out, r.out);
}

TEST(JotctlTable, LineBreakColumnsKeepTabs) {
    QTemporaryDir dir;
    const QString file = dir.filePath("t.dat");
    const QByteArray json = R"({"props": [], "rows": [["a\tb", "c\nd"]]})";
    ASSERT_EQ(jotctl({"table", "write", file, "--convert", "0,1", "--linebreak", "1"}, json).code, 0);
    const QJsonObject got =
        QJsonDocument::fromJson(jotctl({"table", "dump", file, "--convert", "0,1"}).out).object();
    EXPECT_EQ(got.value("rows").toArray().at(0), (QJsonArray{"a b", "c\nd"}));
}

TEST(JotctlTable, BadInputIsAnErrorAndLeavesTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("t.dat");
    ASSERT_EQ(jotctl({"table", "write", file}, kJson).code, 0);
    const QByteArray before = readAll(file);
    struct Case {
        QStringList args;
        QByteArray input;
    } cases[] = {
        {{"table", "write", file}, "not json"},
        {{"table", "write", file}, R"({"props": [1], "rows": []})"},
        {{"table", "write", file}, R"({"props": [], "rows": [["a", 2]]})"},
        {{"table", "write", file}, R"({"props": []})"},
        {{"table", "dump", dir.filePath("missing.dat")}, ""},
        {{"table", "dump", file, "--iomode", "8"}, ""},
        {{"table", "dump", file, "--convert", "1,x"}, ""},
        {{"table", "dump"}, ""},
        {{"table", "list", file}, ""},
    };
    for (const auto& c : cases) {
        const Outcome r = jotctl(c.args, c.input);
        EXPECT_NE(r.code, 0) << c.args.join(' ').toStdString() << " " << c.input.toStdString();
        EXPECT_EQ(r.err.trimmed().count('\n') <= 1, true) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_EQ(readAll(file), before);
}
